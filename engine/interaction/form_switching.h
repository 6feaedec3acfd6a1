#pragma once

#include "engine/state/engine_state.h"
#include "formlet/value.h"

namespace formlet {

class Form;

// Names the form to serve, quietly: nothing is shown or called on it and the previous
// form stays. A value that is not a form reference leaves the current form unchanged.
void SetCurrentForm(EngineState& state, const Value& curForm);

// Switches to a form the way a desktop program shows one (ActivateForm), or, given text
// in which "HTTP" occurs in any case, makes the next response on any connection send the
// browser to that address (trimmed). Such an address is refused, and no redirect made, unless
// it begins with "http:" or "https:" in any case and none of its bytes is a control
// character. Blank text, a plain form name and a reference to something other than a form
// change nothing. Failures are ignored throughout.
void Redirect(EngineState& state, const Value& formVar);

// Shows the form, sets its visibility to GUIUser, runs its "Form_activate" handler (when it
// has one) while the old form is still current, then makes it current and the old one
// previous. Each step that fails is skipped.
void ActivateForm(EngineState& state, Form& form);

}  // namespace formlet
