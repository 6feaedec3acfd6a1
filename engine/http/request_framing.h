#pragma once

#include <cstddef>
#include <string_view>

namespace formlet {

// The most a request's header block (request line, headers and the blank line after them)
// may take, and the most its body may take.
inline constexpr std::size_t kMaxRequestPart = 1024 * 1024;

// Whether a connection's receive buffer holds one whole request yet.
enum class Framing {
    kIncomplete,  // more bytes are needed
    kComplete,    // the first requestLength bytes are one request
    kTooLarge,    // header block or announced body beyond kMaxRequestPart: answer 413
    kBadRequest,  // the body length cannot be known: answer 400
};

struct FramingResult {
    Framing status;
    std::size_t requestLength;  // with kComplete: header block plus body; otherwise 0
};

// A request is complete once the blank line ending its headers has arrived and after it
// as many body bytes as its Content-Length announces (none without one). A Content-Length
// that is not a plain decimal number, that has a blank before its colon, or that is given
// twice with different values makes the request bad: the parser could not find the body the
// framing counted. Does no I/O; the buffer may hold bytes of a following request.
FramingResult CheckRequestComplete(std::string_view buffer);

}  // namespace formlet
