/*
 * Single-byte string helpers: case folding via UpperChar, trimming, splitting and replacing over
 * string_view, and a comparison that reads every byte of the given text.
 */
#include "engine/base/text.h"

namespace formlet {

std::string UpperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = UpperChar(c);
    return result;
}

bool ContainsIgnoreCase(std::string_view text, std::string_view needle) {
    // Both sides become upper-cased copies; an empty needle is found at position 0, so it matches
    // any text.
    return UpperCase(text).find(UpperCase(needle)) != std::string::npos;
}

bool EqualsInConstantTime(std::string_view given, std::string_view secret) {
    // An empty secret would make the modulo below divide by zero, so it matches only an empty
    // `given`.
    if (secret.empty()) return given.empty();
    // The difference is gathered over all of `given`, without a branch on any byte; past the
    // end of `secret` its bytes are compared again from the start, and the length difference
    // alone makes such a text unequal.
    unsigned difference = given.size() != secret.size() ? 1U : 0U;
    for (std::size_t i = 0; i < given.size(); ++i) {
        difference |= static_cast<unsigned char>(given[i]) ^
                      static_cast<unsigned char>(secret[i % secret.size()]);
    }
    return difference == 0;
}

bool ContainsControlCharacter(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The unsigned cast keeps bytes 128 to 255 out: as signed chars they would be negative and
        // pass the 0x20 test.
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

std::string_view TrimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    // For "  ab " first is 2 and last is 3, giving "ab"; text of blanks only gave an empty view
    // above.
    return text.substr(first, last - first + 1);
}

std::string TrimmedCopy(std::string_view text) { return std::string(TrimSpaces(text)); }

std::vector<std::string_view> SplitView(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) break;
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    // The rest after the last separator is always a piece, so "a,,b" gives "a", "", "b", and a
    // trailing separator gives a trailing empty piece.
    pieces.push_back(text.substr(start));
    return pieces;
}

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
    const auto views = SplitView(text, separator);
    return {views.begin(), views.end()};
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(from, start);
        if (at == std::string_view::npos) break;
        result.append(text.substr(start, at - start)).append(to);
        // Matches are not rescanned: "aaa" with "aa" replaced by "b" gives "ba".
        start = at + from.size();
    }
    result.append(text.substr(start));
    return result;
}

}  // namespace formlet
