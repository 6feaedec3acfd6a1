#include "engine/render/page_assembly.h"

#include <cstdint>
#include <cstring>

#include "engine/base/number_text.h"
#include "engine/base/text.h"
#include "engine/base/text_appender.h"
#include "engine/os/files.h"
#include "engine/render/capture_controls.h"
#include "engine/render/control_renderer.h"
#include "engine/render/html_escape.h"
#include "formlet/error.h"

namespace formlet {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// Puts the focus on the control whose tab index is 1 when the page loads. "documentname"
// is part of the fixed text.
constexpr std::string_view kFocusScript =
    "<script language='vbscript'>\r\n"
    "Dim cliss\r\n"
    "Set cliss = Document.Forms(documentname)\r\n"
    "For Each element1 In cliss\r\n"
    "if trim(element1.tabindex) = '1' then element1.focus()\r\n"
    "next\r\n"
    "</script>";

// The page frame around the rows, without the includes.
constexpr std::size_t kFrameSize = 1024;

void AppendAbsoluteSpan(TextAppender& out, double top, double left, double width,
                        std::string_view content) {
    out.Append("<SPAN STYLE='position:absolute;top:");
    AppendNumberText(out, top);
    out.Append("px;left:");
    AppendNumberText(out, left);
    out.Append("px;width:");
    AppendNumberText(out, width);
    out.Append("px'>");
    out.Append(content);
    out.Append("</SPAN>");
    out.Append(kCrLf);
}

// Writes `text` and CR LF without copying the text: the line end is added to the caller's
// string for the write and taken off again.
void WriteWithLineEnd(const std::string& path, std::string& text, unsigned mode) {
    text += kCrLf;
    try {
        OverwriteFileInPlace(path, text, mode);
    } catch (...) {
        text.resize(text.size() - kCrLf.size());
        throw;
    }
    text.resize(text.size() - kCrLf.size());
}

// Turns every apostrophe into a double quote, 16 bytes at a time: a vector compare marks the
// apostrophes, and the marks flip them to the quote, whose code differs from the apostrophe's
// in the bits of 0x05.
void ApostrophesToQuotes(std::string& text) {
    typedef unsigned char Bytes __attribute__((vector_size(16)));
    constexpr unsigned char a = '\'';
    constexpr unsigned char f = '\'' ^ '"';
    const Bytes kApostrophes = {a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a};
    const Bytes kFlip = {f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f};
    char* bytes = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    for (; i + sizeof(Bytes) <= size; i += sizeof(Bytes)) {
        Bytes block;
        std::memcpy(&block, bytes + i, sizeof block);
        block ^= static_cast<Bytes>(block == kApostrophes) & kFlip;
        std::memcpy(bytes + i, &block, sizeof block);
    }
    for (; i < size; ++i) {
        if (bytes[i] == '\'') bytes[i] = '"';
    }
}

// The lines of a text file's bytes, each followed by CR LF.
std::string TextFileLines(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 16 + 2);
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const std::size_t cr = rest.find('\r');
        if (cr == std::string_view::npos) {
            text += rest;  // the last line, without a line end of its own
            text += kCrLf;
            break;
        }
        text += rest.substr(0, cr);
        text += kCrLf;
        rest.remove_prefix(cr + 1);
        if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
    }
    return text;
}

}  // namespace

std::string AbsoluteSpan(double top, double left, double width, std::string_view content) {
    std::string span;
    TextAppender out(span);
    AppendAbsoluteSpan(out, top, left, width, content);
    out.Finish();
    return span;
}

std::optional<std::string> ReadTextFile(const std::string& path) {
    std::optional<std::string> bytes;
    try {
        bytes = ReadWholeFile(path);
    } catch (const Error&) {
        return std::nullopt;  // opened but unreadable: treated like a file that is not there
    }
    if (!bytes) return std::nullopt;
    return TextFileLines(*bytes);
}

std::string IncludeText(const std::optional<std::string>& bytes) {
    return bytes ? TrimmedCopy(TextFileLines(*bytes)) : std::string();
}

void WritePageFile(const std::string& path, std::string_view text, unsigned mode) {
    std::string bytes;
    bytes.reserve(text.size() + kCrLf.size());
    bytes += text;
    WriteWithLineEnd(path, bytes, mode);
}

const std::string& GeneratePage(PageWorkspace& workspace, const Settings& settings,
                                const Form* currentForm, const std::string& pagePath) {
    if (currentForm == nullptr) throw Error("there is no current form to build a page from");
    const std::string& header =
        workspace.header.Text(PageDirectoryFile(settings, settings.htmlHeader));
    const std::string& footer =
        workspace.footer.Text(PageDirectoryFile(settings, settings.htmlFooter));
    const std::string formName = currentForm->Get("name").ToText();
    const BuiltPage::Sources sources{currentForm, EditCount(), formName, settings, header, footer};

    std::string& page = workspace.page.text();
    if (workspace.page.BuiltFrom(sources)) {
        for (const Control* image : workspace.page.images()) {
            SaveImagePicture(settings, *image, image->name());
        }
        WriteWithLineEnd(pagePath, page, PageFileMode(settings));
        return page;
    }
    workspace.page.Forget();  // until this build is complete

    ControlTable& table = workspace.table;
    CaptureReport captured = CaptureControls(table, settings, *currentForm);
    page.clear();
    TextAppender out(page, kFrameSize + header.size() + footer.size() + EstimatedRowsSize(table));
    out.Append("<HTML><HEAD>\r\n");
    if (!header.empty()) AppendAbsoluteSpan(out, 0, 0, 1000, header);
    out.Append(kCrLf);
    out.Append(
        "<META HTTP-EQUIV='Pragma' CONTENT='no-cache'>\r\n"
        "<META HTTP-EQUIV='Expires' CONTENT='-1'>\r\n"
        "</HEAD>\r\n"
        "<FORM Name='");
    out.Append(formName);
    out.Append(
        "' Method='POST'>\r\n"
        "<FORM> \r\n"
        "<BODY>\r\n"
        "<TABLE cellpadding=1 cellspacing=0  >\r\n"
        "\r\n");
    const bool gridRendered = AppendControlRows(out, table, settings, formName);
    out.Append("</TABLE>\r\n<input type='hidden' name='sid' value='");
    AppendHtmlEscaped(out, settings.SessionID);
    out.Append("'>\r\n\r\n</FORM></BODY>\r\n");
    out.Append(kFocusScript);
    out.Append(kCrLf);
    // A page with a grid has no footer.
    if (!footer.empty() && !gridRendered) AppendAbsoluteSpan(out, 800, 0, 1000, footer);
    out.Append(kCrLf);
    out.Append("</HTML>\r\n");
    out.Finish();

    // Attribute values are written with apostrophes; the browser receives double quotes.
    ApostrophesToQuotes(page);
    // Kept before the write, as the page is what the sources give even when the write fails.
    // Not kept when a host kind was read (it may change without an edit) or when something
    // edited a control while the page was built.
    if (captured.rowsFollowEdits && EditCount() == sources.editCount) {
        workspace.page.Keep(sources, std::move(captured.images));
    }
    WriteWithLineEnd(pagePath, page, PageFileMode(settings));
    return page;
}

}  // namespace formlet
