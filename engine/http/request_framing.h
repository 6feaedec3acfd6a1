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

// The same answer for a buffer that grows by arrivals, at a cost that follows the arriving
// bytes rather than the whole buffer: the search for the end of the header block resumes
// where the last one stopped, and once the block has ended its headers are read once and
// only the body's length is compared from then on. Does no I/O.
class RequestFraming {
  public:
    // `buffer`: everything received so far; between calls bytes are only ever appended to it.
    FramingResult Check(std::string_view buffer);
    // Starts over for a new buffer.
    void Reset() { *this = RequestFraming(); }

  private:
    std::size_t searched_ = 0;       // no header end starts before searched_ - 3
    std::size_t requestLength_ = 0;  // header block plus body, once the block has ended
};

}  // namespace formlet
