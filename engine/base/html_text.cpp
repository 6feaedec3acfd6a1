/*
 * Turns page HTML into what the engine shows. HtmlCaptionText strips tags and decodes character
 * references into UTF-8 plain text. DocumentForView rewrites src and href values so an embedded
 * view finds pictures under a directory and hands links back with a prefix. Both scan the bytes in
 * one pass with no tree; DocumentForView copies unchanged stretches and splices rewritten
 * addresses in. ReferencedCodePoint finds names by binary search in a sorted table, and Utf8Of
 * encodes the code point it gives.
 */
#include "engine/base/html_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>

#include "engine/base/text.h"

namespace formlet {

namespace {

// One table entry: a reference name as written between "&" and ";" and its code point.
struct NamedReference {
    std::string_view name;
    unsigned codePoint;
};

// The named references of HTML 4, sorted by name (case matters: "Eacute" is not "eacute").
constexpr NamedReference kNamedReferences[] = {
    {"AElig", 198},    {"Aacute", 193},  {"Acirc", 194},   {"Agrave", 192},  {"Alpha", 913},
    {"Aring", 197},    {"Atilde", 195},  {"Auml", 196},    {"Beta", 914},    {"Ccedil", 199},
    {"Chi", 935},      {"Dagger", 8225}, {"Delta", 916},   {"ETH", 208},     {"Eacute", 201},
    {"Ecirc", 202},    {"Egrave", 200},  {"Epsilon", 917}, {"Eta", 919},     {"Euml", 203},
    {"Gamma", 915},    {"Iacute", 205},  {"Icirc", 206},   {"Igrave", 204},  {"Iota", 921},
    {"Iuml", 207},     {"Kappa", 922},   {"Lambda", 923},  {"Mu", 924},      {"Ntilde", 209},
    {"Nu", 925},       {"OElig", 338},   {"Oacute", 211},  {"Ocirc", 212},   {"Ograve", 210},
    {"Omega", 937},    {"Omicron", 927}, {"Oslash", 216},  {"Otilde", 213},  {"Ouml", 214},
    {"Phi", 934},      {"Pi", 928},      {"Prime", 8243},  {"Psi", 936},     {"Rho", 929},
    {"Scaron", 352},   {"Sigma", 931},   {"THORN", 222},   {"Tau", 932},     {"Theta", 920},
    {"Uacute", 218},   {"Ucirc", 219},   {"Ugrave", 217},  {"Upsilon", 933}, {"Uuml", 220},
    {"Xi", 926},       {"Yacute", 221},  {"Yuml", 376},    {"Zeta", 918},    {"aacute", 225},
    {"acirc", 226},    {"acute", 180},   {"aelig", 230},   {"agrave", 224},  {"alefsym", 8501},
    {"alpha", 945},    {"amp", 38},      {"and", 8743},    {"ang", 8736},    {"apos", 39},
    {"aring", 229},    {"asymp", 8776},  {"atilde", 227},  {"auml", 228},    {"bdquo", 8222},
    {"beta", 946},     {"brvbar", 166},  {"bull", 8226},   {"cap", 8745},    {"ccedil", 231},
    {"cedil", 184},    {"cent", 162},    {"chi", 967},     {"circ", 710},    {"clubs", 9827},
    {"cong", 8773},    {"copy", 169},    {"crarr", 8629},  {"cup", 8746},    {"curren", 164},
    {"dArr", 8659},    {"dagger", 8224}, {"darr", 8595},   {"deg", 176},     {"delta", 948},
    {"diams", 9830},   {"divide", 247},  {"eacute", 233},  {"ecirc", 234},   {"egrave", 232},
    {"empty", 8709},   {"emsp", 8195},   {"ensp", 8194},   {"epsilon", 949}, {"equiv", 8801},
    {"eta", 951},      {"eth", 240},     {"euml", 235},    {"euro", 8364},   {"exist", 8707},
    {"fnof", 402},     {"forall", 8704}, {"frac12", 189},  {"frac14", 188},  {"frac34", 190},
    {"frasl", 8260},   {"gamma", 947},   {"ge", 8805},     {"gt", 62},       {"hArr", 8660},
    {"harr", 8596},    {"hearts", 9829}, {"hellip", 8230}, {"iacute", 237},  {"icirc", 238},
    {"iexcl", 161},    {"igrave", 236},  {"image", 8465},  {"infin", 8734},  {"int", 8747},
    {"iota", 953},     {"iquest", 191},  {"isin", 8712},   {"iuml", 239},    {"kappa", 954},
    {"lArr", 8656},    {"lambda", 955},  {"lang", 9001},   {"laquo", 171},   {"larr", 8592},
    {"lceil", 8968},   {"ldquo", 8220},  {"le", 8804},     {"lfloor", 8970}, {"lowast", 8727},
    {"loz", 9674},     {"lrm", 8206},    {"lsaquo", 8249}, {"lsquo", 8216},  {"lt", 60},
    {"macr", 175},     {"mdash", 8212},  {"micro", 181},   {"middot", 183},  {"minus", 8722},
    {"mu", 956},       {"nabla", 8711},  {"nbsp", 160},    {"ndash", 8211},  {"ne", 8800},
    {"ni", 8715},      {"not", 172},     {"notin", 8713},  {"nsub", 8836},   {"ntilde", 241},
    {"nu", 957},       {"oacute", 243},  {"ocirc", 244},   {"oelig", 339},   {"ograve", 242},
    {"oline", 8254},   {"omega", 969},   {"omicron", 959}, {"oplus", 8853},  {"or", 8744},
    {"ordf", 170},     {"ordm", 186},    {"oslash", 248},  {"otilde", 245},  {"otimes", 8855},
    {"ouml", 246},     {"para", 182},    {"part", 8706},   {"permil", 8240}, {"perp", 8869},
    {"phi", 966},      {"pi", 960},      {"piv", 982},     {"plusmn", 177},  {"pound", 163},
    {"prime", 8242},   {"prod", 8719},   {"prop", 8733},   {"psi", 968},     {"quot", 34},
    {"rArr", 8658},    {"radic", 8730},  {"rang", 9002},   {"raquo", 187},   {"rarr", 8594},
    {"rceil", 8969},   {"rdquo", 8221},  {"real", 8476},   {"reg", 174},     {"rfloor", 8971},
    {"rho", 961},      {"rlm", 8207},    {"rsaquo", 8250}, {"rsquo", 8217},  {"sbquo", 8218},
    {"scaron", 353},   {"sdot", 8901},   {"sect", 167},    {"shy", 173},     {"sigma", 963},
    {"sigmaf", 962},   {"sim", 8764},    {"spades", 9824}, {"sub", 8834},    {"sube", 8838},
    {"sum", 8721},     {"sup", 8835},    {"sup1", 185},    {"sup2", 178},    {"sup3", 179},
    {"supe", 8839},    {"szlig", 223},   {"tau", 964},     {"there4", 8756}, {"theta", 952},
    {"thetasym", 977}, {"thinsp", 8201}, {"thorn", 254},   {"tilde", 732},   {"times", 215},
    {"trade", 8482},   {"uArr", 8657},   {"uacute", 250},  {"uarr", 8593},   {"ucirc", 251},
    {"ugrave", 249},   {"uml", 168},     {"upsih", 978},   {"upsilon", 965}, {"uuml", 252},
    {"weierp", 8472},  {"xi", 958},      {"yacute", 253},  {"yen", 165},     {"yuml", 255},
    {"zeta", 950},     {"zwj", 8205},    {"zwnj", 8204},
};

// The longest reference text looked at: "&" and ";" around a name or number this long.
constexpr std::size_t kLongestReference = 10;

// Whether the address names its scheme ("http:", "data:"): a colon before any "/".
bool HasScheme(std::string_view address) {
    // With no "/" at all, find gives npos, so any colon counts: "mailto:x" has a scheme,
    // "images/a:b.gif" does not.
    const std::size_t colon = address.find(':');
    return colon != std::string_view::npos && colon < address.find('/');
}

// The address as the view is to be given it.
std::string ViewAddress(bool link, std::string_view address, std::string_view directory,
                        std::string_view linkPrefix) {
    // Links always get the prefix, even with a scheme, unless they point inside the document.
    // Pictures keep a scheme or an absolute path; anything else goes under `directory`, so
    // "pic.gif" under "/pages" becomes "/pages/pic.gif".
    if (link) {
        if (address.starts_with('#')) return std::string(address);
        return std::string(linkPrefix) + std::string(address);
    }
    if (HasScheme(address) || address.starts_with('/')) return std::string(address);
    return std::string(directory) + "/" + std::string(address);
}

// The attribute name ending just before `equals`, upper-cased; empty when none.
std::string AttributeBefore(std::string_view html, std::size_t equals) {
    // Walks back over blanks, then letters. The name must follow a blank or line end, so
    // "data-src=" gives empty (a "-" precedes "src") and is left alone.
    std::size_t end = equals;
    while (end > 0 && (html[end - 1] == ' ' || html[end - 1] == '\t')) --end;
    std::size_t start = end;
    while (start > 0 && std::isalpha(static_cast<unsigned char>(html[start - 1]))) --start;
    if (start == 0 ||
        (html[start - 1] != ' ' && html[start - 1] != '\t' && html[start - 1] != '\n')) {
        return {};
    }
    return UpperCase(html.substr(start, end - start));
}

}  // namespace

// Numeric references must be digits and nothing else: "#x" and "#12a" give nothing, as does a
// value too large for unsigned. Any other value is returned, leaving range checks to Utf8Of.
std::optional<unsigned> ReferencedCodePoint(std::string_view name) {
    if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        unsigned value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
            return std::nullopt;
        }
        return value;
    }
    // The lambda compares bytes, which is why the table's capitalised names sort before the
    // lower-case ones.
    const auto found = std::lower_bound(
        std::begin(kNamedReferences), std::end(kNamedReferences), name,
        [](const NamedReference& entry, std::string_view key) { return entry.name < key; });
    if (found == std::end(kNamedReferences) || found->name != name) return std::nullopt;
    return found->codePoint;
}

// Tracks tag state only by "<" and ">"; each "=" inside a tag whose attribute is SRC or HREF has
// its value replaced, and everything else is copied as it stands.
std::string DocumentForView(std::string_view html, std::string_view directory,
                            std::string_view linkPrefix) {
    std::string out;
    std::size_t copied = 0;
    bool inTag = false;
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (html[i] == '<') inTag = true;
        if (html[i] == '>') inTag = false;
        if (!inTag || html[i] != '=') continue;
        const std::string name = AttributeBefore(html, i);
        if (name != "SRC" && name != "HREF") continue;
        std::size_t start = i + 1;
        while (start < html.size() && html[start] == ' ') ++start;
        // An "=" with nothing after it ends the scan; the rest is copied below.
        if (start >= html.size()) break;
        const char quote = html[start] == '"' || html[start] == '\'' ? html[start] : '\0';
        if (quote != '\0') ++start;
        std::size_t end = start;
        // A quoted value runs to the matching quote, an unquoted one to a blank or ">"; an
        // unclosed quote runs to the end.
        while (end < html.size() &&
               (quote != '\0' ? html[end] != quote
                              : html[end] != ' ' && html[end] != '>' && html[end] != '\t')) {
            ++end;
        }
        out.append(html.substr(copied, start - copied));
        out += ViewAddress(name == "HREF", html.substr(start, end - start), directory, linkPrefix);
        copied = end;
        // The loop's increment then lands on the closing quote or terminator, so a ">" there still
        // ends the tag. For `<img src="a.gif">` under "d", out gets `<img src="` then "d/a.gif",
        // and the closing quote is copied later.
        i = end > 0 ? end - 1 : end;
    }
    out.append(html.substr(copied));
    return out;
}

// Example: 233 gives 0xC0|(233>>6) = 0xC3, then 0x80|(233&0x3F) = 0xA9.
std::string Utf8Of(unsigned codePoint) {
    if (codePoint == 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        codePoint = 0xFFFD;
    }
    std::string text;
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (codePoint >> 18));
        text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return text;
}

std::string HtmlCaptionText(std::string_view html) {
    std::string text;
    for (std::size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (c == '<') {
            // An unclosed "<" drops the rest of the text.
            const std::size_t end = html.find('>', i);
            if (end == std::string_view::npos) break;
            // Matched by prefix, so "<br>", "<BR/>" and "<br clear=all>" all give a new line.
            if (UpperCase(html.substr(i, end - i)).starts_with("<BR")) text += '\n';
            i = end;
            continue;
        }
        if (c == '&') {
            // The ";" is looked for only in the 12 bytes from "&", so the name has at most 10
            // characters. "&amp;" finds it 4 bytes on and gives 38; otherwise "&" falls through
            // and is kept as written.
            const std::size_t end = html.substr(0, i + kLongestReference + 2).find(';', i);
            const auto codePoint = end == std::string_view::npos
                                       ? std::nullopt
                                       : ReferencedCodePoint(html.substr(i + 1, end - i - 1));
            if (codePoint) {
                text += Utf8Of(*codePoint);
                i = end;
                continue;
            }
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // As a page shows it: a run of blanks and line ends is one space, none at the start
            // of a line.
            if (!text.empty() && text.back() != ' ' && text.back() != '\n') text += ' ';
            continue;
        }
        // Each other byte is taken as its Latin-1 code point; a 0 byte becomes U+FFFD through
        // Utf8Of.
        text += Utf8Of(static_cast<unsigned char>(c));
    }
    return text;
}

}  // namespace formlet
