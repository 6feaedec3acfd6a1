#pragma once

#include <string>

namespace formlet {

class Form;

// Which host forms the engine serves and talks to. The host owns the forms; these
// are references only and the engine never frees them.
struct Navigation {
    Form* CurrentForm = nullptr;  // served, receives posted fields
    Form* PreviousForm =
        nullptr;                // current before the last switch; receives ASPRequest and answers
    Form* StartForm = nullptr;  // current at StartServer; receives the idle call
    std::string RedirectURL;    // pending redirect address, consumed by the next response
};

}  // namespace formlet
