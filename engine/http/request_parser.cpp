#include "engine/http/request_parser.h"

#include <vector>

#include "engine/base/number_text.h"
#include "engine/base/percent_escapes.h"
#include "engine/base/text.h"

namespace formlet {

namespace {

// Cuts text at every separator; an empty separator leaves the text whole (cutting at
// "nothing" would never advance).
std::vector<std::string_view> Pieces(std::string_view text, std::string_view separator) {
    if (separator.empty()) return {text};
    return SplitView(text, separator);
}

// The request line and headers: everything before the blank line that ends them, or the
// whole text when there is none. Headers are looked up here only, so a body line that
// happens to read "Content-Length: ..." is never taken for a header.
std::string_view HeaderBlock(std::string_view requestText) {
    const auto blankLine = requestText.find("\r\n\r\n");
    if (blankLine == std::string_view::npos) return requestText;
    return requestText.substr(0, blankLine + 2);
}

}  // namespace

ParsedRequest ParseRequest(std::string_view requestText) {
    ParsedRequest request;
    if (requestText.substr(0, 3) == "GET") request.method = "GET";
    if (requestText.substr(0, 4) == "POST") request.method = "POST";

    const std::string requestLine = FindLineContaining(requestText, request.method, "\r\n");
    const auto words = SplitView(requestLine, " ");
    // An empty target (two blanks after the method) names nothing that could be answered.
    if (words.size() < 2 || words[1].empty()) {
        throw RequestError("the request line has no target");
    }
    const auto targetPieces = SplitView(words[1], "?");
    request.path = std::string(targetPieces[0]);
    if (targetPieces.size() >= 2) request.data = ReplaceAll(targetPieces[1], "+", " ");

    if (request.method == "POST") {
        const std::string announced =
            HeaderValue(HeaderBlock(requestText), "\r\n", "Content-Length", ":");
        const double length = RoundHalfEven(LeadingNumber(announced));
        if (length < 0) throw RequestError("the request announces a negative Content-Length");
        // The body is counted from the end of the text; a length beyond the text takes all.
        const std::size_t bodyLength = length >= static_cast<double>(requestText.size())
                                           ? requestText.size()
                                           : static_cast<std::size_t>(length);
        request.data = ReplaceAll(requestText.substr(requestText.size() - bodyLength), "+", " ");
    }
    return request;
}

std::string HeaderValue(std::string_view text, std::string_view lineSeparator,
                        std::string_view name, std::string_view nameSeparator) {
    const std::string upperName = UpperCase(name);
    for (const std::string_view line : Pieces(text, lineSeparator)) {
        const std::string upperLine = UpperCase(line);
        const auto pieces = Pieces(upperLine, nameSeparator);
        if (pieces[0] != upperName) continue;
        if (pieces.size() < 2) {
            throw RequestError("the header line \"" + std::string(line) + "\" has no value");
        }
        return TrimmedCopy(pieces[1]);
    }
    return {};
}

std::string FindLineContaining(std::string_view text, std::string_view needle,
                               std::string_view separator) {
    for (const std::string_view piece : Pieces(text, separator)) {
        if (needle.empty() ? !piece.empty() : piece.find(needle) != std::string_view::npos) {
            return std::string(piece);
        }
    }
    return {};
}

std::string UrlDecode(std::string& text) {
    text = DecodePercentEscapes(text);
    return text;
}

double HexValue(std::string_view text) {
    double value = 0;
    double weight = 1;
    for (auto it = text.rbegin(); it != text.rend(); ++it, weight *= 16) {
        const int digit = HexDigitValue(*it);
        if (digit >= 0) value += digit * weight;
    }
    return value;
}

}  // namespace formlet
