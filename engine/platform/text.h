#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace formlet {

// Single-byte text helpers. Requests, files and pages are one character per byte,
// so case changes touch ASCII letters only and never the bytes above 127.
char UpperChar(char c);
std::string UpperCase(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool ContainsIgnoreCase(std::string_view text, std::string_view needle);

// Removes leading and trailing blanks (the space character only).
std::string_view TrimSpaces(std::string_view text);
std::string TrimmedCopy(std::string_view text);

// Cuts text at every separator; n separators give n + 1 pieces ("" gives one empty piece).
std::vector<std::string_view> SplitView(std::string_view text, std::string_view separator);
std::vector<std::string> Split(std::string_view text, std::string_view separator);

// Replaces every occurrence of `from` (non-empty) by `to`, left to right, non-overlapping.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace formlet
