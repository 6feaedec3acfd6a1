#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace formlet {

// Single-byte text helpers. Requests, files and pages are one character per byte,
// so case changes touch ASCII letters only and never the bytes above 127.
inline char UpperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string UpperCase(std::string_view text);
inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpperChar(a[i]) != UpperChar(b[i])) return false;
    }
    return true;
}
bool ContainsIgnoreCase(std::string_view text, std::string_view needle);
inline bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Whether any byte is a control character: 0 to 31, or 127 (DEL). Bytes above 127 are not.
bool ContainsControlCharacter(std::string_view text);

// Whether `given` equals `secret`, taking the same time wherever they differ: every byte of
// `given` is compared, so how long the comparison takes says nothing about how much of a
// guess was right. Only the length of `given`, which its sender knows anyway, shows.
bool EqualsInConstantTime(std::string_view given, std::string_view secret);

// Removes leading and trailing blanks (the space character only).
std::string_view TrimSpaces(std::string_view text);
std::string TrimmedCopy(std::string_view text);

// Cuts text at every separator; n separators give n + 1 pieces ("" gives one empty piece).
std::vector<std::string_view> SplitView(std::string_view text, std::string_view separator);
std::vector<std::string> Split(std::string_view text, std::string_view separator);

// Empties `text` and hands its memory back: clearing or assigning "" keeps the room it had.
inline void ReleaseText(std::string& text) { std::string().swap(text); }

// Replaces every occurrence of `from` (non-empty) by `to`, left to right, non-overlapping.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace formlet
