/*
 * Checks three text helpers: HtmlCaptionText turning caption markup into plain UTF-8 text,
 * DocumentForView rewriting picture sources and link targets in a document, and Utf8Of encoding a
 * single code point. Each table test feeds every row to the function and prints the row's label
 * when the result differs.
 */
#include "engine/base/html_text.h"

#include <gtest/gtest.h>

#include <string>

namespace formlet {
namespace {

// One caption row: a label reported on failure, the markup passed in, and the exact text expected
// back.
struct CaptionCase {
    const char* what;
    std::string html;
    std::string text;
};

// Beyond tags and references, the rows fix the edge cases: unknown or unterminated references stay
// literal, numbers outside Unicode and surrogates become U+FFFD, a lone byte 0xE9 is read as
// Latin-1, runs of blanks and line ends shrink to one space, and an unclosed tag drops everything
// after it.
TEST(HtmlCaptionText, TurnsMarkupAndReferencesIntoText) {
    const CaptionCase cases[] = {
        {"plain text", "Main Menu", "Main Menu"},
        {"tags go, a break is a new line", "<b>Bold</b><BR>next<br/>last", "Bold\nnext\nlast"},
        {"the five common names", "&lt;a&gt; &amp; &quot;b&quot;&nbsp;", "<a> & \"b\"\u00a0"},
        {"other names", "caf&eacute; &copy; &euro; &Eacute;", "caf\u00e9 \u00a9 \u20ac \u00c9"},
        {"decimal", "it&#39;s &#169;", "it's \u00a9"},
        {"hexadecimal, either case", "&#xA9;&#Xe9;&#x1F600;", "\u00a9\u00e9\U0001F600"},
        {"an unknown name stays", "&bogus; &copy", "&bogus; &copy"},
        {"no digits, or no number", "&#; &#x; &#12a;", "&#; &#x; &#12a;"},
        {"a reference outside Unicode", "&#1114112;", "\ufffd"},
        {"a surrogate", "&#xD800;", "\ufffd"},
        {"line ends and blanks are one space", "one\r\ntwo \t three\nfour", "one two three four"},
        {"none after a break or at the start", " \r\nfirst<br>\r\n  second", "first\nsecond"},
        {"Latin-1 bytes", "caf\xe9", "caf\u00e9"},
        {"an unclosed tag ends the text", "before<b", "before"},
    };
    for (const CaptionCase& c : cases) {
        EXPECT_EQ(HtmlCaptionText(c.html), c.text) << c.what;
    }
}

struct DocumentCase {
    const char* what;
    std::string html;
    std::string shown;
};

// With "/pages" and "L:", a relative img src gains "/pages/" in front while scheme or rooted
// sources stay; every a href gains "L:" except "#" targets; only attributes inside tags and named
// exactly src or href change.
TEST(DocumentForView, ResolvesPicturesAndMarksLinks) {
    const DocumentCase cases[] = {
        {"a relative picture", "<img src='clock.png'>", "<img src='/pages/clock.png'>"},
        {"double quotes, any case, blanks", "<IMG SRC = \"a b.png\">",
         "<IMG SRC = \"/pages/a b.png\">"},
        {"unquoted", "<img src=clock.png alt=x>", "<img src=/pages/clock.png alt=x>"},
        {"a picture with a scheme or a path", "<img src='http://h/a.png'><img src='/a.png'>",
         "<img src='http://h/a.png'><img src='/a.png'>"},
        {"a link", "<a href='download.html'>Get</a>", "<a href='L:download.html'>Get</a>"},
        {"an absolute link", "<a href=\"http://h/x\">x</a>", "<a href=\"L:http://h/x\">x</a>"},
        {"a link within the document", "<a href='#top'>up</a>", "<a href='#top'>up</a>"},
        {"text outside tags stays", "src='x.png' and href=y", "src='x.png' and href=y"},
        {"an attribute ending in src stays", "<img datasrc='x.png'>", "<img datasrc='x.png'>"},
        {"an unclosed value", "<img src='x.png", "<img src='/pages/x.png"},
    };
    for (const DocumentCase& c : cases) {
        EXPECT_EQ(DocumentForView(c.html, "/pages", "L:"), c.shown) << c.what;
    }
}

// The pairs straddle the points where UTF-8 grows from one byte to two, three and four; both 0 and
// anything above 0x10FFFF come back as U+FFFD.
TEST(HtmlCaptionText, Utf8OfEachLengthAndItsLimits) {
    EXPECT_EQ(Utf8Of(0x7F), "\x7F");
    EXPECT_EQ(Utf8Of(0x80), "\u0080");
    EXPECT_EQ(Utf8Of(0x7FF), "\u07FF");
    EXPECT_EQ(Utf8Of(0x800), "\u0800");
    EXPECT_EQ(Utf8Of(0xFFFF), "\uFFFF");
    EXPECT_EQ(Utf8Of(0x10000), "\U00010000");
    EXPECT_EQ(Utf8Of(0x10FFFF), "\U0010FFFF");
    EXPECT_EQ(Utf8Of(0x110000), "\uFFFD");
    EXPECT_EQ(Utf8Of(0), "\uFFFD");
}

}  // namespace
}  // namespace formlet
