#pragma once

#include <string>
#include <string_view>

#include "engine/base/text_appender.h"

namespace formlet {

// Text that a page carries as a value the browser posts back (a text box's text, an option
// value, a button's value, the session field) is written with the five characters that HTML
// gives a meaning to replaced by character references: & < > " and ' become &amp; &lt; &gt;
// &quot; and &#39;. The browser then shows and posts back exactly the original text, and the
// page's final apostrophe replacement finds no apostrophe of the text left to turn into a
// quote that would end the attribute early.
std::string HtmlEscape(std::string_view text);
void AppendHtmlEscaped(std::string& out, std::string_view text);
void AppendHtmlEscaped(TextAppender& out, std::string_view text);

}  // namespace formlet
