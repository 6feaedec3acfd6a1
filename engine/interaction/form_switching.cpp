#include "engine/interaction/form_switching.h"

#include "engine/base/failure.h"
#include "engine/base/text.h"
#include "engine/interaction/apply_to_control.h"
#include "formlet/error.h"
#include "formlet/form.h"

namespace formlet {

void SetCurrentForm(EngineState& state, const Value& curForm) {
    if (Form* form = curForm.ToForm()) state.navigation.CurrentForm = form;
}

namespace {

// Throws unless `address` may be sent as a redirect.
void CheckRedirectAddress(std::string_view address) {
    // The address becomes the Location header's line: a line end in it would end that line and
    // make the rest of the text headers or a body of its own.
    if (ContainsControlCharacter(address)) {
        throw Error("Redirect: the address contains a control character");
    }
    // Only a web address leaves the site; "javascript:" and the like would run in its page.
    if (!StartsWithIgnoreCase(address, "http:") && !StartsWithIgnoreCase(address, "https:")) {
        throw Error("Redirect: the address does not begin with http: or https:");
    }
}

}  // namespace

void Redirect(EngineState& state, const Value& formVar) {
    IgnoringFailure([&] {
        if (formVar.IsObject()) {
            if (Form* form = formVar.ToForm()) ActivateForm(state, *form);
            return;
        }
        const std::string text = formVar.ToText();
        const std::string_view address = TrimSpaces(text);
        // Text without "HTTP" would name a form; forms are not registered by name, so no
        // switch happens.
        if (address.empty() || !ContainsIgnoreCase(address, "HTTP")) return;
        CheckRedirectAddress(address);
        state.navigation.RedirectURL = std::string(address);
    });
}

void ActivateForm(EngineState& state, Form& form) {
    IgnoringHostFailure([&] { form.Show(); });
    IgnoringHostFailure([&] { form.SetVisible(state.settings.GUIUser); });
    RaiseOptionalEvent(&form, "Form_activate");
    state.navigation.PreviousForm = state.navigation.ServedForm();
    state.navigation.CurrentForm = &form;
}

}  // namespace formlet
