#pragma once

#include <string>

#include "engine/state/form_reference.h"

namespace formlet {

// Which host forms the engine serves and talks to. The host owns the forms; these are
// references only, the engine never frees them, and a form destroyed while it holds one of
// these roles is dropped from it.
struct Navigation {
    FormReference CurrentForm;   // served, receives posted fields
    FormReference PreviousForm;  // current before the last switch; receives ASPRequest and answers
    FormReference StartForm;     // current at StartServer; receives the idle call
    std::string RedirectURL;     // pending redirect address, consumed by the next response

    // The form pages show and posted fields reach: the current form, or the start form once
    // the current one has been destroyed; nullptr when neither is there.
    Form* ServedForm() const {
        if (Form* current = CurrentForm.get()) return current;
        return StartForm.get();
    }
};

}  // namespace formlet
