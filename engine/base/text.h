#pragma once

#include <charconv>
#include <cstdint>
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
        CopyBytes(Room(text.size()), text.data(), text.size());
        cursor_ += text.size();
    }
    void Append(char c) {
        *Room(1) = c;
        ++cursor_;
    }
    // The decimal digits of a whole number.
    void AppendDecimal(std::uint32_t value) {
        char* at = Room(10);
        cursor_ = std::to_chars(at, at + 10, value).ptr;
    }
    // Appends again `length` bytes appended before, from position `from` of the string.
    void AppendEarlier(std::size_t from, std::size_t length) {
        char* to = Room(length);  // first: making room may move the string
        CopyBytes(to, out_.data() + from, length);
        cursor_ += length;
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

    // Copies of a few bytes, the usual pieces of a page, as two overlapping moves instead of a
    // library call; longer ones through memcpy.
    static void CopyBytes(char* to, const char* from, std::size_t size) {
        if (size >= 8 && size <= 16) {
            std::uint64_t head, tail;
            std::memcpy(&head, from, 8);
            std::memcpy(&tail, from + size - 8, 8);
            std::memcpy(to, &head, 8);
            std::memcpy(to + size - 8, &tail, 8);
        } else if (size >= 4 && size < 8) {
            std::uint32_t head, tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + size - 4, 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + size - 4, &tail, 4);
        } else if (size < 4) {
            for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
        } else {
            std::memcpy(to, from, size);
        }
    }

    std::string& out_;
    char* cursor_;
    char* end_;
    bool finished_ = false;
};

}  // namespace formlet
