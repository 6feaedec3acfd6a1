#include "engine/interaction/apply_to_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "formlet/combo_box.h"
#include "formlet/controls.h"
#include "formlet/error.h"
#include "formlet/form.h"
#include "formlet/image.h"
#include "formlet/option_button.h"
#include "tests/support/trace_lines.h"

namespace formlet {
namespace {

// A form with a control array of each kind the fields reach, handlers that count their
// calls, and a combo box holding "Silver" and "Gold".
class InteractionApplyToControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) form.AddMember<TextBox>("Text1", i);
        for (int i = 0; i < 2; ++i) form.AddMember<CommandButton>("Command1", i).Caption("Go");
        const char* captions[] = {"First", "Second", "Third"};
        for (int i = 0; i < 3; ++i) form.AddMember<OptionButton>("Option1", i).Caption(captions[i]);
        auto& combo = form.Add<ComboBox>("Combo1", {});
        combo.AddItem("Silver");
        combo.AddItem("Gold");
        form.Add<Label>("Label1").Caption("label");
        form.Add<Menu>("mnuFile");
        for (const std::string handler :
             {"Combo1_Dropdown", "mnuFile_Click", "Image1_Click", "Label1_Click"}) {
            form.On(handler, [this, handler] { calls.push_back(handler); });
        }
        // The array's handler notes the index it receives, when it receives one.
        form.On("Command1_Click", [this](const Value& index) {
            calls.push_back(index.IsEmpty() ? "Command1_Click"
                                            : "Command1_Click(" + index.ToText() + ")");
        });
    }
    ComboBox& Combo() { return form.Find<ComboBox>("Combo1"); }

    Form form{"Form1"};
    std::vector<std::string> calls;
};

TEST_F(InteractionApplyToControlTest, TextReachesEveryMemberOfAnArrayInAnyCaseOfItsName) {
    for (const std::string name : {"Text1", "text1", "TEXT1"}) {
        ApplyToControl(form, name, "TEXTBOX", "typed " + name, "text");
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(form.Find<TextBox>("Text1", i).text(), "typed " + name) << name << i;
        }
    }
    EXPECT_TRUE(calls.empty());
}

// A posted text longer than MaxLength is cut to it; with MaxLength 0 (the page's limit of 50,
// which only the browser applies) or below, the text is taken whole.
TEST_F(InteractionApplyToControlTest, PostedTextIsCutToASetMaxLength) {
    struct Case {
        const char* what;
        int maxLength;
        std::string posted;
        std::string kept;
    };
    const std::string sixty(60, 'x');
    const Case cases[] = {
        {"longer than the limit", 5, "abcdefgh", "abcde"},
        {"exactly the limit", 5, "abcde", "abcde"},
        {"shorter than the limit", 5, "abc", "abc"},
        {"empty", 5, "", ""},
        {"a limit of one", 1, "ab", "a"},
        {"a 1 MiB post", 50, std::string(1024 * 1024, 'y'), std::string(50, 'y')},
        {"no limit set: past the page's 50", 0, sixty, sixty},
        {"a negative limit is none", -3, sixty, sixty},
        {"bytes above 127 count one each", 3, "\xe9\xe8\xea\xeb", "\xe9\xe8\xea"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 3; ++i) form.Find<TextBox>("Text1", i).MaxLength(c.maxLength);
        ApplyToControl(form, "Text1", "TEXTBOX", c.posted, "text");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(form.Find<TextBox>("Text1", i).text(), c.kept) << i;
    }
    // Text the host sets is its own business and is not cut.
    form.Find<TextBox>("Text1", 0).MaxLength(2).Text("longer");
    EXPECT_EQ(form.Find<TextBox>("Text1", 0).text(), "longer");
}

// A host's combo box that has a MaxLength of its own: the limit it gives, or a failure when it
// has none to give.
class LimitedCombo : public ComboBox {
  public:
    LimitedCombo(std::string name, Rect rect, std::optional<int> limit)
        : ComboBox(std::move(name), rect), limit_(limit) {}

  protected:
    const MemberTable& Members() const override {
        static const MemberTable table = MemberTableOf<LimitedCombo>(ComboBox::Members())
                                             .Get("MaxLength", [](const LimitedCombo& combo) {
                                                 if (!combo.limit_) throw Error("no limit today");
                                                 return Value(*combo.limit_);
                                             });
        return table;
    }

  private:
    std::optional<int> limit_;
};

// The toolkit's combo box has no MaxLength, which is no failure: its posted text is taken whole
// without a trace. A host kind's MaxLength is read, and only its failure is traced.
TEST_F(InteractionApplyToControlTest, AMaxLengthIsLookedForAndOnlyItsFailureTraced) {
    struct Case {
        const char* what;
        bool hostKind;
        std::optional<int> limit;  // the host kind's MaxLength; none: it fails
        std::string kept;
        std::size_t traced;
    };
    const Case cases[] = {
        {"the toolkit's combo box", false, std::nullopt, "Platinum", 0},
        {"a host kind with a limit", true, 4, "Plat", 0},
        {"a host kind whose limit fails", true, std::nullopt, "Platinum", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Form host("Host");
        ComboBox& combo = c.hostKind ? host.Add<LimitedCombo>("Metal", {}, c.limit)
                                     : host.Add<ComboBox>("Metal", {});
        const std::vector<std::string> lines = testing::TraceLinesOf(
            [&] { ApplyToControl(host, "Metal", "COMBOBOX", "Platinum", "TEXT"); });
        EXPECT_EQ(combo.text(), c.kept);
        ASSERT_EQ(lines.size(), c.traced);
        if (c.traced == 1) {
            EXPECT_TRUE(lines[0].ends_with("): no limit today")) << lines[0];
        }
    }
}

TEST_F(InteractionApplyToControlTest, EventsRunOncePerFieldByTheirPostedName) {
    struct Case {
        std::string control;
        std::string type;
        std::string kind;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"Command1", "COMMANDBUTTON", "CLICK", {"Command1_Click(0)"}},  // array of two: once
        {"command1", "COMMANDBUTTON", "click", {"Command1_Click(0)"}},
        {"mnuFile", "MENU", "CLICK", {"mnuFile_Click"}},
        {"Combo1", "COMBOBOX", "DROPDOWN", {"Combo1_Dropdown"}},
        {"Label1", "LABEL", "CLICK", {}},            // only buttons, menus and images click
        {"Command1", "commandbutton", "CLICK", {}},  // types are compared exactly
        {"Missing", "COMMANDBUTTON", "CLICK", {}},   // no such control
        {"Text1", "COMMANDBUTTON", "CLICK", {}},     // the control exists, its handler not
    };
    for (const Case& c : cases) {
        calls.clear();
        ApplyToControl(form, c.control, c.type, "Go", c.kind);
        EXPECT_EQ(calls, c.calls) << c.control << " " << c.type << " " << c.kind;
    }
}

// The click of a control array member reaches the array's handler with the index of the
// member the page named; without one named, the first member's.
TEST_F(InteractionApplyToControlTest, ArrayMemberClicksReceiveTheirIndex) {
    for (int i : {4, 7}) form.AddMember<Menu>("mnuRecent", i);
    for (int i : {0, 1}) form.AddMember<Image>("Pic", i);
    for (const char* array : {"mnuRecent", "Pic"}) {
        form.On(std::string(array) + "_Click", [this, array](const Value& index) {
            calls.push_back(std::string(array) + "(" + index.ToText() + ")");
        });
    }
    struct Case {
        std::string control;
        std::string type;
        std::optional<int> member;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"Command1", "COMMANDBUTTON", 1, {"Command1_Click(1)"}},
        {"Command1", "COMMANDBUTTON", 0, {"Command1_Click(0)"}},
        {"Command1", "COMMANDBUTTON", 2, {}},  // no such member
        {"mnuRecent", "MENU", 7, {"mnuRecent(7)"}},
        {"mnuRecent", "MENU", std::nullopt, {"mnuRecent(4)"}},
        {"Pic", "IMAGE", 1, {"Pic(1)"}},
        {"mnuFile", "MENU", 3, {}},  // not an array: no member bears an index
    };
    for (const Case& c : cases) {
        calls.clear();
        ApplyToControl(form, c.control, c.type, "Go", "CLICK", c.member);
        EXPECT_EQ(calls, c.calls) << c.control << " " << c.member.value_or(-1);
    }
}

TEST_F(InteractionApplyToControlTest, ImageClicksReachTheirHandler) {
    form.Add<Label>("Image1");  // any control bearing the name will do
    ApplyToControl(form, "Image1", "IMAGE", "", "CLICK");
    EXPECT_EQ(calls, std::vector<std::string>{"Image1_Click"});
}

TEST_F(InteractionApplyToControlTest, DropDownWritesNothingIntoTheComboBox) {
    Combo().SetText("before");
    ApplyToControl(form, "Combo1", "COMBOBOX", "FIND", "DROPDOWN");
    EXPECT_EQ(Combo().text(), "before");
    EXPECT_EQ(Combo().listIndex(), -1);
}

TEST_F(InteractionApplyToControlTest, TheOptionWhoseCaptionMatchesIsSet) {
    for (const std::string value : {"second", "SECOND", "Second"}) {
        form.Find<OptionButton>("Option1", 0).Selected(true);
        form.Find<OptionButton>("Option1", 1).Selected(false);
        ApplyToControl(form, "Option1", "OPTIONBUTTON", value, "OPTION");
        EXPECT_FALSE(form.Find<OptionButton>("Option1", 0).value()) << value;
        EXPECT_TRUE(form.Find<OptionButton>("Option1", 1).value()) << value;
        EXPECT_FALSE(form.Find<OptionButton>("Option1", 2).value()) << value;
    }
    ApplyToControl(form, "Option1", "OPTIONBUTTON", "Fourth", "OPTION");
    EXPECT_TRUE(form.Find<OptionButton>("Option1", 1).value());
}

TEST_F(InteractionApplyToControlTest, ComboTextSelectsTheMatchingItemOnly) {
    struct Case {
        std::string value;
        int listIndex;
    };
    const std::vector<Case> cases = {
        {"  gold  ", 1},
        {"bronze", 1},                  // not in the list: unchanged
        {"** Please Choose (2)**", 1},  // the page's prompt is not an item
        {"SILVER", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        ApplyToControl(form, "Combo1", "COMBOBOX", c.value, "COMBOTEXT");
        EXPECT_EQ(Combo().listIndex(), c.listIndex) << c.value;
    }
    EXPECT_EQ(Combo().text(), "Silver");
}

TEST_F(InteractionApplyToControlTest, ComboTextOfAnArrayAlwaysSelectsInItsFirstMember) {
    Form arrays("Arrays");
    for (int i = 0; i < 2; ++i) {
        auto& combo = arrays.AddMember<ComboBox>("Combo2", i, {});
        combo.AddItem("a");
        combo.AddItem("b");
    }
    ApplyToControl(arrays, "Combo2", "COMBOBOX", "b", "COMBOTEXT");
    EXPECT_EQ(arrays.Find<ComboBox>("Combo2", 0).listIndex(), 1);
    EXPECT_EQ(arrays.Find<ComboBox>("Combo2", 1).listIndex(), -1);
}

TEST_F(InteractionApplyToControlTest, ControlsThatRefuseAValueFailTheField) {
    EXPECT_THROW(ApplyToControl(form, "Label1", "LABEL", "x", "TEXT"), HostError);
    EXPECT_THROW(ApplyToControl(form, "Label1", "LABEL", "x", "COMBOTEXT"), HostError);
    EXPECT_THROW(ApplyToControl(form, "Command1", "OPTIONBUTTON", "Go", "OPTION"), HostError);
}

TEST_F(InteractionApplyToControlTest, FailingHandlersArePassedOver) {
    struct Case {
        std::string control;
        std::string type;
        std::string kind;
        std::string handler;
        std::function<void()> fail;
    };
    const Case cases[] = {
        {"Command1", "COMMANDBUTTON", "CLICK", "Command1_Click",
         [] { throw std::runtime_error("host failure"); }},
        {"mnuFile", "MENU", "CLICK", "mnuFile_Click", [] { throw HostError("no such member"); }},
        {"Combo1", "COMBOBOX", "DROPDOWN", "Combo1_Dropdown", [] { throw 42; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        int raised = 0;
        // Taking the index, which the Command1 array's clicks pass.
        form.On(c.handler, [&](const Value&) {
            ++raised;
            c.fail();
        });
        ApplyToControl(form, c.control, c.type, "Go", c.kind);
        EXPECT_EQ(raised, 1);
        // The field after the failing one is applied as usual.
        ApplyToControl(form, "Text1", "TEXTBOX", "after " + c.handler, "TEXT");
        EXPECT_EQ(form.Find<TextBox>("Text1", 0).text(), "after " + c.handler);
    }
}

TEST_F(InteractionApplyToControlTest, AFailingOptionClickHandlerLeavesTheSelectionInPlace) {
    // Selecting an option raises the host's click handler from inside the setter; its
    // failure, of any type, must not fail the field.
    int raised = 0;
    form.On("Option1_Click", [&](const Value& index) {
        ++raised;
        if (index.ToInt() == 1) throw std::runtime_error("host failure");
        throw HostError("host failure");
    });
    for (const std::string caption : {"Second", "third"}) {
        ApplyToControl(form, "Option1", "OPTIONBUTTON", caption, "OPTION");
    }
    EXPECT_EQ(raised, 2);
    EXPECT_FALSE(form.Find<OptionButton>("Option1", 1).value());
    EXPECT_TRUE(form.Find<OptionButton>("Option1", 2).value());
}

TEST_F(InteractionApplyToControlTest, HandlersMayAddControlsWhileFieldsAreApplied) {
    form.On("Command1_Click", [this](const Value&) {
        for (int i = 0; i < 50; ++i) form.Add<Label>("Added" + std::to_string(i));
        calls.push_back("added");
    });
    ApplyToControl(form, "Command1", "COMMANDBUTTON", "Go", "CLICK");
    EXPECT_EQ(calls, std::vector<std::string>{"added"});
}

TEST_F(InteractionApplyToControlTest, SelectingInNothingAndInvokingOnNothingDoNothing) {
    SelectListItem(nullptr, "Gold");
    InvokeByName(nullptr, "Command1_Click");
    InvokeByName(&form, "NoSuchHandler");
    EXPECT_EQ(Combo().listIndex(), -1);
    EXPECT_TRUE(calls.empty());
    InvokeByName(&form, "COMMAND1_CLICK");
    EXPECT_EQ(calls, std::vector<std::string>{"Command1_Click"});
}

}  // namespace
}  // namespace formlet
