/*
 * Builds a fixed message box form and hands its answer back to the form that asked. WebMsgBox puts
 * the message into the label and switches to the box through Redirect, whose ActivateForm makes
 * the form served until then the previous one. A click on Abort, Retry or Ignore then calls that
 * previous form's MsgBoxReply with 0, 1 or 2.
 */
#include "engine/interaction/msgbox_form.h"

#include "engine/base/failure.h"
#include "engine/interaction/form_switching.h"
#include "formlet/color.h"
#include "formlet/controls.h"

namespace formlet {

MsgBoxForm::MsgBoxForm(EngineState& state) : Form("MsgBoxForm", "MsgBox Form"), state_(state) {
    constexpr std::uint32_t kLightGrey = Rgb(224, 224, 224);
    // The frame comes first so that the controls placed inside it follow it in order.
    auto& frame = Add<Frame>("Frame1", {360, 240, 5655, 3135})
                      .Caption("Message Box")
                      .TabIndex(0)
                      .BackColor(kLightGrey);
    Add<CommandButton>("Command1", {840, 2280, 855, 495})
        .Caption("Abort")
        .TabIndex(3)
        .Inside(frame);
    Add<CommandButton>("command2", {2280, 2280, 855, 495})
        .Caption("Retry")
        .TabIndex(2)
        .Inside(frame);
    Add<CommandButton>("Command3", {3600, 2280, 855, 495})
        .Caption("Ignore")
        .TabIndex(1)
        .Inside(frame);
    Add<Label>("msg1", {360, 360, 5055, 1695})
        .Caption("Message...")
        .TabIndex(4)
        .BackColor(kLightGrey)
        .Inside(frame);

    // Abort answers 0, Retry 1 and Ignore 2, whatever their tab order.
    On("Command1_Click", [this] { Reply(0); });
    On("Command2_Click", [this] { Reply(1); });
    On("Command3_Click", [this] { Reply(2); });
}

void MsgBoxForm::Reply(std::int16_t answer) {
    Form* asking = state_.navigation.PreviousForm;
    // With no previous form the answer is dropped, and a failing MsgBoxReply is passed over.
    if (asking == nullptr) return;
    IgnoringHostFailure([&] { asking->Call("MsgBoxReply", Value(answer)); });
}

Value WebMsgBox(EngineState& state, MsgBoxForm& box, const Value& msg1, const Value& msgType) {
    static_cast<void>(msgType);
    IgnoringHostFailure([&] { box.SetVisible(state.settings.GUIUser); });
    IgnoringFailure([&] { box.Find<Label>("msg1").SetCaption(msg1.ToText()); });
    // This comes last, so the form recorded as previous is the one that asked.
    Redirect(state, Value(static_cast<Object&>(box)));
    return Value();
}

}  // namespace formlet
