#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace formlet {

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

    // Always inlined: in a large writer such as the page renderer's the compiler would
    // otherwise call them out of line, which costs more than the copy itself.
    [[gnu::always_inline]] void Append(std::string_view text) {
        CopyBytes(Room(text.size()), text.data(), text.size());
        cursor_ += text.size();
    }
    [[gnu::always_inline]] void Append(char c) {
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
