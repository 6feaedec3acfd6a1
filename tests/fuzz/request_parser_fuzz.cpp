// Feeds arbitrary bytes to the request framing and the request parser helpers, and checks
// what must hold for every input: the framing never counts past the buffer, the parser
// finds exactly the body the framing counted, percent decoding never grows its text, and
// the only failure either may raise is a RequestError.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/text.h"
#include "engine/http/request_framing.h"
#include "engine/http/request_parser.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace formlet;
using fuzz::Check;

// The framing says where a request ends; the parser must then read the same body.
void FramingAndParserAgree(std::string_view input) {
    const FramingResult framing = CheckRequestComplete(input);
    if (framing.status != Framing::kComplete) {
        Check(framing.requestLength == 0, "a request that is not complete has a length");
        return;
    }
    Check(framing.requestLength <= input.size(), "the framing counted past the buffer");
    const std::string_view request = input.substr(0, framing.requestLength);
    const std::size_t headerEnd = request.find("\r\n\r\n");
    Check(headerEnd != std::string_view::npos, "a complete request without a header block");
    const std::string_view body = request.substr(headerEnd + 4);
    Check(body.size() <= kMaxRequestPart, "a complete request with a body over the limit");

    ParsedRequest parsed;
    try {
        parsed = ParseRequest(request);
    } catch (const RequestError&) {
        return;  // answered 400 by the router
    }
    Check(parsed.path.find('?') == std::string::npos, "the path keeps a question mark");
    if (parsed.method == "POST") {
        Check(parsed.data == ReplaceAll(body, "+", " "),
              "the parser read another body than the framing counted");
    }
}

void HelpersHoldTheirPromises(std::string_view input) {
    std::string text(input);
    const std::string returned = UrlDecode(text);
    Check(returned == text, "UrlDecode returns something other than what it left in place");
    Check(text.size() <= input.size(), "percent decoding made the text longer");
    if (input.find('%') == std::string_view::npos) {
        Check(text == input, "decoding changed a text without escapes");
    }

    // The first byte picks the separators, so the helpers also meet odd ones.
    const std::string_view separators[] = {"\r\n", ":", "", "&", "=", "\n", "\r\n\r\n", " "};
    const std::size_t pick = input.empty() ? 0 : static_cast<unsigned char>(input[0]);
    const std::string_view lineSeparator = separators[pick % 8];
    const std::string_view nameSeparator = separators[(pick / 8) % 8];
    const std::string_view rest = input.empty() ? input : input.substr(1);
    const std::size_t cut = rest.find('\n');
    const std::string_view name = cut == std::string_view::npos ? rest : rest.substr(0, cut);
    const std::string_view haystack = cut == std::string_view::npos ? "" : rest.substr(cut + 1);
    try {
        const std::string value = HeaderValue(haystack, lineSeparator, name, nameSeparator);
        Check(value.size() <= haystack.size(), "a header value longer than its text");
    } catch (const RequestError&) {
        // A matching line without a separator.
    }
    const std::string line = FindLineContaining(haystack, name, lineSeparator);
    Check(line.size() <= haystack.size(), "a found line longer than its text");
    if (!line.empty() && !name.empty()) {
        Check(line.find(name) != std::string::npos, "the found line lacks the needle");
    }
    const double hex = HexValue(input.substr(0, 4));
    Check(hex >= 0 && hex <= 65535, "four hexadecimal digits beyond 0xFFFF");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    FramingAndParserAgree(input);
    HelpersHoldTheirPromises(input);
    return 0;
}
