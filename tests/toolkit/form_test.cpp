#include "formlet/form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "formlet/combo_box.h"
#include "formlet/controls.h"
#include "formlet/flex_grid.h"
#include "formlet/image.h"
#include "formlet/option_button.h"
#include "formlet/progress_bar.h"
#include "formlet/web_browser.h"

namespace formlet {
namespace {

TEST(FormToolkit, MembersResolveByNameInAnyCase) {
    Form form("Form1", "Caption");
    auto& box = form.Add<TextBox>("Text1", {100, 200, 300, 400}).Text("hello");
    for (const char* name : {"Text", "TEXT", "text", "tExT"}) {
        EXPECT_EQ(box.Get(name).ToText(), "hello") << name;
    }
    box.Set("LEFT", Value(150.0));
    EXPECT_EQ(box.Get("left").ToNumber(), 150);
    EXPECT_EQ(form.FindControl("TEXT1"), &box);
    EXPECT_EQ(form.Get("name").ToText(), "Form1");

    int calls = 0;
    form.On("Command1_Click", [&] { ++calls; });
    form.Call("COMMAND1_CLICK");
    form.Call("command1_click");
    EXPECT_EQ(calls, 2);
}

TEST(FormToolkit, MissingMembersFailNamingObjectAndMember) {
    Form form("Form1");
    auto& label = form.Add<Label>("Label1").Caption("x");
    struct Case {
        std::function<void()> access;
        std::string mustMention;
    };
    const std::vector<Case> cases = {
        {[&] { label.Get("Text"); }, "Text"},
        {[&] { label.Set("NoSuchThing", Value(1)); }, "NoSuchThing"},
        {[&] { form.Call("Missing_Click"); }, "Missing_Click"},
        {[&] { form.Find<TextBox>("Label1"); }, "Label1"},
    };
    for (const auto& c : cases) {
        try {
            c.access();
            ADD_FAILURE() << "no failure for " << c.mustMention;
        } catch (const HostError& error) {
            EXPECT_NE(std::string(error.what()).find(c.mustMention), std::string::npos)
                << error.what();
        }
    }
    EXPECT_FALSE(label.TryGet("Text").has_value());
}

// The 16-bit members take their whole range by name and refuse what lies beyond it, rather
// than reading back wrapped round (40000 as -25536).
TEST(FormToolkit, SixteenBitMembersRefuseValuesOutsideTheirRange) {
    Form form("Form1");
    auto& button = form.Add<CommandButton>("Command1");
    auto& check = form.Add<CheckBox>("Check1");
    struct Case {
        Object* object;
        const char* member;
    };
    for (const Case& c :
         {Case{&button, "TabIndex"}, Case{&button, "Appearance"}, Case{&check, "Value"}}) {
        c.object->Set(c.member, Value(-32768));
        EXPECT_EQ(c.object->Get(c.member).ToInt(), -32768) << c.member;
        c.object->Set(c.member, Value(32767));
        EXPECT_EQ(c.object->Get(c.member).ToInt(), 32767) << c.member;
        for (const Value& beyond : {Value(40000), Value(-32769), Value("65536")}) {
            EXPECT_THROW(c.object->Set(c.member, beyond), HostError)
                << c.member << " " << beyond.Describe();
            EXPECT_EQ(c.object->Get(c.member).ToInt(), 32767) << c.member;
        }
    }
}

TEST(FormToolkit, OptionButtonsOfOneContainerClearEachOtherAndRaiseTheClickWithTheIndex) {
    Form form("Shakes");
    auto& frame = form.Add<Frame>("Frame1");
    auto& chocolate = form.AddMember<OptionButton>("Option1", 0).Caption("Chocolate").Inside(frame);
    auto& vanilla = form.AddMember<OptionButton>("Option1", 1).Caption("Vanilla").Inside(frame);
    auto& outside = form.Add<OptionButton>("Other").Caption("Outside").Selected();
    std::vector<int> clicked;
    form.On("Option1_Click", [&](const Value& index) { clicked.push_back(index.ToInt()); });

    chocolate.Set("Value", Value(true));
    vanilla.Set("Value", Value(static_cast<std::int16_t>(1)));

    EXPECT_FALSE(chocolate.value());
    EXPECT_TRUE(vanilla.value());
    EXPECT_TRUE(outside.value()) << "a button of another container is not cleared";
    EXPECT_EQ(clicked, (std::vector<int>{0, 1}));
    EXPECT_EQ(vanilla.Get("Value").ToText(), "True");
}

TEST(FormToolkit, ShowRunsFormLoadOnceAndUnloadLetsControlsRelease) {
    Form form("Form1");
    int loads = 0;
    int unloads = 0;
    form.On("Form_Load", [&] { ++loads; });
    form.OnUnloaded([&] { ++unloads; });
    form.SetVisible(false);
    form.Show();
    form.Set("Visible", Value(false));
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(form.visible());
    form.Unload();
    EXPECT_EQ(unloads, 1);
    form.Show();
    EXPECT_EQ(loads, 2) << "a form shown again after unloading loads again";
}

TEST(FormToolkit, ComboGridAndBrowserMembers) {
    Form form("Form1");
    auto& combo = form.Add<ComboBox>("Combo1");
    combo.Call("AddItem", Value("Silver"));
    combo.Call("AddItem", Value("Gold"));
    combo.Set("ListIndex", Value(1));
    EXPECT_EQ(combo.Get("ListCount").ToInt(), 2);
    EXPECT_EQ(combo.Get("List", Value(0)).ToText(), "Silver");
    EXPECT_EQ(combo.Get("Text").ToText(), "Gold");
    EXPECT_THROW(combo.Get("List", Value(2)), HostError);

    auto& grid = form.Add<FlexGrid>("fg1");
    grid.Set("Rows", Value(3));
    grid.Set("Cols", Value(2));
    const Value cellArgs[] = {Value(2), Value(1)};
    const std::span<const Value> cell(cellArgs);
    grid.Set("TextMatrix", Value("x"), cell);
    EXPECT_EQ(grid.Get("TextMatrix", cell).ToText(), "x");
    EXPECT_EQ(grid.TypeName(), "MSHFlexGrid");
    grid.Call("Clear");
    EXPECT_EQ(grid.TextMatrix(2, 1), "");
    EXPECT_EQ(grid.rows(), 3);

    auto& browser = form.Add<WebBrowser>("Web1").InnerHtml("<b>hi</b>");
    const std::string_view path[] = {"document", "body", "InnerHTML"};
    EXPECT_EQ(GetPath(browser, path).ToText(), "<b>hi</b>");

    auto& label = form.Add<Label>("Label1").FontSize(13.5);
    const std::string_view fontSize[] = {"Font", "Size"};
    EXPECT_EQ(GetPath(label, fontSize).ToNumber(), 13.5);
}

TEST(FormToolkit, ATimersIntervalAndEnabledStateAreSetTypedAndByName) {
    Form form("Form1");
    auto& timer = form.Add<Timer>("Timer1");
    EXPECT_EQ(timer.interval(), 0) << "stopped until given an interval";
    EXPECT_TRUE(timer.enabled());
    timer.Set("interval", Value(250));
    timer.Set("ENABLED", Value(false));
    EXPECT_EQ(timer.interval(), 250);
    EXPECT_FALSE(timer.enabled());
    EXPECT_EQ(timer.Get("Interval").ToInt(), 250);
    EXPECT_FALSE(timer.Get("Enabled").ToBool());
    EXPECT_EQ(&timer.Interval(40).Enabled(true), &timer);
    EXPECT_EQ(timer.interval(), 40);
    EXPECT_TRUE(timer.enabled());

    EXPECT_THROW(timer.SetInterval(-1), HostError);
    EXPECT_THROW(timer.Set("Interval", Value(-1000)), HostError);
    EXPECT_EQ(timer.interval(), 40) << "a refused interval leaves the one before";

    const auto& existing = Timer::Existing();
    EXPECT_NE(std::find(existing.begin(), existing.end(), &timer), existing.end());
    {
        Form other("Form2");
        Timer& gone = other.Add<Timer>("Timer1");
        EXPECT_EQ(existing.back(), &gone);
    }
    EXPECT_EQ(existing.back(), &timer) << "a destroyed form's timers are gone";
}

TEST(FormToolkit, ControlArrayMembersShareTheirName) {
    Form form("Form1");
    form.AddMember<Label>("Label1", 0).Caption("zero");
    form.AddMember<Label>("Label1", 3).Caption("three");
    EXPECT_EQ(form.Find<Label>("label1", 3).caption(), "three");
    EXPECT_EQ(form.Find<Label>("Label1").caption(), "zero");
    EXPECT_EQ(form.Controls()[1]->Get("Name").ToText(), "Label1");
    EXPECT_EQ(form.Controls()[1]->Get("Index").ToInt(), 3);
}

TEST(FormToolkit, ANameHeldByAnotherControlIsRefusedNamingTheFormAndTheControl) {
    using Adder = std::function<void(Form&)>;
    const auto plain = [](std::string name) {
        return Adder([name](Form& form) { form.Add<Label>(name); });
    };
    const auto member = [](std::string name, int index) {
        return Adder([name, index](Form& form) { form.AddMember<OptionButton>(name, index); });
    };
    struct Case {
        const char* what;
        Adder first;
        Adder second;
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {"the same name", plain("Text1"), plain("Text1"), {"Form1", "Text1"}},
        {"the name in another case", plain("Text1"), plain("TEXT1"), {"Form1", "TEXT1", "Text1"}},
        {"an index the array has", member("Size", 2), member("size", 2), {"Form1", "size(2)"}},
        {"a member beside a plain control",
         plain("Size"),
         member("Size", 0),
         {"Form1", "Size(0)", "not a control array"}},
        {"a plain control beside an array",
         member("Size", 0),
         plain("Size"),
         {"Form1", "Size(0)", "control array"}},
    };
    for (const Case& c : cases) {
        Form form("Form1");
        c.first(form);
        Control* kept = form.Controls().front();
        try {
            c.second(form);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const HostError& error) {
            for (const std::string& mention : c.mentions) {
                EXPECT_NE(std::string(error.what()).find(mention), std::string::npos)
                    << c.what << ": " << error.what();
            }
        }
        EXPECT_EQ(form.Controls().size(), 1u) << c.what;
        EXPECT_EQ(form.FindControl(kept->name(), kept->index()), kept) << c.what;
    }
}

TEST(FormToolkit, ArrayMembersAndOtherNamesAreAccepted) {
    Form form("Form1");
    form.AddMember<OptionButton>("Size", 0);
    form.AddMember<OptionButton>("SIZE", 1);
    form.AddMember<OptionButton>("size", 7);
    form.Add<Label>("Size1");
    form.Add<Label>("Text1");
    Form other("Form2");
    other.Add<Label>("Text1");  // names are per form
    EXPECT_EQ(form.Controls().size(), 5u);
    EXPECT_EQ(form.Find<OptionButton>("Size", 7).index(), 7);
}

// Whatever changes a form or a control moves the edit count on, so that nothing built from the
// form is used again after it; reading leaves the count as it is.
TEST(FormToolkit, HandlersThatNoEventMatchesAreTheUnmatchedOnes) {
    Form form("Form1");
    form.Add<CommandButton>("Command1");
    form.Add<CommandButton>("my_button");
    form.AddMember<Image>("Picture", 4);
    form.Add<ComboBox>("Combo1");
    form.Add<Timer>("Clock");
    form.Add<TextBox>("Text1");
    form.Add<Label>("Label1");
    const char* matched[] = {
        "Command1_Click",  "COMMAND1_CLICK", "my_button_click", "Picture_Click",
        "Combo1_dropdown", "Clock_Timer",    "Form_Load",       "form_unload",
        "Form_Activate",   "QueryUnload",    "MsgBoxReply",     "ASPRequest",
    };
    const char* unmatched[] = {
        "Comand1_Click",                                     // a typo in the control's name
        "Command1_Clik",                                     // a typo in the event
        "Command1_Change",  "Text1_Change", "Label1_Click",  // events these kinds do not raise
        "Command1",         "_Click",       "Command1_",    "Form_Loaded",
        "Picture(4)_Click", "Clock_Click",  "my_Click",     "button_Click",
    };
    for (const char* name : matched) form.On(name, [] {});
    for (const char* name : unmatched) form.On(name, [](const Value&) {});
    std::vector<std::string> expected(std::begin(unmatched), std::end(unmatched));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(form.UnmatchedHandlers(), expected);
}

TEST(FormToolkit, EveryChangeMovesTheEditCount) {
    Form form("Form1");
    auto& label = form.Add<Label>("Label1");
    auto& box = form.Add<TextBox>("Text1");
    auto& button = form.Add<CommandButton>("Command1");
    auto& frame = form.Add<Frame>("Frame1");
    auto& menu = form.Add<Menu>("mnuFile");
    auto& option = form.Add<OptionButton>("Option1");
    auto& combo = form.Add<ComboBox>("Combo1");
    auto& grid = form.Add<FlexGrid>("Grid1");
    auto& bar = form.Add<ProgressBar>("pb1");
    auto& browser = form.Add<WebBrowser>("WebBrowser1");
    auto& image = form.Add<Image>("Image1");
    auto& timer = form.Add<Timer>("Timer1");
    combo.AddItem("a");
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"rect",
         [&] {
             label.SetRect({1, 2, 3, 4});
         }},
        {"tag", [&] { label.SetTag("t"); }},
        {"tab index", [&] { label.SetTabIndex(3); }},
        {"visibility", [&] { label.SetVisible(false); }},
        {"enabled state", [&] { label.SetEnabled(false); }},
        {"fluent enabled state", [&] { timer.Enabled(false); }},
        {"timer interval", [&] { timer.SetInterval(250); }},
        {"fluent timer interval", [&] { timer.Interval(500); }},
        {"back colour", [&] { label.SetBackColor(0); }},
        {"appearance", [&] { label.SetAppearance(0); }},
        {"font size", [&] { label.font().SetSize(12); }},
        {"font bold", [&] { label.font().SetBold(true); }},
        {"font name", [&] { label.font().SetName("Arial"); }},
        {"fluent font size", [&] { label.FontSize(10); }},
        {"placed inside a frame", [&] { label.Inside(frame); }},
        {"label caption", [&] { label.SetCaption("x"); }},
        {"text", [&] { box.SetText("x"); }},
        {"fluent max length", [&] { box.MaxLength(5); }},
        {"fluent multi-line", [&] { box.MultiLine(); }},
        {"button caption", [&] { button.Caption("x"); }},
        {"frame caption", [&] { frame.Caption("x"); }},
        {"menu caption", [&] { menu.Caption("x"); }},
        {"option caption", [&] { option.Caption("x"); }},
        {"option selected quietly", [&] { option.Selected(); }},
        {"option selected", [&] { option.Select(); }},
        {"combo text", [&] { combo.SetText("x"); }},
        {"combo item", [&] { combo.AddItem("b"); }},
        {"combo choice", [&] { combo.SetListIndex(0); }},
        {"combo emptied", [&] { combo.Clear(); }},
        {"grid cell", [&] { grid.SetTextMatrix(0, 0, "x"); }},
        {"grid rows", [&] { grid.SetRows(4); }},
        {"grid emptied", [&] { grid.Clear(); }},
        {"progress", [&] { bar.SetValue(5); }},
        {"progress maximum", [&] { bar.SetMax(50); }},
        {"browser body", [&] { browser.InnerHtml("<p>x</p>"); }},
        {"picture",
         [&] {
             image.SetPicture(Picture::FromPixels(1, 1, {1, 2, 3}));
         }},
        {"a property set by name", [&] { box.Set("Text", Value("y")); }},
        {"a method called by name", [&] { combo.Call("AddItem", Value("c")); }},
        {"a control added", [&] { form.Add<Label>("Label2"); }},
        {"the form's caption", [&] { form.SetCaption("x"); }},
        {"the form unloaded",
         [&] {
             form.Show();
             form.Unload();
         }},
        {"another form made", [] { Form other("Form2"); }},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = EditCount();
        c.change();
        EXPECT_NE(EditCount(), before) << c.what;
    }

    const std::uint64_t before = EditCount();
    EXPECT_EQ(box.Get("Text").ToText(), "y");
    EXPECT_EQ(form.FindControl("Label1"), &label);
    EXPECT_EQ(EditCount(), before);
}

// A property written by name goes through the kind's typed setter: the typed getter sees the
// value and the edit count moves, for every writable property of every kind.
TEST(FormToolkit, EveryPropertyWrittenByNameReachesTheTypedSetter) {
    Form form("Form1");
    form.Show();
    auto& label = form.Add<Label>("Label1");
    auto& box = form.Add<TextBox>("Text1");
    auto& button = form.Add<CommandButton>("Command1");
    auto& frame = form.Add<Frame>("Frame1");
    auto& menu = form.Add<Menu>("mnuFile");
    auto& check = form.Add<CheckBox>("Check1");
    auto& option = form.Add<OptionButton>("Option1").Selected();
    auto& combo = form.Add<ComboBox>("Combo1");
    auto& grid = form.Add<FlexGrid>("Grid1");
    auto& bar = form.Add<ProgressBar>("pb1");
    auto& browser = form.Add<WebBrowser>("WebBrowser1");
    auto& image = form.Add<Image>("Image1");
    combo.AddItem("a");
    combo.AddItem("b");
    Object& font = *label.Get("Font").ToObject();
    Object& body = *GetPath(browser, std::vector<std::string_view>{"document", "body"}).ToObject();
    const Value cell[] = {Value(1), Value(1)};
    struct Case {
        Object* object;
        const char* property;
        Value value;
        std::function<bool()> taken;
        std::span<const Value> args = {};
    };
    const Case cases[] = {
        {&label, "Tag", Value("t"), [&] { return label.tag() == "t"; }},
        {&label, "Visible", Value(false), [&] { return !label.visible(); }},
        {&label, "Enabled", Value(false), [&] { return !label.enabled(); }},
        {&label, "Left", Value(10.0), [&] { return label.rect().left == 10; }},
        {&label, "Top", Value(20.0), [&] { return label.rect().top == 20; }},
        {&label, "Width", Value(30.0), [&] { return label.rect().width == 30; }},
        {&label, "Height", Value(40.0), [&] { return label.rect().height == 40; }},
        {&label, "TabIndex", Value(5), [&] { return label.tabIndex() == 5; }},
        {&label, "BackColor", Value(255), [&] { return label.backColor() == 255; }},
        {&label, "Appearance", Value(0), [&] { return label.appearance() == 0; }},
        {&label, "Caption", Value("c"), [&] { return label.caption() == "c"; }},
        {&font, "Size", Value(12.0), [&] { return label.font().size() == 12; }},
        {&font, "Bold", Value(true), [&] { return label.font().bold(); }},
        {&font, "Name", Value("Arial"), [&] { return label.font().name() == "Arial"; }},
        {&box, "Text", Value("x"), [&] { return box.text() == "x"; }},
        {&box, "MaxLength", Value(7), [&] { return box.maxLength() == 7; }},
        {&button, "Caption", Value("Go"), [&] { return button.caption() == "Go"; }},
        {&frame, "Caption", Value("F"), [&] { return frame.caption() == "F"; }},
        {&menu, "Caption", Value("File"), [&] { return menu.caption() == "File"; }},
        {&check, "Caption", Value("C"), [&] { return check.caption() == "C"; }},
        {&check, "Value", Value(1), [&] { return check.value() == 1; }},
        {&option, "Caption", Value("O"), [&] { return option.caption() == "O"; }},
        {&option, "Value", Value(false), [&] { return !option.value(); }},
        {&option, "Value", Value(true), [&] { return option.value(); }},
        {&combo, "Text", Value("t"), [&] { return combo.text() == "t"; }},
        {&combo, "ListIndex", Value(1), [&] { return combo.listIndex() == 1; }},
        {&grid, "Rows", Value(3), [&] { return grid.rows() == 3; }},
        {&grid, "Cols", Value(4), [&] { return grid.cols() == 4; }},
        {&grid, "TextMatrix", Value("m"), [&] { return grid.TextMatrix(1, 1) == "m"; }, cell},
        {&bar, "Value", Value(5.0), [&] { return bar.value() == 5; }},
        {&bar, "Max", Value(50.0), [&] { return bar.max() == 50; }},
        {&bar, "Min", Value(1.0), [&] { return bar.min() == 1; }},
        {&body, "InnerHTML", Value("<p>"), [&] { return browser.innerHtml() == "<p>"; }},
        {&image, "Stretch", Value(true), [&] { return image.stretch(); }},
        {&form, "Caption", Value("Title"), [&] { return form.caption() == "Title"; }},
        {&form, "Visible", Value(false), [&] { return !form.visible(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object->ObjectName() + " " + c.property);
        const std::uint64_t before = EditCount();
        c.object->Set(c.property, c.value, c.args);
        EXPECT_TRUE(c.taken());
        EXPECT_NE(EditCount(), before);
    }
}

}  // namespace
}  // namespace formlet
