/*
 * Writes through a cursor into spare room at the string's end; Grow re-derives both pointers after
 * resizing, and Finish trims the string to what was written.
 */
#include "engine/base/text_appender.h"

#include <algorithm>

namespace formlet {

TextAppender::TextAppender(std::string& out, std::size_t expected) : out_(out) {
    const std::size_t start = out.size();
    out.resize(start + expected);
    cursor_ = out.data() + start;
    end_ = out.data() + out.size();
}

void TextAppender::Grow(std::size_t size) {
    const std::size_t used = Size();
    // At least doubling: size 100, 90 used and 20 wanted gives max(200, 366) = 366.
    out_.resize(std::max(2 * out_.size(), used + size + 256));
    cursor_ = out_.data() + used;
    end_ = out_.data() + out_.size();
}

void TextAppender::Finish() {
    if (finished_) return;
    out_.resize(Size());
    finished_ = true;
}

}  // namespace formlet
