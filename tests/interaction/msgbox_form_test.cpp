/*
 * Tests the fixed layout of MsgBoxForm and the flow of WebMsgBox through it. WebMsgBox writes the
 * message into label msg1, makes the box current with the asking form recorded as PreviousForm,
 * and returns an empty value. A click on Command1, command2 or Command3, routed through
 * ApplyToControl on the current form, raises MsgBoxReply on PreviousForm with 0, 1 or 2. The box
 * stays current after the click, and forms without MsgBoxReply hear nothing.
 */
#include "engine/interaction/msgbox_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/interaction/apply_to_control.h"
#include "engine/os/clock.h"
#include "formlet/color.h"
#include "formlet/controls.h"

namespace formlet {
namespace {

TEST(MsgBoxForm, HoldsTheFrameMessageAndThreeButtonsInOrder) {
    ManualClock clock;
    EngineState state{clock};
    MsgBoxForm box(state);
    EXPECT_EQ(box.name(), "MsgBoxForm");
    EXPECT_EQ(box.caption(), "MsgBox Form");

    struct Expected {
        std::string name;
        std::string type;
        std::string caption;
        Rect rect;
        int tabIndex;
        std::string tag;
        bool grey;
    };
    // Rects run left, top, width, height. Tab indexes run opposite to the button order, so Ignore
    // comes first in tab order. The caption of command2 is lower-case, as the box defines it.
    const std::vector<Expected> expected = {
        {"Frame1", "Frame", "Message Box", {360, 240, 5655, 3135}, 0, "", true},
        {"Command1", "CommandButton", "Abort", {840, 2280, 855, 495}, 3, "Inframe", false},
        {"command2", "CommandButton", "Retry", {2280, 2280, 855, 495}, 2, "Inframe", false},
        {"Command3", "CommandButton", "Ignore", {3600, 2280, 855, 495}, 1, "Inframe", false},
        {"msg1", "Label", "Message...", {360, 360, 5055, 1695}, 4, "Inframe", true},
    };
    ASSERT_EQ(box.Controls().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Control& control = *box.Controls()[i];
        const Expected& e = expected[i];
        EXPECT_EQ(control.name(), e.name);
        EXPECT_EQ(control.TypeName(), e.type) << e.name;
        EXPECT_EQ(control.Get("Caption").ToText(), e.caption) << e.name;
        EXPECT_EQ(control.rect().left, e.rect.left) << e.name;
        EXPECT_EQ(control.rect().top, e.rect.top) << e.name;
        EXPECT_EQ(control.rect().width, e.rect.width) << e.name;
        EXPECT_EQ(control.rect().height, e.rect.height) << e.name;
        EXPECT_EQ(control.tabIndex(), e.tabIndex) << e.name;
        EXPECT_EQ(control.tag(), e.tag) << e.name;
        EXPECT_EQ(control.backColor() == Rgb(224, 224, 224), e.grey) << e.name;
        // An empty tag means the control has no container; the "Inframe" tag goes with being
        // contained by the frame, which is Controls()[0].
        EXPECT_EQ(control.container(), e.tag.empty() ? nullptr : box.Controls()[0]) << e.name;
    }
}

// A host form that asks a question through the message box and notes the answers.
class WebMsgBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        asking.On("MsgBoxReply", [this](const Value& answer) {
            // The answer must be a 16-bit integer Value, not merely something that converts to the
            // same number.
            EXPECT_TRUE(answer == Value(static_cast<std::int16_t>(answer.ToInt())));
            answers.push_back(answer.ToInt());
        });
        state.navigation.CurrentForm = &asking;
    }
    std::string Message() const { return box.Find<Label>("msg1").caption(); }
    void Press(const std::string& button) {
        // Clicks go to whichever form is current, so they reach the box's buttons only while the
        // box is current.
        ApplyToControl(*state.navigation.CurrentForm, button, "COMMANDBUTTON", "", "CLICK");
    }

    ManualClock clock;
    EngineState state{clock};
    MsgBoxForm box{state};
    Form asking{"Asking"};
    std::vector<int> answers;
};

TEST_F(WebMsgBoxTest, ShowsTheMessageAndAnswersTheAskingFormForEachButton) {
    struct Case {
        std::string button;
        int answer;
    };
    const std::vector<Case> cases = {
        {"Command1", 0}, {"command2", 1}, {"COMMAND2", 1}, {"Command3", 2}};
    for (const Case& c : cases) {
        // The previous case left the box current, so the asking form is restored before each ask.
        state.navigation.CurrentForm = &asking;
        answers.clear();
        const Value result =
            WebMsgBox(state, box, Value("Save changes?"), Value(static_cast<std::int16_t>(1)));
        EXPECT_TRUE(result.IsEmpty());
        EXPECT_EQ(Message(), "Save changes?");
        EXPECT_EQ(state.navigation.CurrentForm, &box);
        EXPECT_EQ(state.navigation.PreviousForm, &asking);
        Press(c.button);
        EXPECT_EQ(answers, std::vector<int>{c.answer}) << c.button;
        EXPECT_EQ(state.navigation.CurrentForm, &box);  // the host decides where to go next
    }
}

TEST_F(WebMsgBoxTest, MessageTypeMakesNoDifference) {
    // Type codes, text and an empty value all behave alike, and the number 42 is shown as the text
    // "42".
    for (const Value& type : {Value(static_cast<std::int16_t>(0)),
                              Value(static_cast<std::int16_t>(16)), Value("anything"), Value()}) {
        state.navigation.CurrentForm = &asking;
        WebMsgBox(state, box, Value(static_cast<std::int32_t>(42)), type);
        EXPECT_EQ(Message(), "42");
        EXPECT_EQ(state.navigation.PreviousForm, &asking);
    }
}

TEST_F(WebMsgBoxTest, VisibleOnTheDesktopOnlyForADesktopUser) {
    // GUIUser defaults to false, so the first box stays hidden from the desktop.
    WebMsgBox(state, box, Value("a"), Value());
    EXPECT_FALSE(box.visible());
    state.settings.GUIUser = true;
    state.navigation.CurrentForm = &asking;
    WebMsgBox(state, box, Value("b"), Value());
    EXPECT_TRUE(box.visible());
}

TEST_F(WebMsgBoxTest, ASecondBoxBeforeTheAnswerLeavesNoHostFormToAnswer) {
    WebMsgBox(state, box, Value("first"), Value());
    WebMsgBox(state, box, Value("second"), Value());
    EXPECT_EQ(Message(), "second");
    // The second call ran while the box was current, so the box became its own PreviousForm. The
    // reply then goes to the box, which has no MsgBoxReply handler.
    EXPECT_EQ(state.navigation.PreviousForm, &box);
    Press("command2");
    EXPECT_TRUE(answers.empty());
}

TEST_F(WebMsgBoxTest, AnsweringAFormWithoutMsgBoxReplyDoesNothing) {
    Form silent("Silent");
    std::vector<std::string> heard;
    // Handlers under other event names, none of which an answer may trigger.
    for (const std::string handler : {"Form_Activate", "Form_Load", "QueryUnload"}) {
        silent.On(handler, [&heard, handler] { heard.push_back(handler); });
    }
    state.navigation.CurrentForm = &silent;
    WebMsgBox(state, box, Value("?"), Value());
    // With the silent form, and then with no previous form at all, presses must leave the
    // navigation and the message unchanged and must not fail.
    for (Form* previous : {static_cast<Form*>(&silent), static_cast<Form*>(nullptr)}) {
        state.navigation.PreviousForm = previous;
        Press("Command1");
        Press("Command3");
        EXPECT_EQ(state.navigation.CurrentForm, &box);
        EXPECT_EQ(state.navigation.PreviousForm, previous);
        EXPECT_EQ(Message(), "?");
    }
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(answers.empty());
}

}  // namespace
}  // namespace formlet
