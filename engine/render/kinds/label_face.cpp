/*
 * Gives the label kind its web face. A label of exactly the toolkit's type is read from its fields
 * with its caption, and its row is the shared corner-cell row with caption columns. Render draws
 * the caption in a DIV sized from the font.
 */
#include "engine/render/kinds/field_reading.h"
#include "engine/render/kinds/kind_face.h"
#include "engine/render/row_html.h"
#include "engine/render/table_row.h"
#include "formlet/controls.h"

namespace formlet {
namespace {

void ReadOwnFields(const Label& label, ControlReading& reading) {
    reading.caption = label.caption();
}

// The caption as it is (it may hold HTML), 4 pixels larger than the font's points.
void Render(RowHtml& html) {
    TextAppender& out = html.out();
    html.SpanOpen();
    out.Append("<DIV style='font-size:");
    // For example, an 8-point font gives font-size:12px.
    AppendNumber(out, html.FontSize().ToNumber() + 4);
    out.Append("px'>");
    AppendValue(out, html.Content());
    out.Append("</DIV></SPAN>");
}

}  // namespace

// widensCell: a cell whose first row is a label takes the label's width.
constinit const KindFace kLabelFace{
    .tag = KindTag::kLabel,
    .type = "LABEL",
    .recorded =
        kRecordsPlace | kRecordsTabIndex | kRecordsCaption | kRecordsFontSize | kRecordsAppearance,
    .readFields = ReadFieldsOf<Label, ReadOwnFields>,
    .readMoreByName = nullptr,
    .finishReading = nullptr,
    .appendRow = AppendCornerCellRow<kLabelFace, WriteCaptionColumns>,
    .render = Render,
    .widensCell = true,
};

}  // namespace formlet
