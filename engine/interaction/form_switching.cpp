#include "engine/interaction/form_switching.h"

#include "engine/core/failure.h"
#include "engine/interaction/apply_to_control.h"
#include "engine/platform/form.h"
#include "engine/platform/text.h"

namespace formlet {

void SetCurrentForm(EngineState& state, const Value& curForm) {
    if (Form* form = curForm.ToForm()) state.navigation.CurrentForm = form;
}

void Redirect(EngineState& state, const Value& formVar) {
    IgnoringFailure([&] {
        if (formVar.IsObject()) {
            if (Form* form = formVar.ToForm()) ActivateForm(state, *form);
            return;
        }
        const std::string text = formVar.ToText();
        const std::string_view address = TrimSpaces(text);
        if (address.empty()) return;
        if (ContainsIgnoreCase(text, "HTTP")) state.navigation.RedirectURL = std::string(address);
        // Any other text would name a form; forms are not registered by name, so no
        // switch happens.
    });
}

void ActivateForm(EngineState& state, Form& form) {
    IgnoringHostFailure([&] { form.Show(); });
    IgnoringHostFailure([&] { form.SetVisible(state.settings.GUIUser); });
    InvokeByName(&form, "Form_activate");
    state.navigation.PreviousForm = state.navigation.CurrentForm;
    state.navigation.CurrentForm = &form;
}

}  // namespace formlet
