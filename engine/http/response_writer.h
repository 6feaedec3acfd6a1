#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/http/response_sink.h"
#include "engine/state/engine_state.h"

namespace formlet {

// Answers the current request on `connection`.
//  - No pending RedirectURL: the file ResolvedPath (blanks trimmed) is read whole, then
//    sent as one header block and its bytes through the sink's SendFile, shared with every
//    connection sending the same bytes of that file (EngineState::SentFiles). The status is
//    "200 OK", or "404 Not Found" when ResolvedPath is the not-found page standing in for
//    the requested file; Content-Type comes from the extension of ResolvedPath and
//    Content-Length is the number of bytes read, so the header always matches the body
//    even if the file changes on disk meanwhile. A missing not-found page gives an empty
//    body; a file that exists but cannot be read throws before any byte is sent.
//  - A pending RedirectURL replaces the file and is consumed: it is sent as SendRedirect
//    does with "302 Moved" and the requested file's extension.
// The header block is sent in one SendData call whose failure is ignored (the peer may be
// gone); a failing send of the file's pieces rises to the caller.
void SendResponse(EngineState& state, ResponseSink& connection);

// Answers with a redirect to `address` in the form the client type takes: ClientType 0 (a
// browser) gets `status` with Location; any other client type "200 OK" with the Content-Type
// of `extension`, since such a client reads the address from the body itself. The body is
// the redirection text in both forms, Content-Length its length; each send's failure is
// ignored.
void SendRedirect(const EngineState& state, ResponseSink& connection, std::string_view address,
                  std::string_view extension, std::string_view status);

// The header block of a file response, without the blank line that ends it:
// "HTTP/1.1 <status>", "Content-Type: <type of extension>", "Content-Length: <n>",
// "Connection: close", each followed by CR LF.
std::string ResponseHeader(const EngineState& state, std::string_view extension,
                           std::size_t contentLength, std::string_view status = "200 OK");

// The statuses a redirect goes out with: an address a host handler sent the browser to, and
// the page a request that changed the forms leads to, fetched anew with a GET.
inline constexpr std::string_view kMovedStatus = "302 Moved";
inline constexpr std::string_view kSeeOtherStatus = "303 See Other";

// The header block of a redirect, without the blank line that ends it:
// "HTTP/1.1 <status>", "Location: <address>", "Content-Length: <n>", "Connection: close".
std::string RedirectHeader(std::string_view address, std::size_t contentLength,
                           std::string_view status = kMovedStatus);

// What a redirect's body says, for browsers and for clients that read it themselves:
// "<REDIRECTION:address>" CR LF "<a href="address">address</A>" CR LF CR LF, with the address
// HTML-escaped (HtmlEscape) in all three places.
std::string RedirectionText(std::string_view address);

// A complete fixed response for answers that carry no file (400, 413, 500):
// "HTTP/1.1 <code> <reason>", Content-Type text/html, Content-Length of `body`,
// "Connection: close", the blank line and `body`.
std::string StatusResponse(int code, std::string_view reason, std::string_view body);

}  // namespace formlet
