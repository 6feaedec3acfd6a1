/*
 * Implements the single-byte string helpers: case folding of ASCII letters, case-insensitive
 * comparison and search, trimming of spaces, splitting at a separator and replacing every
 * occurrence of a substring.
 */
#include "engine/platform/text.h"

namespace formlet {

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = UpperChar(c);
    return result;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpperChar(a[i]) != UpperChar(b[i])) return false;
    }
    return true;
}

bool ContainsIgnoreCase(std::string_view text, std::string_view needle) {
    // Both sides are upper-cased copies, so an empty needle is always found.
    return UpperCase(text).find(UpperCase(needle)) != std::string::npos;
}

std::string_view TrimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    // A string of spaces only, or an empty one, trims to an empty view.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string TrimmedCopy(std::string_view text) { return std::string(TrimSpaces(text)); }

// The pieces are views into text, so they stay valid only while text's storage lives; "a,,b" split
// at "," gives "a", "" and "b".
std::vector<std::string_view> SplitView(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) break;
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
    const auto views = SplitView(text, separator);
    return {views.begin(), views.end()};
}

// After each match the search resumes past it, so matches never overlap: "aaa" with "aa" replaced
// by "b" gives "ba".
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(from, start);
        if (at == std::string_view::npos) break;
        result.append(text.substr(start, at - start)).append(to);
        start = at + from.size();
    }
    result.append(text.substr(start));
    return result;
}

}  // namespace formlet
