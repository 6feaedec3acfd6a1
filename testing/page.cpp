/*
 * Reads HTML the way a browser would and pulls out what tests need from it. Tokenize cuts the text
 * into text, start-tag and end-tag tokens. VisibleTextOf turns a range of tokens into the text a
 * visitor reads. Page::Read tokenizes a fetched page, lists its fields and links, and marks which
 * of them sit inside the first form. It then pairs each control the engine placed with the field,
 * link, iframe or SPAN that shows it. Fields and controls refer to tokens by their index in
 * Page::tokens, so those indices stay valid only while that token list is unchanged.
 */
#include "testing/page.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

#include "engine/base/html_text.h"
#include "engine/base/text.h"

namespace formlet::testing {

namespace {

// The cast to unsigned char keeps std::tolower defined for bytes above 127, which a plain char may
// hold as negative values.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
    return lower;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Elements whose text is taken as it stands, up to their end tag.
bool HoldsRawText(std::string_view tag) {
    // Tokenize keeps each of these elements' content as one undecoded text token, running up to
    // the matching end tag.
    return tag == "script" || tag == "style" || tag == "title" || tag == "textarea";
}

// Elements that start a line of their own when a visitor reads the page.
bool IsBlock(std::string_view tag) {
    // VisibleTextOf starts a new line at both the start and the end tag of each of these 26 names.
    static constexpr std::array<std::string_view, 26> kBlocks = {
        "address", "blockquote", "body", "caption", "center", "dd",    "div", "dl", "dt",
        "form",    "h1",         "h2",   "h3",      "h4",     "h5",    "h6",  "hr", "html",
        "iframe",  "li",         "ol",   "p",       "pre",    "table", "tr",  "ul"};
    return std::find(kBlocks.begin(), kBlocks.end(), tag) != kBlocks.end();
}

// Elements whose content is no text a visitor reads.
bool HidesText(std::string_view tag) {
    // Everything between the start tag and its matching end tag is skipped by VisibleTextOf,
    // including nested tags. Textarea and select content counts as a field's value, not as
    // readable text.
    return tag == "script" || tag == "style" || tag == "title" || tag == "textarea" ||
           tag == "select" || tag == "noscript";
}

// Reads a tag starting at html[at] == '<'; returns the position after it, or nullopt when no
// tag starts there.
std::optional<std::size_t> ReadTag(std::string_view html, std::size_t at, HtmlToken& token) {
    // A "/" right after "<" makes this an end tag. The name that follows must start with a letter,
    // so "< b" or "<3" stays text.
    std::size_t i = at + 1;
    const bool end = i < html.size() && html[i] == '/';
    if (end) ++i;
    if (i >= html.size() || !IsLetter(html[i])) return std::nullopt;
    const std::size_t nameStart = i;
    while (i < html.size() && !IsBlank(html[i]) && html[i] != '/' && html[i] != '>') ++i;
    token.kind = end ? HtmlToken::kEndTag : HtmlToken::kStartTag;
    token.name = LowerCase(html.substr(nameStart, i - nameStart));
    // Each pass reads one attribute. The loop ends at ">" or at the end of the input, so an
    // unclosed tag takes the rest of the text.
    for (;;) {
        while (i < html.size() && (IsBlank(html[i]) || html[i] == '/')) ++i;
        if (i >= html.size()) return i;
        if (html[i] == '>') return i + 1;
        // The name runs up to a blank, "/", ">" or "=". If "=" comes first, the name is empty: its
        // value is still read and then thrown away.
        const std::size_t attributeStart = i;
        while (i < html.size() && !IsBlank(html[i]) && html[i] != '/' && html[i] != '>' &&
               html[i] != '=') {
            ++i;
        }
        std::string attribute = LowerCase(html.substr(attributeStart, i - attributeStart));
        while (i < html.size() && IsBlank(html[i])) ++i;
        std::string value;
        // An attribute with no "=" keeps an empty value, yet it is still present, so
        // Attribute("checked") has a value for a bare "checked".
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && IsBlank(html[i])) ++i;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                const char quote = html[i++];
                // A quoted value runs to the same quote character. With no closing quote it takes
                // the rest of the text, and reading stops there.
                const std::size_t close = html.find(quote, i);
                const std::size_t stop = close == std::string_view::npos ? html.size() : close;
                value = DecodeCharacterReferences(html.substr(i, stop - i));
                i = stop == html.size() ? stop : stop + 1;
            } else {
                // An unquoted value ends at a blank or ">" but not at "/", so href=a/b keeps its
                // slashes.
                const std::size_t valueStart = i;
                while (i < html.size() && !IsBlank(html[i]) && html[i] != '>') ++i;
                value = DecodeCharacterReferences(html.substr(valueStart, i - valueStart));
            }
        }
        // The first of two attributes of one name counts, as in a browser.
        if (!attribute.empty() && !token.Attribute(attribute)) {
            token.attributes.emplace_back(std::move(attribute), std::move(value));
        }
    }
}

// The position of the end tag `</tag` (any case) at or after `from`, or the text's end.
std::size_t FindEndTag(std::string_view html, std::size_t from, std::string_view tag) {
    // The match ignores case. It compares only the first tag.size() characters after "</", so
    // nothing after the name is checked.
    for (std::size_t at = html.find("</", from); at != std::string_view::npos;
         at = html.find("</", at + 2)) {
        const std::string_view rest = html.substr(at + 2);
        if (rest.size() >= tag.size() && LowerCase(rest.substr(0, tag.size())) == tag) return at;
    }
    // With no end tag, the raw text runs to the end of the input.
    return html.size();
}

void AppendText(std::vector<HtmlToken>& tokens, std::string_view text) {
    if (text.empty()) return;
    // Adjacent text is merged into one token. For example, "a<3b" becomes the single text token
    // "a<3b", because the "<" that starts no tag is appended in between.
    if (!tokens.empty() && tokens.back().kind == HtmlToken::kText) {
        tokens.back().text += text;
        return;
    }
    HtmlToken token;
    token.text = std::string(text);
    tokens.push_back(std::move(token));
}

// Parses a non-negative whole number as a maxlength attribute is read; nullopt otherwise.
std::optional<std::size_t> LimitOf(const std::optional<std::string>& attribute) {
    if (!attribute) return std::nullopt;
    const std::string value = TrimmedCopy(*attribute);
    // At most nine digits are allowed, so std::stoul never overflows. Signs, blanks inside the
    // number and other characters give nullopt; surrounding blanks were trimmed first.
    if (value.empty() || value.size() > 9 ||
        value.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::stoul(value));
}

// A text area's value: its text decoded, a first line end dropped, line ends made "\n".
std::string TextAreaValue(std::string_view raw) {
    std::string text = DecodeCharacterReferences(raw);
    // Only one leading line end is dropped. A second blank line at the start stays part of the
    // value.
    if (text.starts_with("\r\n")) {
        text.erase(0, 2);
    } else if (text.starts_with("\n") || text.starts_with("\r")) {
        text.erase(0, 1);
    }
    std::string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone "\r" and the pair "\r\n" both become one "\n". For example, "a\r\nb\rc" gives
        // "a\nb\nc".
        if (text[i] == '\r') {
            value += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            value += text[i];
        }
    }
    return value;
}

}  // namespace

// Attributes are searched in order. ReadTag never stores a second attribute of the same name, so
// this returns the first one written.
std::optional<std::string> HtmlToken::Attribute(std::string_view attributeName) const {
    for (const auto& [name, value] : attributes) {
        if (name == attributeName) return value;
    }
    return std::nullopt;
}

std::string DecodeCharacterReferences(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t semicolon = text.find(';', i + 1);
        // A reference needs a ";" within 12 characters of the "&", so its body is at most 11
        // characters long. Otherwise the "&" is copied and the text after it is read as ordinary
        // characters.
        if (semicolon == std::string_view::npos || semicolon - i > 12) {
            out += '&';
            continue;
        }
        const std::string_view body = text.substr(i + 1, semicolon - i - 1);
        // When the body names a code point, the whole reference up to the ";" is replaced by that
        // code point's UTF-8 bytes. Otherwise only the "&" is copied here, and the rest passes
        // through unchanged.
        if (const std::optional<unsigned> codePoint = ReferencedCodePoint(body)) {
            out += Utf8Of(*codePoint);
            i = semicolon;
        } else {
            out += '&';
        }
    }
    return out;
}

std::vector<HtmlToken> Tokenize(std::string_view html) {
    std::vector<HtmlToken> tokens;
    std::size_t i = 0;
    while (i < html.size()) {
        const std::size_t open = html.find('<', i);
        if (open == std::string_view::npos) {
            AppendText(tokens, html.substr(i));
            break;
        }
        AppendText(tokens, html.substr(i, open - i));
        // A comment without "-->" swallows the rest of the input.
        if (html.substr(open, 4) == "<!--") {
            const std::size_t close = html.find("-->", open + 4);
            i = close == std::string_view::npos ? html.size() : close + 3;
            continue;
        }
        // Doctype and processing instructions are dropped up to the next ">".
        if (open + 1 < html.size() && (html[open + 1] == '!' || html[open + 1] == '?')) {
            const std::size_t close = html.find('>', open);
            i = close == std::string_view::npos ? html.size() : close + 1;
            continue;
        }
        HtmlToken token;
        const std::optional<std::size_t> after = ReadTag(html, open, token);
        // The "<" becomes text, and scanning resumes on the character right after it.
        if (!after) {
            AppendText(tokens, "<");
            i = open + 1;
            continue;
        }
        i = *after;
        // Only start tags open raw text. An end tag such as "</script>" is an ordinary token.
        const bool raw = token.kind == HtmlToken::kStartTag && HoldsRawText(token.name);
        const std::string name = token.name;
        tokens.push_back(std::move(token));
        if (raw) {
            const std::size_t end = FindEndTag(html, i, name);
            // The raw-text token is always pushed, even when empty, and is never merged. So a
            // textarea start tag is always followed by its own text token. The end tag is read in
            // the next pass, because scanning resumes at `end`.
            HtmlToken text;
            text.text = std::string(html.substr(i, end - i));
            tokens.push_back(std::move(text));
            i = end;
        }
    }
    return tokens;
}

std::string VisibleTextOf(const std::vector<HtmlToken>& tokens, std::size_t begin,
                          std::size_t end) {
    std::string out;
    // This flag delays writing a space until the next visible character, so blanks at the start of
    // a line and before a line break never appear.
    bool blank = false;  // blanks seen since the last character written
    // Trailing spaces and tabs are dropped before the line ends. No second "\n" is added, so
    // consecutive blocks make a single break.
    const auto lineBreak = [&] {
        while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
        if (!out.empty() && out.back() != '\n') out += '\n';
        blank = false;
    };
    std::string hiddenBy;  // the element whose content is being left out
    int hiddenDepth = 0;
    std::vector<bool> spans;  // the open spans: whether each is placed absolutely
    // `end` may be npos, which means "to the last token".
    end = std::min(end, tokens.size());
    for (std::size_t t = begin; t < end; ++t) {
        const HtmlToken& token = tokens[t];
        // Inside a hidden element, only tokens with the hiding element's name are counted. For
        // example, a noscript nested inside a noscript raises the depth to 2, and the text resumes
        // after the second end tag.
        if (!hiddenBy.empty()) {
            if (token.kind != HtmlToken::kText && token.name == hiddenBy) {
                hiddenDepth += token.kind == HtmlToken::kStartTag ? 1 : -1;
                if (hiddenDepth == 0) hiddenBy.clear();
            }
            continue;
        }
        if (token.kind == HtmlToken::kText) {
            for (const char c : DecodeCharacterReferences(token.text)) {
                if (IsBlank(c)) {
                    blank = true;
                    continue;
                }
                // A run of blanks becomes one space, but never at the start of a line or right
                // after a cell's tab.
                if (blank && !out.empty() && out.back() != '\n' && out.back() != '\t') out += ' ';
                blank = false;
                out += c;
            }
            continue;
        }
        if (token.kind == HtmlToken::kStartTag && HidesText(token.name)) {
            hiddenBy = token.name;
            hiddenDepth = 1;
            continue;
        }
        // An absolutely placed span is a block of its own; an inline one is not.
        bool placedSpan = false;
        // The stack pairs each span end tag with its start tag, so both ends of an absolutely
        // placed span break the line. An end tag with no open span counts as inline.
        if (token.name == "span" && token.kind == HtmlToken::kStartTag) {
            placedSpan =
                LowerCase(token.Attribute("style").value_or("")).find("position:absolute") !=
                std::string::npos;
            spans.push_back(placedSpan);
        } else if (token.name == "span" && !spans.empty()) {
            placedSpan = spans.back();
            spans.pop_back();
        }
        if (token.name == "br" || IsBlock(token.name) || placedSpan) {
            lineBreak();
        } else if ((token.name == "td" || token.name == "th") && token.kind == HtmlToken::kEndTag) {
            while (!out.empty() && out.back() == ' ') out.pop_back();
            if (!out.empty() && out.back() != '\n') out += '\t';
            blank = false;
        }
    }
    // Non-breaking spaces read as spaces; each line is trimmed, and empty lines are dropped.
    std::string text;
    std::size_t start = 0;
    // The test uses "<=" so that the text after the last "\n" is also handled. An empty `out` runs
    // once and yields an empty result.
    while (start <= out.size()) {
        std::size_t stop = out.find('\n', start);
        if (stop == std::string::npos) stop = out.size();
        std::string squeezed;
        for (std::size_t at = start; at < stop; ++at) {
            char c = out[at];
            // These two bytes are the UTF-8 form of U+00A0, which is what decoding "&nbsp;"-style
            // references produces.
            if (c == '\xC2' && at + 1 < stop && out[at + 1] == '\xA0') {
                c = ' ';  // a non-breaking space
                ++at;
            }
            if (c == ' ' && (squeezed.empty() || squeezed.back() == ' ' || squeezed.back() == '\t'))
                continue;
            squeezed += c;
        }
        while (!squeezed.empty() && (squeezed.back() == ' ' || squeezed.back() == '\t')) {
            squeezed.pop_back();
        }
        while (!squeezed.empty() && squeezed.front() == '\t') squeezed.erase(0, 1);
        if (!squeezed.empty()) {
            if (!text.empty()) text += '\n';
            text += squeezed;
        }
        start = stop + 1;
    }
    return text;
}

// `start` should be a span start tag. Depth counts only span tags, so nested spans are skipped
// over.
std::size_t Page::SpanEnd(std::size_t start) const {
    int depth = 0;
    for (std::size_t t = start; t < tokens.size(); ++t) {
        if (tokens[t].kind == HtmlToken::kText || tokens[t].name != "span") continue;
        depth += tokens[t].kind == HtmlToken::kStartTag ? 1 : -1;
        if (depth == 0) return t;
    }
    // An unclosed span yields the token count, which is one past the last index.
    return tokens.size();
}

Page Page::Read(std::string address, std::string html, const std::vector<PlacedControl>& placed) {
    Page page;
    page.address = std::move(address);
    page.html = std::move(html);
    page.tokens = Tokenize(page.html);
    // This reference points into page.tokens, and the token indices stored in fields point there
    // too. Both are read only from that one Page object.
    const std::vector<HtmlToken>& tokens = page.tokens;

    // The fields and links, and which of them belong to the posting form: the first form of
    // the page, up to its end (a form inside it, like the page's second <FORM>, is no form of
    // its own in a browser).
    bool formOpen = false;
    bool formSeen = false;
    std::optional<std::string> link;  // the address of the link being read
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        const HtmlToken& token = tokens[t];
        if (token.kind == HtmlToken::kEndTag) {
            // After the first form closes, formOpen stays false. formSeen keeps any later <form>
            // from opening it again.
            if (token.name == "form" && formOpen) formOpen = false;
            if (token.name == "a") link.reset();
            continue;
        }
        if (token.kind != HtmlToken::kStartTag) continue;
        if (token.name == "form") {
            if (!formSeen) {
                formSeen = true;
                formOpen = true;
                page.formName = token.Attribute("name").value_or("");
            }
            continue;
        }
        // An a start tag records its href, or nullopt when it has none. The next </a> clears it.
        // An img read in between inherits this address.
        if (token.name == "a") link = token.Attribute("href");
        const bool known = token.name == "input" || token.name == "textarea" ||
                           token.name == "select" || token.name == "a" || token.name == "img" ||
                           token.name == "iframe";
        if (!known) continue;
        PageField field;
        field.token = t;
        field.tag = token.name;
        field.type = LowerCase(token.Attribute("type").value_or(""));
        // An input with no type attribute is a text field, as in a browser.
        if (field.tag == "input" && field.type.empty()) field.type = "text";
        field.name = token.Attribute("name").value_or("");
        field.id = token.Attribute("id").value_or("");
        // Presence alone counts: checked="" and checked="false" both set the flag.
        field.checked = token.Attribute("checked").has_value();
        field.disabled = token.Attribute("disabled").has_value();
        field.inForm = formOpen;
        field.source = token.Attribute("src").value_or("");
        field.maxLength = LimitOf(token.Attribute("maxlength"));
        if (field.tag == "a") field.link = token.Attribute("href").value_or("");
        if (field.tag == "img" && link) field.link = *link;
        if (field.tag == "input") {
            field.value = token.Attribute("value").value_or("");
            // A one-line field holds no line ends.
            if (field.type == "text" || field.type == "hidden") {
                std::erase_if(field.value, [](char c) { return c == '\r' || c == '\n'; });
            }
        } else if (field.tag == "textarea") {
            // Tokenize always pushes a text token right after a textarea start tag, so an empty
            // textarea gives an empty value.
            if (t + 1 < tokens.size() && tokens[t + 1].kind == HtmlToken::kText) {
                field.value = TextAreaValue(tokens[t + 1].text);
            }
        } else if (field.tag == "select") {
            // Options run to the next option or the list's end; their text is their caption.
            std::optional<std::size_t> marked;
            for (std::size_t o = t + 1; o < tokens.size(); ++o) {
                const HtmlToken& inner = tokens[o];
                if (inner.kind == HtmlToken::kEndTag && inner.name == "select") break;
                if (!inner.Is("option")) continue;
                std::string text;
                for (std::size_t x = o + 1; x < tokens.size(); ++x) {
                    if (tokens[x].kind == HtmlToken::kText) {
                        text += tokens[x].text;
                        continue;
                    }
                    // An option's caption collects every text token up to the next option or
                    // select tag, whether start or end. Any other tags in between are skipped.
                    if (tokens[x].name == "option" || tokens[x].name == "select") break;
                }
                PageField::Option option;
                // Re-reading the caption as HTML decodes its references and squeezes its blanks,
                // the same way as page text.
                option.text = VisibleTextOf(Tokenize(text), 0, std::string::npos);
                // An option without a value attribute posts its caption.
                option.value = inner.Attribute("value").value_or(option.text);
                // Only the first option marked selected counts. With none marked, the first option
                // is chosen; a select with no options still reports 0.
                if (!marked && inner.Attribute("selected")) marked = field.options.size();
                field.options.push_back(std::move(option));
            }
            field.selected = marked.value_or(0);
        }
        page.fields.push_back(std::move(field));
    }

    // Each control the engine drew finds its elements in the page's order: its k-th field of a
    // name, or for the kinds without a field name (labels, frames, grids, web browsers) its
    // k-th SPAN of the style the renderer gave it.
    std::map<std::string, std::size_t> nextOfName;  // "what|name" -> occurrences taken
    // Each key "what|expected" counts how many matches are already taken, so repeated names are
    // handed out in page order. For example, two option buttons of one group share the name
    // base+".option". The first control gets the first such field and the second control gets the
    // second. A third call finds no third match and gets nullopt.
    const auto findField = [&](std::string_view what, const std::string& expected,
                               auto matches) -> std::optional<std::size_t> {
        std::size_t& taken = nextOfName[std::string(what) + "|" + expected];
        std::size_t seen = 0;
        for (std::size_t f = 0; f < page.fields.size(); ++f) {
            if (!matches(page.fields[f], expected)) continue;
            if (seen++ == taken) {
                ++taken;
                return f;
            }
        }
        return std::nullopt;
    };
    const auto byName = [](const PageField& field, const std::string& expected) {
        return field.name == expected;
    };
    const auto byId = [](const PageField& field, const std::string& expected) {
        return field.tag == "a" && field.id == expected;
    };
    const auto bySource = [](const PageField& field, const std::string& expected) {
        return field.tag == "iframe" && field.source == expected;
    };
    std::map<std::string, std::vector<std::size_t>> spansByStyle;
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        if (tokens[t].Is("span"))
            spansByStyle[tokens[t].Attribute("style").value_or("")].push_back(t);
    }
    const auto findSpan = [&](const std::string& style) -> std::optional<std::size_t> {
        // This shares the counter map with findField. The "span|" prefix keeps its keys apart from
        // the "field|", "link|" and "frame|" keys.
        std::size_t& taken = nextOfName["span|" + style];
        const auto spans = spansByStyle.find(style);
        if (spans == spansByStyle.end() || taken >= spans->second.size()) return std::nullopt;
        return spans->second[taken++];
    };
    const auto enclosingSpan = [&](std::size_t token) -> std::optional<std::size_t> {
        // The backward scan returns the nearest span that opens before the token and closes after
        // it, which is the innermost SPAN holding it.
        for (std::size_t t = token; t-- > 0;) {
            if (tokens[t].Is("span") && page.SpanEnd(t) > token) return t;
        }
        return std::nullopt;
    };

    for (const PlacedControl& control : placed) {
        PageControl shown;
        shown.placed = control;
        // Field names carry the form's name, the control's type name and its own name. A page read
        // without the engine's form has an empty formName, so names there start with ".".
        const std::string base = page.formName + "." + control.typeName + "." + control.name;
        // For a control with an index, the name gains a suffix. For example, index "2" turns
        // "F.CommandButton.Go.click" into "F.CommandButton.Go.click.2".
        const std::string click =
            base + ".click" + (control.index.empty() ? "" : "." + control.index);
        switch (control.kind) {
            case KindTag::kTextBox:
                shown.field = findField("field", base + ".text", byName);
                break;
            case KindTag::kComboBox:
                shown.field = findField("field", base + ".text", byName);
                shown.findField = findField("field", base + ".dropdown", byName);
                shown.listField = findField("field", base + ".combotext", byName);
                break;
            case KindTag::kCommandButton:
                shown.field = findField("field", click, byName);
                break;
            case KindTag::kOptionButton:
                shown.field = findField("field", base + ".option", byName);
                break;
            case KindTag::kMenu:
                shown.field = findField("link", click, byId);
                break;
            case KindTag::kImage:
                shown.field = findField("field", click, byName);
                break;
            case KindTag::kProgressBar:
                // A progress bar shows as an iframe whose src is "PB" followed by the control's
                // name and ".html", matched exactly.
                shown.field = findField("frame", "PB" + control.name + ".html", bySource);
                break;
            case KindTag::kLabel:
            case KindTag::kFrame:
            case KindTag::kGrid:
            case KindTag::kWebBrowser:
                shown.span = findSpan(control.spanStyle);
                break;
            case KindTag::kCheckBox:
            case KindTag::kListBox:
            case KindTag::kTimer:
            case KindTag::kNone:
                break;
        }
        // A control found through a field, link or iframe takes the SPAN around that element.
        // Controls found by span style keep the span they were given.
        if (!shown.span && shown.field) shown.span = enclosingSpan(page.fields[*shown.field].token);
        page.controls.push_back(std::move(shown));
    }
    return page;
}

}  // namespace formlet::testing
