/*
 * Clears the control table that the capture fills and the renderer reads, adds rows by handing
 * each reading to its kind's face, and turns host colour values into "#RRGGBB" text. Clearing
 * walks only rows that can hold data, so RowsTouched and the count in CtlDesc[0] must cover every
 * row written since the last clear.
 */
#include "engine/render/control_table.h"

#include <algorithm>

#include "engine/base/number_text.h"
#include "engine/render/kinds/kind_face.h"
#include "formlet/color.h"

namespace formlet {

void ClearControlTable(ControlTable& table) {
    // Rows beyond all three bounds hold nothing: clearing them would only cost a walk over
    // most of the table for every page.
    const double counted = LeadingNumber(table.CtlDesc[0]);
    // Worked case: RowsTouched 3, ControlCount 5 and CtlDesc[0] "12" give last 12, so rows 0 to 12
    // are emptied; a negative result clamps to 0 and only row 0 is emptied.
    int last = std::max<int>(table.RowsTouched, table.ControlCount);
    // The count is capped at 200 while still a double, so a huge count in CtlDesc[0] cannot
    // overflow the conversion to int.
    if (counted > last) last = static_cast<int>(std::min<double>(counted, kControlTableRows));
    last = std::clamp(last, 0, kControlTableRows);

    table.ControlCount = 0;
    table.RowsTouched = 0;
    table.MenuCount = 0;
    table.FrameLeft = 0;
    table.FrameTop = 0;
    table.BandUsed.fill(false);
    for (std::size_t row = 0; row <= static_cast<std::size_t>(last); ++row) {
        table.CtlDesc[row].clear();
        table.CtlKind[row] = KindTag::kNone;
        table.CtlContent[row] = Value();
        table.CtlTabIndex[row] = Value();
        table.CtlLeft[row] = 0;
        table.CtlTop[row] = 0;
        table.CtlWidth[row] = 0;
        table.CtlHeight[row] = 0;
        table.CtlBackColor[row].clear();
        table.CtlFontSize[row] = Value();
        table.CtlAppearance[row] = Value();
        table.CtlMaxLength[row] = Value();
        table.CtlListItems[row].clear();
        table.CtlArrayIndex[row].clear();
    }
}

void AppendControlRow(ControlTable& table, const ControlReading& reading) {
    // Copies the reading so that the overload taking an rvalue does the work.
    AppendControlRow(table, ControlReading(reading));
}

void AppendControlRow(ControlTable& table, ControlReading&& reading) {
    // A kind with no face gets no row, and nothing is thrown.
    if (const KindFace* face = FaceOf(reading.kind)) face->appendRow(table, reading);
}

void WriteColorHtml(std::string& html, std::uint32_t color) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    // A colour that TranslateColor rejects gives rgb 0, so the text is "#000000".
    const std::uint32_t rgb = TranslateColor(color).value_or(0);
    // The low byte is written first: rgb 255 gives "#FF0000".
    const std::uint32_t parts[3] = {rgb % 256, rgb / 256 % 256, rgb / 65536 % 256};
    char text[7] = {'#'};
    for (int i = 0; i < 3; ++i) {
        text[1 + 2 * i] = kHexDigits[parts[i] / 16];
        text[2 + 2 * i] = kHexDigits[parts[i] % 16];
    }
    // The buffer has seven characters and no terminator; all seven are copied.
    html.assign(text, sizeof text);
}

std::string ColorToHtml(std::uint32_t color) {
    std::string html;
    WriteColorHtml(html, color);
    return html;
}

}  // namespace formlet
