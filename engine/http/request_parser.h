#pragma once

#include <string>
#include <string_view>

#include "formlet/error.h"

namespace formlet {

// A request the parser cannot take apart: its line has no target, or it announces a
// negative or value-less Content-Length. The router answers it with 400 Bad Request.
class RequestError : public Error {
  public:
    using Error::Error;
};

// What the router needs of one request.
struct ParsedRequest {
    std::string method;  // "GET", "POST", or empty when the text starts with neither
    std::string path;    // the target up to its first "?", leading "/" kept
    std::string data;    // GET: query up to a second "?"; POST: the body; "+" turned into " "
};

// Takes apart the whole text of one request. Every method but POST is read like a GET.
// The data comes back still percent-encoded. Throws RequestError when the request line
// has no target, or when a POST's Content-Length is negative or has no value.
ParsedRequest ParseRequest(std::string_view requestText);

// The value of the first line of `text` whose name (the piece before the first
// `nameSeparator`) equals `name` regardless of case: the second piece, upper-cased and
// stripped of blanks. Empty when no line matches. Throws RequestError when the matching
// line is the name alone, without a separator.
std::string HeaderValue(std::string_view text, std::string_view lineSeparator,
                        std::string_view name, std::string_view nameSeparator);

// The first piece of `text`, cut at `separator`, that contains `needle` (case-sensitive);
// empty when none does. An empty needle is found in every non-empty piece.
std::string FindLineContaining(std::string_view text, std::string_view needle,
                               std::string_view separator);

// Percent decoding in one left-to-right pass: "%" and two hexadecimal digits become that
// byte; any other "%" stays as it is. Decoded bytes are never read again, so "%2541" gives
// "%41". "+" is left alone (ParseRequest turns it into a blank before decoding). The text
// is decoded in place and also returned.
std::string UrlDecode(std::string& text);

// The value of a short run of hexadecimal digits, read from the last character to the
// first with weights 1, 16, 256, ...; characters that are not hexadecimal digits add
// nothing but keep their place ("%41" is 65, "%4" is 4, "%G1" is 1, "%1G" is 16).
double HexValue(std::string_view text);

}  // namespace formlet
