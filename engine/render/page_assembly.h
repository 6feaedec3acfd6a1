#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/os/files.h"
#include "engine/os/remembered_file.h"
#include "engine/render/built_page.h"
#include "engine/render/control_table.h"
#include "engine/state/settings.h"
#include "formlet/form.h"

namespace formlet {

// The text an include file adds to a page: its lines (see ReadTextFile) with the blanks around
// them removed; empty when the file cannot be read.
std::string IncludeText(const std::optional<std::string>& bytes);

// What page builds keep from one to the next: the control table, emptied and filled again by
// every build that captures; the header and footer include texts, which are read again whenever
// their files may have changed (see RememberedFile), so a build sees every change to them; and
// the page built last, written again as it is while nothing it was built from has changed.
struct PageWorkspace {
    ControlTable table;
    RememberedFile header{IncludeText};
    RememberedFile footer{IncludeText};
    BuiltPage page;
};

// Builds the page for the current form and writes it to `pagePath`: captures the form into
// the workspace's table, reads the header and footer includes of the page directory, renders the
// control rows into the page frame (head, one posting form, the layout table, the hidden session
// field, the focus script) and, as the last step, turns every apostrophe of the page into a
// double quote. Returns the page text, kept in the workspace until the next build; the file
// holds it followed by CR LF. Throws Error when there is no current form, and passes on every
// failure of the capture, of reading the form's name and of writing the file; the page file is
// then left as it was.
//
// When nothing the page is built from has changed since the workspace's last build (no edit to
// any form or control, the same form, form name, session identifier, address and include
// texts) and every control of the form is of the toolkit's own kinds, the page built last is
// the page the form gives: it is written again, and the image pictures saved again, without a
// capture and a render.
const std::string& GeneratePage(PageWorkspace& workspace, const Settings& settings,
                                const Form* currentForm, const std::string& pagePath);

// A text file's lines, each followed by CR LF. A line ends at a carriage return, or at a
// carriage return and line feed together; a lone line feed stays part of its line. The last
// line gets CR LF even when the file does not end with a line end; an empty file gives the
// empty text. nullopt (the empty value) when the file cannot be opened or read, or is not a
// regular file.
std::optional<std::string> ReadTextFile(const std::string& path);

// Leaves the file holding exactly the text followed by CR LF, creating it when missing.
// Rewrites the file in place and cuts it to length rather than truncating it first, which
// on ext4 would make closing the file start writing it to disk. Like every file written into
// the page directory, it is never written through a symbolic link, nor into a file that has
// other hard links, which is replaced instead (see OverwriteFileInPlace).
void WritePageFile(const std::string& path, std::string_view text,
                   unsigned mode = kOwnerOnlyFileMode);

// "<SPAN STYLE='position:absolute;top:Tpx;left:Lpx;width:Wpx'>" + content + "</SPAN>" + CR LF.
std::string AbsoluteSpan(double top, double left, double width, std::string_view content);

}  // namespace formlet
