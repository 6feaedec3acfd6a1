/*
 * Holds the built-in extension-to-content-type rows and copies them into the engine state. Lookups
 * scan those rows in order for the first whose upper-cased extension list contains the wanted
 * extension.
 */
#include "engine/http/mime_table.h"

#include <array>

#include "engine/base/text.h"
#include "engine/interaction/posted_fields.h"

namespace formlet {

namespace {

// Order matters: lookups take the first row that matches, so an extension listed twice would get
// the earlier row's type.
constexpr std::array<std::string_view, 27> kMimeRows = {
    "rtf|doc,application/msword,Microsoft Word document",
    "bin,application/octet-stream,Unrecognized or binary data",
    "pdf,application/pdf,Acrobat (.pdf) file",
    "ps,application/postscript,PostScript file",
    "ln,application/vnd.lotus-notes,Lotus Notes file",
    "xls,application/vnd.ms-excel,Excel spreadsheet",
    "pp,application/vnd.ms-powerpoint,Powerpoint presentation",
    "gzip|gz,application/x-gzip,Gzip archive",
    "jar,application/x-java-archive,JAR file",
    "xser,application/x-java-serialized-object,Serialized Java object",
    "class,application/x-java-vm,Java bytecode (.class) file",
    "zip,application/zip,Zip archive",
    "au|snd,audio/basic,Sound file in .au or .snd format",
    "aiff,audio/x-aiff,AIFF sound file",
    "wav,audio/x-wav,Microsoft Windows sound file",
    "midi,audio/midi,MIDI sound file",
    "css,text/css,HTML cascading style sheet",
    "htm|html,text/html,HTML document",
    "txt,text/plain,Plain text",
    "gif,image/gif,GIF image",
    "jpeg,image/jpeg,JPEG image",
    "png,image/png,PNG image",
    "tiff,image/tiff,TIFF image",
    "xbmp,image/x-xbitmap,X Window bitmap image",
    "bmp,image/bmp,BMP image",
    "mpeg,video/mpeg, MPEG video clip",
    "quicktime,video/quicktime,QuickTime video clip",
};

}  // namespace

void BuildMimeTable(EngineState& state) {
    // Replaces whatever the table held, so calling it again still leaves the same 27 rows.
    state.MimeTable.assign(kMimeRows.begin(), kMimeRows.end());
}

std::string MimeTypeFor(const EngineState& state, std::string_view extension) {
    // Trimmed and upper-cased once, so " Html " and "HTML" both look for "HTML" in the upper-cased
    // "HTM|HTML" list.
    const std::string wanted = UpperCase(TrimSpaces(extension));
    for (const std::string& row : state.MimeTable) {
        if (row.empty()) break;  // the table ends at its first empty row
        const auto pieces = SplitView(row, ",");
        // A row without a comma has no type to give and is passed over.
        if (pieces.size() < 2) continue;
        // Only the second piece is returned; the description, the third piece, is never used.
        if (IndexInList(UpperCase(pieces[0]), wanted, "|") != -1) return std::string(pieces[1]);
    }
    return "text/html";
}

}  // namespace formlet
