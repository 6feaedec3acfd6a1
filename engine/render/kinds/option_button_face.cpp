#include "engine/render/kinds/field_reading.h"
#include "engine/render/kinds/kind_face.h"
#include "engine/render/row_html.h"
#include "engine/render/table_row.h"
#include "formlet/error.h"
#include "formlet/option_button.h"

namespace formlet {
namespace {

void ReadOwnFields(const OptionButton& option, ControlReading& reading) {
    reading.caption = option.caption();
    reading.value = Value(option.value());
}

// Whether the button is selected as a descriptor field between two empty ones ("|True|"); the
// caption as the content.
void WriteOwnColumns(TableRow& row, ControlReading& reading) {
    bool selected = false;
    try {
        selected = reading.value.ToBool();
    } catch (const HostError&) {
        // A value that is no truth value (the unread default) counts as not selected.
    }
    row.Descriptor().Append(selected ? "|True|" : "|False|");
    row.Content(Value(std::move(reading.caption)));
}

// A radio field whose value, and the text beside it, is the caption.
void Render(RowHtml& html) {
    TextAppender& out = html.out();
    html.SpanOpen();
    out.Append("<input type='radio' ");
    if (EqualsIgnoreCase(html.Field(4), "TRUE")) out.Append("CHECKED");
    out.Append(" name='");
    html.FieldNameAndId(".option");
    out.Append("' value='");
    AppendEscapedValue(out, html.Content());
    out.Append("'>");
    AppendValue(out, html.Content());
    out.Append("</SPAN>");
}

}  // namespace

constinit const KindFace kOptionButtonFace{
    .tag = KindTag::kOptionButton,
    .type = "OPTIONBUTTON",
    .recorded = kRecordsPlace | kRecordsCaption | kRecordsValue,
    .readFields = ReadFieldsOf<OptionButton, ReadOwnFields>,
    .readMoreByName = nullptr,
    .finishReading = nullptr,
    .appendRow = AppendCornerCellRow<kOptionButtonFace, WriteOwnColumns>,
    .render = Render,
};

}  // namespace formlet
