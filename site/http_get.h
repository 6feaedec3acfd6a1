#pragma once

#include <string>

#include "formlet/formlet_control.h"

namespace formcast {

// Fetches an address with a GET and returns the response body; throws std::runtime_error
// when the request cannot be made. Gives up after `timeoutSeconds`. While the request is
// under way the event loop of `web` keeps turning, as a pause does, so the server answers other
// requests and the desktop stays responsive; the caller's own connection waits for the handler.
std::string HttpGet(formlet::Formlet& web, const std::string& address, long timeoutSeconds = 15);

}  // namespace formcast
