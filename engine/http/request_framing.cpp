#include "engine/http/request_framing.h"

#include <optional>

#include "engine/base/text.h"

namespace formlet {

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kContentLength = "Content-Length";

std::string_view TrimBlanksAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The body length one Content-Length value announces: nullopt when it is not a plain
// decimal number; values beyond the limit are capped at limit + 1 so they can't overflow.
std::optional<std::size_t> BodyLength(std::string_view value) {
    value = TrimBlanksAndTabs(value);
    if (value.empty()) return std::nullopt;
    std::size_t length = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        length = length * 10 + static_cast<std::size_t>(c - '0');
        if (length > kMaxRequestPart) length = kMaxRequestPart + 1;
    }
    return length;
}

// How long a request is, header block and body together, once its header block has ended:
// `headerLines` holds the request line and the headers, `headerLength` the whole block with
// the blank line that ends it.
FramingResult LengthFromHeaders(std::string_view headerLines, std::size_t headerLength) {
    // Header lines follow the request line; the parser looks Content-Length up the same
    // way (name before the first colon, any case), so both agree on where the body is.
    std::optional<std::size_t> bodyLength;
    const auto lines = SplitView(headerLines, "\r\n");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const auto colon = line.find(':');
        const std::string_view name = line.substr(0, colon);
        if (!EqualsIgnoreCase(TrimBlanksAndTabs(name), kContentLength)) continue;
        // A blank before the colon or no colon at all: the parser would not see this
        // header and would read a body of a different length.
        if (colon == std::string_view::npos || name.size() != kContentLength.size()) {
            return {Framing::kBadRequest, 0};
        }
        const auto announced = BodyLength(line.substr(colon + 1));
        if (!announced || (bodyLength && *bodyLength != *announced)) {
            return {Framing::kBadRequest, 0};
        }
        bodyLength = announced;
    }
    const std::size_t body = bodyLength.value_or(0);
    if (body > kMaxRequestPart) return {Framing::kTooLarge, 0};
    return {Framing::kComplete, headerLength + body};
}

}  // namespace

FramingResult CheckRequestComplete(std::string_view buffer) {
    return RequestFraming().Check(buffer);
}

FramingResult RequestFraming::Check(std::string_view buffer) {
    if (requestLength_ == 0) {
        // The header end may straddle the last arrival's end: the search steps back by
        // three bytes, no further.
        const std::size_t from =
            searched_ < kHeaderEnd.size() ? 0 : searched_ - (kHeaderEnd.size() - 1);
        const auto headerEnd = buffer.find(kHeaderEnd, from);
        if (headerEnd == std::string_view::npos) {
            searched_ = buffer.size();
            // Any blank line still to come would end the header block beyond the limit.
            if (buffer.size() >= kMaxRequestPart) return {Framing::kTooLarge, 0};
            return {Framing::kIncomplete, 0};
        }
        const std::size_t headerLength = headerEnd + kHeaderEnd.size();
        if (headerLength > kMaxRequestPart) return {Framing::kTooLarge, 0};
        const FramingResult whole = LengthFromHeaders(buffer.substr(0, headerEnd), headerLength);
        if (whole.status != Framing::kComplete) return whole;
        requestLength_ = whole.requestLength;
    }
    if (buffer.size() < requestLength_) return {Framing::kIncomplete, 0};
    return {Framing::kComplete, requestLength_};
}

}  // namespace formlet
