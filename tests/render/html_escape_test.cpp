/*
 * Tests the HTML escaping helpers and ElementOrEmpty. HtmlEscape returns a new string, and
 * AppendHtmlEscaped adds the same text to an existing one. Both replace &, <, >, the double quote
 * and the apostrophe, and pass every other byte through unchanged.
 */
#include "engine/render/html_escape.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/render/control_renderer.h"

namespace formlet {
namespace {

TEST(RenderHtmlEscapeTest, ReplacesTheFiveMarkupCharacters) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"It's & <b>", "It&#39;s &amp; &lt;b&gt;"},
        {"\"quoted\"", "&quot;quoted&quot;"},
        {"&amp;", "&amp;amp;"},  // an existing reference is text like any other
        {"''", "&#39;&#39;"},
        {"\xE9t\xE9\r\n|", "\xE9t\xE9\r\n|"},  // other bytes pass unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HtmlEscape(c.text), c.escaped);
        std::string appended = "x";
        AppendHtmlEscaped(appended, c.text);
        EXPECT_EQ(appended, "x" + c.escaped);
    }
}

TEST(RenderElementOrEmptyTest, GivesTheElementOrNothing) {
    const std::string_view list[] = {"a", "", "c"};
    EXPECT_EQ(ElementOrEmpty(list, 0), "a");
    EXPECT_EQ(ElementOrEmpty(list, 1), "");
    EXPECT_EQ(ElementOrEmpty(list, 2), "c");
    // An index past the end, or any index into an empty list, gives an empty view instead of
    // failing.
    EXPECT_EQ(ElementOrEmpty(list, 3), "");
    EXPECT_EQ(ElementOrEmpty({}, 0), "");
}

}  // namespace
}  // namespace formlet
