#pragma once

#include <string>

#include "formlet/control.h"
#include "formlet/export.h"

namespace formlet {

// An option button. Selecting one clears the other option buttons of the same
// container and raises the form's "<name>_Click" handler (with the index for a
// member of a control array), as a click on the desktop would. Its caption is the text
// beside the button, which the browser posts back when the button is chosen.
class FORMLET_EXPORT OptionButton
    : public ClickableKind<OptionButton, CaptionedKind<OptionButton>> {
  public:
    // The shared members (ControlFeature) the kind offers.
    static constexpr unsigned kFeatures = kUsualFeatures;
    OptionButton(std::string name, Rect rect);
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
    std::string TypeName() const override { return "OptionButton"; }

  protected:
    const MemberTable& Members() const override;

  private:
    bool value_ = false;
};

}  // namespace formlet
