#include "engine/render/kinds/field_reading.h"
#include "engine/render/kinds/kind_face.h"
#include "engine/render/row_html.h"
#include "engine/render/table_row.h"
#include "formlet/controls.h"

namespace formlet {
namespace {

void ReadOwnFields(const TextBox& box, ControlReading& reading) {
    reading.text = box.text();
    reading.maxLength = static_cast<std::int32_t>(box.maxLength());
}

// The box's size in characters and lines, unrounded, as descriptor fields; the text as the
// content; the limit, 50 where none is set.
void WriteOwnColumns(TableRow& row, ControlReading& reading) {
    row.Descriptor().Append('|');
    AppendNumberText(row.Descriptor(), reading.width / 110);
    row.Descriptor().Append('|');
    AppendNumberText(row.Descriptor(), reading.height / 480);
    row.Content(Value(std::move(reading.text)));
    row.table().CtlMaxLength[row.index()] =
        Value(reading.maxLength == 0 ? 50.0 : reading.maxLength);
}

// A text field, or a text area for a box of more than one line.
void Render(RowHtml& html) {
    TextAppender& out = html.out();
    // Characters across and lines down, from the descriptor.
    const double size = WholePartOf(html.Field(4));
    const double lines = WholePartOf(html.Field(5));
    html.SpanOpen();
    if (lines <= 1) {
        out.Append("<INPUT maxlength = '");
        AppendValue(out, html.MaxLength());
        out.Append("' size='");
        AppendNumber(out, size);
        out.Append("' TABINDEX='");
        AppendValue(out, html.TabIndex());
        out.Append("' name='");
        html.FieldNameAndId(".text");
        out.Append("' value='");
        AppendEscapedValue(out, html.Content());
        out.Append("'>");
    } else {
        out.Append("<TEXTAREA ROWS='");
        AppendNumber(out, lines);
        out.Append("' COLS='");
        AppendNumber(out, size);
        out.Append("' maxlength = '");
        AppendValue(out, html.MaxLength());
        out.Append("' TABINDEX='");
        AppendValue(out, html.TabIndex());
        out.Append("' name='");
        html.FieldNameAndId(".text");
        out.Append("'>");
        AppendEscapedValue(out, html.Content());
        out.Append("</TEXTAREA>");
    }
    out.Append("</SPAN>\r\n");
}

}  // namespace

constinit const KindFace kTextBoxFace{
    .tag = KindTag::kTextBox,
    .type = "TEXTBOX",
    .recorded =
        kRecordsPlace | kRecordsTabIndex | kRecordsText | kRecordsMaxLength | kRecordsFontSize,
    .readFields = ReadFieldsOf<TextBox, ReadOwnFields>,
    .readMoreByName = nullptr,
    .finishReading = nullptr,
    .appendRow = AppendCornerCellRow<kTextBoxFace, WriteOwnColumns>,
    .render = Render,
    .widensCell = true,
};

}  // namespace formlet
