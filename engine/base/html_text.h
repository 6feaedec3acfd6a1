#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace formlet {

// A caption written as HTML (single-byte text, as pages are) as plain text to draw, in UTF-8:
// tags are taken out, a line break tag ("<br>") becomes a new line, every character reference
// (named, decimal "&#169;", hexadecimal "&#xA9;") becomes its character, a run of blanks and
// line ends (CR LF as pages send them) is one space as a page shows it, none at the start of a
// line, and bytes above 127 are read as Latin-1. A reference the table does not
// know, or one that is not closed by ";", stays as it is written.
std::string HtmlCaptionText(std::string_view html);

// A document as an embedded view shows it: every picture address ("src") that is relative made
// a path under `directory`, as a page's browser resolves it against the page's own address, and
// every link address ("href") that leaves the document given `linkPrefix` in front, so the view
// hands it back to be followed. Names of attributes ignore case; values may be quoted with " or
// ' or not at all. Addresses with a scheme ("http:") keep theirs and links within the document
// ("#part") stay as they are.
std::string DocumentForView(std::string_view html, std::string_view directory,
                            std::string_view linkPrefix);

// The code point a character reference stands for, given its text between "&" and ";": a
// named one of HTML 4 ("eacute"), a decimal ("#169") or a hexadecimal one ("#xA9"); nothing
// when it is none of those.
std::optional<unsigned> ReferencedCodePoint(std::string_view name);

// One code point as UTF-8; one outside Unicode, a surrogate or 0 gives U+FFFD.
std::string Utf8Of(unsigned codePoint);

}  // namespace formlet
