#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/engine_state.h"
#include "engine/http/response_sink.h"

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
//  - A pending RedirectURL replaces the file and is consumed: ClientType 0 gets
//    "302 Moved" with Location, any other client type "200 OK" with the requested file's
//    Content-Type; the body is the redirection text and Content-Length its length.
// The header block is sent in one SendData call whose failure is ignored (the peer may be
// gone); a failing send of the file's pieces rises to the caller.
void SendResponse(EngineState& state, ResponseSink& connection);

// The header block of a file response, without the blank line that ends it:
// "HTTP/1.1 <status>", "Content-Type: <type of extension>", "Content-Length: <n>",
// "Connection: close", each followed by CR LF.
std::string ResponseHeader(const EngineState& state, std::string_view extension,
                           std::size_t contentLength, std::string_view status = "200 OK");

// The header block of a redirect, without the blank line that ends it:
// "HTTP/1.1 302 Moved", "Location: <address>", "Content-Length: <n>", "Connection: close".
std::string RedirectHeader(std::string_view address, std::size_t contentLength);

// What a redirect's body says, for browsers and for clients that read it themselves:
// "<REDIRECTION:address>" CR LF "<a href="address">address</A>" CR LF CR LF, with the address
// HTML-escaped (HtmlEscape) in all three places.
std::string RedirectionText(std::string_view address);

// A complete fixed response for answers that carry no file (400, 413, 500):
// "HTTP/1.1 <code> <reason>", Content-Type text/html, Content-Length of `body`,
// "Connection: close", the blank line and `body`.
std::string StatusResponse(int code, std::string_view reason, std::string_view body);

}  // namespace formlet
