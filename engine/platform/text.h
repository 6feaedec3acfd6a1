#pragma once

#include <cstring>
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

// Removes leading and trailing blanks (the space character only).
std::string_view TrimSpaces(std::string_view text);
std::string TrimmedCopy(std::string_view text);

// Cuts text at every separator; n separators give n + 1 pieces ("" gives one empty piece).
std::vector<std::string_view> SplitView(std::string_view text, std::string_view separator);
std::vector<std::string> Split(std::string_view text, std::string_view separator);

// Replaces every occurrence of `from` (non-empty) by `to`, left to right, non-overlapping.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Appends many small pieces to the end of a string through a raw cursor: room is made in large
// steps, and each piece is a plain copy that the compiler inlines, instead of a capacity check
// and a library call per piece. Until Finish (or the appender's end) the string may hold
// unwritten room past the appended text and must be left alone; after it, it holds exactly
// what it held before followed by everything appended.
class TextAppender {
  public:
    // `expected`: about how many bytes will be appended, to make room for at once.
    explicit TextAppender(std::string& out, std::size_t expected = 0);
    ~TextAppender() { Finish(); }
    TextAppender(const TextAppender&) = delete;
    TextAppender& operator=(const TextAppender&) = delete;

    void Append(std::string_view text) {
        std::memcpy(Room(text.size()), text.data(), text.size());
        cursor_ += text.size();
    }
    void Append(char c) {
        *Room(1) = c;
        ++cursor_;
    }
    // Where the next `size` bytes go; Advance then says how many of them were written.
    char* Room(std::size_t size) {
        if (static_cast<std::size_t>(end_ - cursor_) < size) Grow(size);
        return cursor_;
    }
    void Advance(std::size_t written) { cursor_ += written; }

    // The bytes of the string appended so far, from `from` on (a position in the string).
    std::string_view Appended(std::size_t from) const {
        return std::string_view(out_.data() + from, Size() - from);
    }
    // The length the string has once finished.
    std::size_t Size() const { return static_cast<std::size_t>(cursor_ - out_.data()); }
    // Cuts the string to what was appended and lets go of it: the caller may change the string
    // again, and the appender must not be used any more.
    void Finish();

  private:
    void Grow(std::size_t size);

    std::string& out_;
    char* cursor_;
    char* end_;
    bool finished_ = false;
};

}  // namespace formlet
