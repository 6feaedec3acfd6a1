#pragma once

#include <string>

#include "formlet/control.h"

namespace formlet {

// An option button. Selecting one clears the other option buttons of the same
// container and raises the form's "<name>_Click" handler (with the index for a
// member of a control array), as a click on the desktop would.
class OptionButton : public ControlKind<OptionButton> {
  public:
    // The shared members (ControlFeature) the kind offers.
    static constexpr unsigned kFeatures = kUsualFeatures;
    using ControlKind::ControlKind;
    // Sets the text beside the button.
    OptionButton& Caption(std::string caption) {
        SetCaption(std::move(caption));
        return Self();
    }
    // The text beside the button; the browser posts it back when the button is chosen.
    const std::string& caption() const { return caption_; }
    void SetCaption(std::string caption) {
        caption_ = std::move(caption);
        NoteEdit();
    }
    // Whether the button is selected.
    bool value() const { return value_; }
    // Sets the value quietly, without touching the other buttons or raising the click
    // (what a form definition does for the initially selected button).
    OptionButton& Selected(bool selected = true) {
        value_ = selected;
        return Edited();
    }
    // Selects the button as a click would: clears the others of its container and calls
    // "<name>_Click"; what that handler throws reaches the caller.
    void Select();
    // What writing the "Value" property does: true selects the button as Select does, false
    // clears it quietly.
    void SetValue(bool value);
    // Calls `handler` on a click: the form's "<name>_Click" handler, the same entry that
    // Form::On("<name>_Click", ...) registers. The second form is for a member of a control
    // array and receives the member's index.
    OptionButton& OnClick(std::function<void()> handler) {
        return Wired("Click", std::move(handler));
    }
    OptionButton& OnClick(std::function<void(int index)> handler) {
        return Wired("Click", std::move(handler));
    }
    std::span<const std::string_view> Events() const override { return kClickEvents; }
    std::string TypeName() const override { return "OptionButton"; }

  protected:
    const MemberTable& Members() const override;

  private:
    std::string caption_;
    bool value_ = false;
};

}  // namespace formlet
