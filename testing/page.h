#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/render/control_renderer.h"

namespace formlet::testing {

// One piece of a page as the kit reads HTML: text, a start tag or an end tag. Tag and attribute
// names are lower case; attribute values have their character references decoded. The text of
// script, style, title and textarea elements is one text token, undecoded.
struct HtmlToken {
    enum Kind { kText, kStartTag, kEndTag };
    Kind kind = kText;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;

    // The attribute's value; nullopt when the tag has no such attribute.
    std::optional<std::string> Attribute(std::string_view attributeName) const;
    bool Is(std::string_view tag) const { return kind == kStartTag && name == tag; }
};

// Cuts HTML into tokens, as leniently as a browser: comments and declarations are dropped, a "<"
// that starts no tag is text.
std::vector<HtmlToken> Tokenize(std::string_view html);

// `text` with its character references (&amp; &lt; &#39; &#x41; ...) decoded into UTF-8;
// unknown ones are left as they are.
std::string DecodeCharacterReferences(std::string_view text);

// What a visitor reads of tokens [begin, end): their text with runs of blanks made one, a line
// per block (a paragraph, a row, an absolutely placed element, a line break), cells of a row
// apart by a tab, non-breaking spaces as spaces, no empty lines, without what fields hold,
// scripts and styles.
std::string VisibleTextOf(const std::vector<HtmlToken>& tokens, std::size_t begin, std::size_t end);

// A form field or link of the page and what the visitor has made of it so far.
struct PageField {
    std::size_t token = 0;  // its start tag
    std::string tag;        // input, textarea, select, a, img, iframe
    std::string type;       // an input's type, lower case ("text" when none is given)
    std::string name;
    std::string id;
    std::string value;  // an input's value or a text area's text, as the visitor has left it
    bool checked = false;
    bool disabled = false;
    bool inForm = false;  // inside the page's posting form
    std::string link;     // a link's address; an image's, that of the link holding it
    std::string source;   // an img's or iframe's src
    std::optional<std::size_t> maxLength;
    struct Option {
        std::string value;
        std::string text;
    };
    std::vector<Option> options;  // a select's
    std::size_t selected = 0;     // the option chosen (the first unless one is marked)
};

// A control of the page: what the engine drew it from and which elements show it.
struct PageControl {
    PlacedControl placed;
    std::optional<std::size_t> field;      // its field or link (a combo box's text field)
    std::optional<std::size_t> findField;  // a combo box's FIND button
    std::optional<std::size_t> listField;  // a combo box's list
    std::optional<std::size_t> span;       // the SPAN token that holds it
};

// A page as the kit received it: its HTML, the fields a browser would post, and the controls
// of the form it shows.
struct Page {
    std::string address;  // where it was fetched from: path and query
    std::string html;
    std::vector<HtmlToken> tokens;
    std::string formName;  // empty for a page without the engine's form
    std::vector<PageField> fields;
    std::vector<PageControl> controls;

    // Reads `html`; `placed` are the controls the engine drew it from (none for a page that is
    // no built page).
    static Page Read(std::string address, std::string html,
                     const std::vector<PlacedControl>& placed);

    // The token where the SPAN opened at `start` ends (its end tag), or the last token.
    std::size_t SpanEnd(std::size_t start) const;
};

}  // namespace formlet::testing
