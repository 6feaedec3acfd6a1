#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace front {

// The largest request head the front reads; the web server before it sends far less.
inline constexpr std::size_t kLargestRequestHead = 8192;

// What the front does with a request.
enum class Asked {
    kIncomplete,     // the head has not ended yet
    kNewSession,     // GET of "/" with no query: a new visitor
    kRootWithQuery,  // GET of "/" with a query ("/?from=mail"): sent to "/" without it
    kRootOtherWay,   // any other method on "/" (HEAD, POST, ...): starts nothing
    kEnded,          // any other request: a session that is unknown or has ended
    kBad,            // no HTTP request head, or one longer than kLargestRequestHead
};

// Reads the request head received so far. The front answers only from the method and the target
// of the request line; nothing else of it reaches an answer.
Asked ReadRequest(std::string_view received);

// The answers. `head` leaves out the body (a HEAD request).
// 303 to `location` (built by the front from a session identifier it made).
std::string SessionRedirect(const std::string& location);
// 303 to "/": a link with a query starts a session through the plain "/" (and its rate limit).
std::string RootRedirect();
// 405 with Allow: GET: only GET of "/" starts a session.
std::string RootMethodNotAllowed(bool head);
// 410 with the page "this session has ended" and a link that starts a new one.
std::string EndedPage(bool head);
// 503 with Retry-After: every session this machine may run is taken.
std::string BusyPage(bool head, int retryAfterSeconds);
// 503 with Retry-After: the session could not be started.
std::string StartFailedPage(bool head, int retryAfterSeconds);
// 400 for what is no request.
std::string BadRequestAnswer();

bool IsHeadRequest(std::string_view received);

}  // namespace front
