#pragma once

#include <string>

namespace formcast {

// Fetches an address with a synchronous GET and returns the response body; throws
// std::runtime_error when the request cannot be made. Gives up after `timeoutSeconds`.
std::string HttpGet(const std::string& address, long timeoutSeconds = 15);

}  // namespace formcast
