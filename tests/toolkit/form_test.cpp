/*
 * Tests of the form toolkit without any server. Forms and controls are built directly, and their
 * members are reached both through typed accessors and by name in any case, with failures checked
 * as HostError and its message. The tests cover lookup, range and name-clash refusals, option
 * groups, load and unload, control arrays, and which handlers match an event. The global EditCount
 * is checked after each change. OneOfEachKind provides a shown form with one control of each kind
 * for the sweeps over every kind, and table-driven cases report a failing entry through a streamed
 * name or SCOPED_TRACE.
 */
#include "formlet/form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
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
    // The fluent Text setter returns the box itself, so the reference can be kept.
    auto& box = form.Add<TextBox>("Text1", {100, 200, 300, 400}).Text("hello");
    for (const char* name : {"Text", "TEXT", "text", "tExT"}) {
        EXPECT_EQ(box.Get(name).ToText(), "hello") << name;
    }
    // Property names are matched without regard to case both when writing and when reading.
    box.Set("LEFT", Value(150.0));
    EXPECT_EQ(box.Get("left").ToNumber(), 150);
    // FindControl also ignores case, and it hands back the very object that was added.
    EXPECT_EQ(form.FindControl("TEXT1"), &box);
    EXPECT_EQ(form.Get("name").ToText(), "Form1");

    int calls = 0;
    form.On("Command1_Click", [&] { ++calls; });
    // Both spellings reach the one handler registered in mixed case.
    form.Call("COMMAND1_CLICK");
    form.Call("command1_click");
    EXPECT_EQ(calls, 2);
}

TEST(FormToolkit, MissingMembersFailNamingObjectAndMember) {
    Form form("Form1");
    auto& label = form.Add<Label>("Label1").Caption("x");
    struct Case {
        std::function<void()> access;
        std::string message;
    };
    // Each message must match exactly; writes are reported as lacking a "writable" property, reads
    // as lacking a property.
    const std::vector<Case> cases = {
        {[&] { label.Get("Text"); }, "control Label1 has no property named \"Text\""},
        {[&] { label.Set("NoSuchThing", Value(1)); },
         "control Label1 has no writable property named \"NoSuchThing\""},
        {[&] { form.Call("Missing_Click"); }, "form Form1 has no method named \"Missing_Click\""},
        {[&] { form.Find<TextBox>("Label1"); },
         "form Form1 has no control \"Label1\" of that kind"},
    };
    for (const auto& c : cases) {
        try {
            c.access();
            ADD_FAILURE() << "no failure for " << c.message;
        } catch (const HostError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
    // TryGet reports the same missing property as an empty optional instead of throwing.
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
    // Three 16-bit members across two kinds, each driven to both ends of its range.
    for (const Case& c :
         {Case{&button, "TabIndex"}, Case{&button, "Appearance"}, Case{&check, "Value"}}) {
        c.object->Set(c.member, Value(-32768));
        EXPECT_EQ(c.object->Get(c.member).ToInt(), -32768) << c.member;
        c.object->Set(c.member, Value(32767));
        EXPECT_EQ(c.object->Get(c.member).ToInt(), 32767) << c.member;
        // A text value beyond the range is converted and refused just as a number is.
        for (const Value& beyond : {Value(40000), Value(-32769), Value("65536")}) {
            EXPECT_THROW(c.object->Set(c.member, beyond), HostError)
                << c.member << " " << beyond.Describe();
            // A refused value leaves the previous 32767 in place, so the check happens before
            // anything is stored.
            EXPECT_EQ(c.object->Get(c.member).ToInt(), 32767) << c.member;
        }
    }
}

TEST(FormToolkit, OptionButtonsOfOneContainerClearEachOtherAndRaiseTheClickWithTheIndex) {
    Form form("Shakes");
    auto& frame = form.Add<Frame>("Frame1");
    // Inside puts both members in the frame, which makes them one group; the "Other" button
    // outside the frame is selected quietly with Selected.
    auto& chocolate = form.AddMember<OptionButton>("Option1", 0).Caption("Chocolate").Inside(frame);
    auto& vanilla = form.AddMember<OptionButton>("Option1", 1).Caption("Vanilla").Inside(frame);
    auto& outside = form.Add<OptionButton>("Other").Caption("Outside").Selected();
    std::vector<int> clicked;
    form.On("Option1_Click", [&](const Value& index) { clicked.push_back(index.ToInt()); });

    // A Boolean true and the 16-bit integer 1 both select a button.
    chocolate.Set("Value", Value(true));
    vanilla.Set("Value", Value(static_cast<std::int16_t>(1)));

    EXPECT_FALSE(chocolate.value());
    EXPECT_TRUE(vanilla.value());
    EXPECT_TRUE(outside.value()) << "a button of another container is not cleared";
    // Each selection raises Option1_Click with its index, and selecting vanilla clears chocolate.
    EXPECT_EQ(clicked, (std::vector<int>{0, 1}));
    // Read by name, an option button's Value prints as text as True, not 1.
    EXPECT_EQ(vanilla.Get("Value").ToText(), "True");
}

TEST(FormToolkit, ShowRunsFormLoadOnceAndUnloadLetsControlsRelease) {
    Form form("Form1");
    int loads = 0;
    int unloads = 0;
    form.On("Form_Load", [&] { ++loads; });
    form.OnUnloaded([&] { ++unloads; });
    // The form starts hidden before Show.
    form.SetVisible(false);
    form.Show();
    // Hiding after Show does not run the load a second time.
    form.Set("Visible", Value(false));
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(form.visible());
    form.Unload();
    EXPECT_EQ(unloads, 1);
    // Unloading resets the load state, so Show runs Form_Load again.
    form.Show();
    EXPECT_EQ(loads, 2) << "a form shown again after unloading loads again";
}

TEST(FormToolkit, ComboGridAndBrowserMembers) {
    Form form("Form1");
    auto& combo = form.Add<ComboBox>("Combo1");
    combo.Call("AddItem", Value("Silver"));
    combo.Call("AddItem", Value("Gold"));
    // ListIndex 1 picks the second item, which then shows as the combo's Text.
    combo.Set("ListIndex", Value(1));
    EXPECT_EQ(combo.Get("ListCount").ToInt(), 2);
    EXPECT_EQ(combo.Get("List", Value(0)).ToText(), "Silver");
    EXPECT_EQ(combo.Get("Text").ToText(), "Gold");
    // With two items, index 2 lies past the end and is refused.
    EXPECT_THROW(combo.Get("List", Value(2)), HostError);

    auto& grid = form.Add<FlexGrid>("fg1");
    grid.Set("Rows", Value(3));
    grid.Set("Cols", Value(2));
    // Two arguments, row then column: with Rows 3 and Cols 2, cell (2, 1) is the last cell.
    const Value cellArgs[] = {Value(2), Value(1)};
    const std::span<const Value> cell(cellArgs);
    grid.Set("TextMatrix", Value("x"), cell);
    EXPECT_EQ(grid.Get("TextMatrix", cell).ToText(), "x");
    EXPECT_EQ(grid.TypeName(), "MSHFlexGrid");
    // Clear empties the cells but keeps the grid's size.
    grid.Call("Clear");
    EXPECT_EQ(grid.TextMatrix(2, 1), "");
    EXPECT_EQ(grid.rows(), 3);

    auto& browser = form.Add<WebBrowser>("Web1").InnerHtml("<b>hi</b>");
    // GetPath walks the property names in turn, each step returning an object for the next one.
    const std::string_view path[] = {"document", "body", "InnerHTML"};
    EXPECT_EQ(GetPath(browser, path).ToText(), "<b>hi</b>");

    auto& label = form.Add<Label>("Label1").FontSize(13.5);
    const std::string_view fontSize[] = {"Font", "Size"};
    EXPECT_EQ(GetPath(label, fontSize).ToNumber(), 13.5);
}

TEST(FormToolkit, ATimersIntervalAndEnabledStateAreSetTypedAndByName) {
    Form form("Form1");
    auto& timer = form.Add<Timer>("Timer1");
    // A new timer reports itself enabled, yet it does not fire while its interval is 0.
    EXPECT_EQ(timer.interval(), 0) << "stopped until given an interval";
    EXPECT_TRUE(timer.enabled());
    timer.Set("interval", Value(250));
    timer.Set("ENABLED", Value(false));
    EXPECT_EQ(timer.interval(), 250);
    EXPECT_FALSE(timer.enabled());
    EXPECT_EQ(timer.Get("Interval").ToInt(), 250);
    EXPECT_FALSE(timer.Get("Enabled").ToBool());
    // The fluent setters return the timer itself.
    EXPECT_EQ(&timer.Interval(40).Enabled(true), &timer);
    EXPECT_EQ(timer.interval(), 40);
    EXPECT_TRUE(timer.enabled());

    EXPECT_THROW(timer.SetInterval(-1), HostError);
    EXPECT_THROW(timer.Set("Interval", Value(-1000)), HostError);
    // A negative interval is refused, both typed and by name, before it is stored.
    EXPECT_EQ(timer.interval(), 40) << "a refused interval leaves the one before";

    // Existing lists the live timers with the newest last, whatever form they belong to.
    const auto& existing = Timer::Existing();
    EXPECT_NE(std::find(existing.begin(), existing.end(), &timer), existing.end());
    {
        Form other("Form2");
        Timer& gone = other.Add<Timer>("Timer1");
        EXPECT_EQ(existing.back(), &gone);
    }
    // Destroying the form removes its timer from the list, so the test's own timer is last again.
    EXPECT_EQ(existing.back(), &timer) << "a destroyed form's timers are gone";
}

TEST(FormToolkit, ControlArrayMembersShareTheirName) {
    Form form("Form1");
    form.AddMember<Label>("Label1", 0).Caption("zero");
    form.AddMember<Label>("Label1", 3).Caption("three");
    EXPECT_EQ(form.Find<Label>("label1", 3).caption(), "three");
    // Without an index, Find gives the first member added, which here is index 0.
    EXPECT_EQ(form.Find<Label>("Label1").caption(), "zero");
    // Controls keeps the order in which controls were added; the second entry is member 3, named
    // without its index.
    EXPECT_EQ(form.Controls()[1]->Get("Name").ToText(), "Label1");
    EXPECT_EQ(form.Controls()[1]->Get("Index").ToInt(), 3);
}

TEST(FormToolkit, FindControlGivesTheFirstOfTheNameInAnyCaseAndTheMemberAskedFor) {
    Form form("Form1");
    // Index 3 is added before index 0, so a lookup without an index must return index 3.
    Label& second = form.AddMember<Label>("Label1", 3);
    Label& first = form.AddMember<Label>("Label1", 0);
    TextBox& text = form.Add<TextBox>("Text1");
    struct Case {
        std::string name;
        std::optional<int> index;
        Control* found;
    };
    const std::vector<Case> cases = {
        {"Label1", std::nullopt, &second},  // the first added, whatever its index
        {"LABEL1", std::nullopt, &second},
        {"label1", 0, &first},
        {"Label1", 3, &second},
        {"Label1", 1, nullptr},  // no such member
        {"text1", std::nullopt, &text},
        {"Text1", 0, nullptr},  // a plain control is no member
        {"Text", std::nullopt, nullptr},
        {"Nothing", std::nullopt, nullptr},
        {"", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        // An index given for a plain control, or one the array lacks, yields nullptr instead of
        // throwing.
        EXPECT_EQ(form.FindControl(c.name, c.index), c.found)
            << c.name << " at " << c.index.value_or(-1);
    }
}

TEST(FormToolkit, ANameHeldByAnotherControlIsRefusedNamingTheFormAndTheControl) {
    using Adder = std::function<void(Form&)>;
    // The name is captured by value, so each Adder stays valid after the case table is built.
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
        // The control that was accepted first, checked later to still be in place.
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
        // A refused add leaves the form with only the first control.
        EXPECT_EQ(form.Controls().size(), 1u) << c.what;
        // The surviving control is still found under its own name and index.
        EXPECT_EQ(form.FindControl(kept->name(), kept->index()), kept) << c.what;
    }
}

TEST(FormToolkit, ArrayMembersAndOtherNamesAreAccepted) {
    Form form("Form1");
    // Spellings that differ only in case join the one "Size" array, while "Size1" is a distinct
    // name.
    form.AddMember<OptionButton>("Size", 0);
    form.AddMember<OptionButton>("SIZE", 1);
    form.AddMember<OptionButton>("size", 7);
    form.Add<Label>("Size1");
    form.Add<Label>("Text1");
    Form other("Form2");
    other.Add<Label>("Text1");  // names are per form
    EXPECT_EQ(form.Controls().size(), 5u);
    // Indexes need not be consecutive: member 7 sits beside members 0 and 1.
    EXPECT_EQ(form.Find<OptionButton>("Size", 7).index(), 7);
}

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
    // Picture is a control array: its click handler takes the member's index.
    for (const char* name : matched) {
        if (std::string_view(name) == "Picture_Click") {
            form.On(name, [](const Value&) {});
        } else {
            form.On(name, [] {});
        }
    }
    // Every unmatched name is registered taking an argument, so the names that happen to end in
    // _Click are all accepted and end up in the table.
    for (const char* name : unmatched) form.On(name, [](const Value&) {});
    // A public method meant only to be called by name is in the same table, and is no typo.
    int methodCalls = 0;
    // A method is an entry in the same table, but it is not reported as unmatched even though no
    // Image1 control exists.
    form.Method("Image1_Click", [&] { ++methodCalls; });
    form.Call("IMAGE1_CLICK");
    EXPECT_EQ(methodCalls, 1);
    // UnmatchedHandlers returns its names sorted, so the expected list is sorted to match.
    std::vector<std::string> expected(std::begin(unmatched), std::end(unmatched));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(form.UnmatchedHandlers(), expected);
}

// A shown form with one control of every kind, for the tests that go through them all.
struct OneOfEachKind {
    // The constructor body runs after every control below has been added; giving the combo one
    // item lets later cases select index 0.
    OneOfEachKind() {
        form.Show();
        combo.AddItem("a");
    }
    // Declared first, so the form exists before the member initialisers below add their controls
    // to it.
    Form form{"Form1"};
    Label& label = form.Add<Label>("Label1");
    TextBox& box = form.Add<TextBox>("Text1");
    CommandButton& button = form.Add<CommandButton>("Command1");
    Frame& frame = form.Add<Frame>("Frame1");
    Menu& menu = form.Add<Menu>("mnuFile");
    CheckBox& check = form.Add<CheckBox>("Check1");
    OptionButton& option = form.Add<OptionButton>("Option1");
    ComboBox& combo = form.Add<ComboBox>("Combo1");
    FlexGrid& grid = form.Add<FlexGrid>("Grid1");
    ProgressBar& bar = form.Add<ProgressBar>("pb1");
    WebBrowser& browser = form.Add<WebBrowser>("WebBrowser1");
    Image& image = form.Add<Image>("Image1");
    Timer& timer = form.Add<Timer>("Timer1");
};

// Whatever changes a form or a control moves the edit count on, so that nothing built from the
// form is used again after it; reading leaves the count as it is.
TEST(FormToolkit, EveryChangeMovesTheEditCount) {
    OneOfEachKind k;
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The cases run in order against the same form, so each one starts from the state the earlier
    // ones left.
    const Case cases[] = {
        {"rect",
         [&] {
             k.label.SetRect({1, 2, 3, 4});
         }},
        {"tag", [&] { k.label.SetTag("t"); }},
        {"tab index", [&] { k.label.SetTabIndex(3); }},
        {"visibility", [&] { k.label.SetVisible(false); }},
        {"enabled state", [&] { k.label.SetEnabled(false); }},
        {"fluent enabled state", [&] { k.timer.Enabled(false); }},
        {"timer interval", [&] { k.timer.SetInterval(250); }},
        {"fluent timer interval", [&] { k.timer.Interval(500); }},
        {"back colour", [&] { k.label.SetBackColor(0); }},
        {"appearance", [&] { k.label.SetAppearance(0); }},
        {"font size", [&] { k.label.font().SetSize(12); }},
        {"font bold", [&] { k.label.font().SetBold(true); }},
        {"font name", [&] { k.label.font().SetName("Arial"); }},
        {"fluent font size", [&] { k.label.FontSize(10); }},
        {"placed inside a frame", [&] { k.label.Inside(k.frame); }},
        {"label caption", [&] { k.label.SetCaption("x"); }},
        {"text", [&] { k.box.SetText("x"); }},
        {"fluent max length", [&] { k.box.MaxLength(5); }},
        {"fluent multi-line", [&] { k.box.MultiLine(); }},
        {"button caption", [&] { k.button.Caption("x"); }},
        {"frame caption", [&] { k.frame.Caption("x"); }},
        {"menu caption", [&] { k.menu.Caption("x"); }},
        {"option caption", [&] { k.option.Caption("x"); }},
        {"option selected quietly", [&] { k.option.Selected(); }},
        {"option selected", [&] { k.option.Select(); }},
        {"combo text", [&] { k.combo.SetText("x"); }},
        {"combo item", [&] { k.combo.AddItem("b"); }},
        {"combo choice", [&] { k.combo.SetListIndex(0); }},
        {"combo emptied", [&] { k.combo.Clear(); }},
        {"grid cell", [&] { k.grid.SetTextMatrix(0, 0, "x"); }},
        {"grid rows", [&] { k.grid.SetRows(4); }},
        {"grid emptied", [&] { k.grid.Clear(); }},
        {"progress", [&] { k.bar.SetValue(5); }},
        {"progress maximum", [&] { k.bar.SetMax(50); }},
        {"browser body", [&] { k.browser.InnerHtml("<p>x</p>"); }},
        {"picture",
         [&] {
             k.image.SetPicture(Picture::FromPixels(1, 1, {1, 2, 3}));
         }},
        {"a property set by name", [&] { k.box.Set("Text", Value("y")); }},
        {"a method called by name", [&] { k.combo.Call("AddItem", Value("c")); }},
        {"a control added", [&] { k.form.Add<Label>("Label2"); }},
        {"the form's caption", [&] { k.form.SetCaption("x"); }},
        {"the form unloaded",
         [&] {
             // Shown again before unloading, so the unload case does not depend on the form's
             // current state.
             k.form.Show();
             k.form.Unload();
         }},
        {"another form made", [] { Form other("Form2"); }},
    };
    for (const Case& c : cases) {
        // The count is shared by all forms, so each case needs only to change it relative to the
        // value just before, not by a set step.
        const std::uint64_t before = EditCount();
        c.change();
        EXPECT_NE(EditCount(), before) << c.what;
    }

    // Reads by name and lookups must leave the count unchanged; the box text "y" comes from the
    // case that set it by name.
    const std::uint64_t before = EditCount();
    EXPECT_EQ(k.box.Get("Text").ToText(), "y");
    EXPECT_EQ(k.form.FindControl("Label1"), &k.label);
    EXPECT_EQ(EditCount(), before);
}

// A property written by name goes through the kind's typed setter: the typed getter sees the
// value and the edit count moves, for every writable property of every kind.
// Every property of every kind read by name before anything is set: its default, whole. The
// properties a kind shares with others come with its features (position, tab index, font, back
// colour, appearance); a kind without a feature has none of its properties by name.
TEST(FormToolkit, EveryKindReadsItsDefaultsByName) {
    Form form("Form1");
    // Bit flags for the shared features a kind has; each decides whether its properties exist by
    // name.
    enum : unsigned { kPos = 1, kTab = 2, kFont = 4, kBack = 8, kLook = 16 };
    constexpr unsigned kUsual = kPos | kTab | kFont | kBack | kLook;
    // 0x8000000F read as a signed 32-bit number: -2147483648 + 15 = -2147483633. Colour 5 gives
    // -2147483643 in the same way.
    const std::string buttonFace = "-2147483633";  // system colour 15, as a 32-bit number
    const std::string window = "-2147483643";      // system colour 5
    struct Kind {
        Object* object;
        unsigned features;
        std::string backColor;
        std::vector<std::pair<const char*, std::string>> own;
    };
    // Kept by name so their nested objects can be read after the loop.
    auto& browser = form.Add<WebBrowser>("Web1");
    auto& image = form.Add<Image>("Image1");
    const Kind kinds[] = {
        {&form.Add<Label>("Label1"), kUsual, buttonFace, {{"Caption", ""}}},
        {&form.Add<TextBox>("Text1"),
         kUsual,
         window,
         {{"Text", ""}, {"MaxLength", "0"}, {"MultiLine", "False"}}},
        {&form.Add<CommandButton>("Command1"), kUsual, buttonFace, {{"Caption", ""}}},
        {&form.Add<Frame>("Frame1"), kUsual, buttonFace, {{"Caption", ""}}},
        {&form.Add<Menu>("mnuFile"), 0, "", {{"Caption", ""}}},
        {&form.Add<CheckBox>("Check1"), kUsual, buttonFace, {{"Caption", ""}, {"Value", "0"}}},
        {&form.Add<OptionButton>("Option1"),
         kUsual,
         buttonFace,
         {{"Caption", ""}, {"Value", "False"}}},
        {&form.Add<ComboBox>("Combo1"),
         kUsual,
         window,
         {{"Text", ""}, {"ListCount", "0"}, {"ListIndex", "-1"}}},
        {&form.Add<ListBox>("List1"), kUsual, buttonFace, {}},
        {&form.Add<FlexGrid>("Grid1"), kUsual, buttonFace, {{"Rows", "2"}, {"Cols", "2"}}},
        {&form.Add<ProgressBar>("pb1"),
         kPos | kTab | kLook,
         "",
         {{"Value", "0"}, {"Max", "100"}, {"Min", "0"}}},
        {&browser, kPos | kTab, "", {}},
        {&image, kPos | kLook, "", {{"Stretch", "False"}}},
        {&form.Add<Timer>("Timer1"), 0, "", {{"Interval", "0"}}},
    };
    for (const Kind& kind : kinds) {
        Object& object = *kind.object;
        SCOPED_TRACE(object.ObjectName());
        // Gives nullopt when the kind lacks the property and its text otherwise, so a missing
        // property and an empty one stay apart.
        const auto read = [&object](const char* property) {
            const std::optional<Value> value = object.TryGet(property);
            return value ? std::optional<std::string>(value->ToText()) : std::nullopt;
        };
        // Tag, Visible and Enabled exist on every kind, the menu and the timer included.
        EXPECT_EQ(read("Tag"), "");
        EXPECT_EQ(read("Visible"), "True");
        EXPECT_EQ(read("Enabled"), "True");
        for (const char* side : {"Left", "Top", "Width", "Height"}) {
            EXPECT_EQ(read(side),
                      (kind.features & kPos) ? std::optional<std::string>("0") : std::nullopt)
                << side;
        }
        EXPECT_EQ(read("TabIndex"),
                  (kind.features & kTab) ? std::optional<std::string>("0") : std::nullopt);
        EXPECT_EQ(read("BackColor"), (kind.features & kBack)
                                         ? std::optional<std::string>(kind.backColor)
                                         : std::nullopt);
        EXPECT_EQ(read("Appearance"),
                  (kind.features & kLook) ? std::optional<std::string>("1") : std::nullopt);
        const std::optional<Value> font = object.TryGet("Font");
        // A mismatch here stops the whole test, skipping the kinds after this one.
        ASSERT_EQ(font.has_value(), (kind.features & kFont) != 0);
        if (font) {
            Object& fontObject = *font->ToObject();
            // Every kind with a font starts at 8.25 points, not bold, in MS Sans Serif.
            EXPECT_EQ(fontObject.Get("Size").ToText(), "8.25");
            EXPECT_EQ(fontObject.Get("Bold").ToText(), "False");
            EXPECT_EQ(fontObject.Get("Name").ToText(), "MS Sans Serif");
        }
        for (const auto& [property, text] : kind.own) {
            EXPECT_EQ(read(property), text) << property;
        }
    }
    Object& body = *GetPath(browser, std::vector<std::string_view>{"document", "body"}).ToObject();
    EXPECT_EQ(body.Get("InnerHTML").ToText(), "");
    Object& picture = *image.Get("Picture").ToObject();
    EXPECT_EQ(picture.Get("Width").ToText(), "0");
    EXPECT_EQ(picture.Get("Height").ToText(), "0");
    // The form reads hidden until Show; only its name is set at construction.
    EXPECT_EQ(form.Get("Caption").ToText(), "");
    EXPECT_EQ(form.Get("Visible").ToText(), "False");
    EXPECT_EQ(form.Get("Name").ToText(), "Form1");
}

TEST(FormToolkit, EveryPropertyWrittenByNameReachesTheTypedSetterAndReadsBack) {
    OneOfEachKind k;
    // The option starts selected, so the false and then true writes below are each a real change.
    k.option.Selected();
    // A second item makes ListIndex 1 valid.
    k.combo.AddItem("b");
    // The font is reached by name, and writes to it must show up on the label's typed font.
    Object& font = *k.label.Get("Font").ToObject();
    Object& body =
        *GetPath(k.browser, std::vector<std::string_view>{"document", "body"}).ToObject();
    // Row 1, column 1, inside the grid's default of two rows and two columns.
    const Value cell[] = {Value(1), Value(1)};
    struct Case {
        Object* object;
        const char* property;
        Value value;
        std::function<bool()> taken;
        // Most properties take no arguments; only TextMatrix fills this in.
        std::span<const Value> args = {};
    };
    // Each value differs from the one the property held before, so the count always has a change
    // to follow.
    const Case cases[] = {
        {&k.label, "Tag", Value("t"), [&] { return k.label.tag() == "t"; }},
        {&k.label, "Visible", Value(false), [&] { return !k.label.visible(); }},
        {&k.label, "Enabled", Value(false), [&] { return !k.label.enabled(); }},
        {&k.label, "Left", Value(10.0), [&] { return k.label.rect().left == 10; }},
        {&k.label, "Top", Value(20.0), [&] { return k.label.rect().top == 20; }},
        {&k.label, "Width", Value(30.0), [&] { return k.label.rect().width == 30; }},
        {&k.label, "Height", Value(40.0), [&] { return k.label.rect().height == 40; }},
        {&k.label, "TabIndex", Value(5), [&] { return k.label.tabIndex() == 5; }},
        {&k.label, "BackColor", Value(255), [&] { return k.label.backColor() == 255; }},
        {&k.label, "Appearance", Value(0), [&] { return k.label.appearance() == 0; }},
        {&k.label, "Caption", Value("c"), [&] { return k.label.caption() == "c"; }},
        {&font, "Size", Value(12.0), [&] { return k.label.font().size() == 12; }},
        {&font, "Bold", Value(true), [&] { return k.label.font().bold(); }},
        {&font, "Name", Value("Arial"), [&] { return k.label.font().name() == "Arial"; }},
        {&k.box, "Text", Value("x"), [&] { return k.box.text() == "x"; }},
        {&k.box, "MaxLength", Value(7), [&] { return k.box.maxLength() == 7; }},
        {&k.button, "Caption", Value("Go"), [&] { return k.button.caption() == "Go"; }},
        {&k.frame, "Caption", Value("F"), [&] { return k.frame.caption() == "F"; }},
        {&k.menu, "Caption", Value("File"), [&] { return k.menu.caption() == "File"; }},
        {&k.check, "Caption", Value("C"), [&] { return k.check.caption() == "C"; }},
        {&k.check, "Value", Value(1), [&] { return k.check.value() == 1; }},
        {&k.option, "Caption", Value("O"), [&] { return k.option.caption() == "O"; }},
        {&k.option, "Value", Value(false), [&] { return !k.option.value(); }},
        {&k.option, "Value", Value(true), [&] { return k.option.value(); }},
        {&k.combo, "Text", Value("t"), [&] { return k.combo.text() == "t"; }},
        {&k.combo, "ListIndex", Value(1), [&] { return k.combo.listIndex() == 1; }},
        {&k.grid, "Rows", Value(3), [&] { return k.grid.rows() == 3; }},
        {&k.grid, "Cols", Value(4), [&] { return k.grid.cols() == 4; }},
        {&k.grid, "TextMatrix", Value("m"), [&] { return k.grid.TextMatrix(1, 1) == "m"; }, cell},
        {&k.bar, "Value", Value(5.0), [&] { return k.bar.value() == 5; }},
        {&k.bar, "Max", Value(50.0), [&] { return k.bar.max() == 50; }},
        {&k.bar, "Min", Value(1.0), [&] { return k.bar.min() == 1; }},
        {&body, "InnerHTML", Value("<p>"), [&] { return k.browser.innerHtml() == "<p>"; }},
        {&k.image, "Stretch", Value(true), [&] { return k.image.stretch(); }},
        {&k.timer, "Interval", Value(250), [&] { return k.timer.interval() == 250; }},
        {&k.form, "Caption", Value("Title"), [&] { return k.form.caption() == "Title"; }},
        {&k.form, "Visible", Value(false), [&] { return !k.form.visible(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object->ObjectName() + " " + c.property);
        const std::uint64_t before = EditCount();
        c.object->Set(c.property, c.value, c.args);
        EXPECT_TRUE(c.taken());
        EXPECT_NE(EditCount(), before);
        // Every one of them reads back by the same name.
        EXPECT_EQ(c.object->Get(c.property, c.args).ToText(), c.value.ToText());
    }
}

}  // namespace
}  // namespace formlet
