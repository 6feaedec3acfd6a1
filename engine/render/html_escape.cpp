/*
 * Writes text with & < > " and ' replaced by character references, reserving room once per call
 * and then copying without checks.
 */
#include "engine/render/html_escape.h"

#include <cstring>

namespace formlet {

void AppendHtmlEscaped(TextAppender& out, std::string_view text) {
    // Room for every byte becoming the longest reference, so that the loop copies without checks.
    char* const start = out.Room(text.size() * 6);
    char* at = start;
    for (const char c : text) {
        switch (c) {
            case '&':
                std::memcpy(at, "&amp;", 5);
                at += 5;
                break;
            case '<':
                std::memcpy(at, "&lt;", 4);
                at += 4;
                break;
            case '>':
                std::memcpy(at, "&gt;", 4);
                at += 4;
                break;
            case '"':
                std::memcpy(at, "&quot;", 6);
                at += 6;
                break;
            case '\'':
                std::memcpy(at, "&#39;", 5);
                at += 5;
                break;
            default:
                *at++ = c;
        }
    }
    // Only the bytes written are kept: "a<b" writes 6 of the 18 reserved.
    out.Advance(static_cast<std::size_t>(at - start));
}

void AppendHtmlEscaped(std::string& out, std::string_view text) {
    TextAppender appender(out);
    AppendHtmlEscaped(appender, text);
}

std::string HtmlEscape(std::string_view text) {
    std::string escaped;
    AppendHtmlEscaped(escaped, text);
    return escaped;
}

}  // namespace formlet
