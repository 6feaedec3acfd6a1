/*
 * Gives the command button kind its web face. A button of exactly the toolkit's type is read from
 * its fields plus its caption. Its row is the shared corner-cell row with caption columns. Render
 * writes it as a submit input inside a span, sized to the control's width in pixels.
 */
#include "engine/render/kinds/field_reading.h"
#include "engine/render/kinds/kind_face.h"
#include "engine/render/row_html.h"
#include "engine/render/table_row.h"
#include "formlet/controls.h"

namespace formlet {
namespace {

// How a flat button (appearance 0, or none recorded) is drawn: like a link.
constexpr std::string_view kFlatButtonStyle =
    "border:0px solid #fff;border-bottom:1px solid blue;background:transparent;color:blue;"
    "cursor:pointer;";

void ReadOwnFields(const CommandButton& button, ControlReading& reading) {
    reading.caption = button.caption();
}

// A submit field named after the click, its caption as the value.
void Render(RowHtml& html) {
    TextAppender& out = html.out();
    html.SpanOpen();
    out.Append("<INPUT type='SUBMIT' style='width=");
    AppendNumber(out, html.widthPx());
    out.Append("px;");
    const Value& appearance = html.Appearance();
    // An appearance that is empty or reads as 0 gets the link-like flat style; any other number
    // keeps the browser's own button look.
    if (appearance.IsEmpty() || appearance.ToNumber() == 0) out.Append(kFlatButtonStyle);
    out.Append("' TABINDEX='");
    AppendValue(out, html.TabIndex());
    out.Append("' name='");
    html.ClickFieldNameAndId();
    out.Append("' value = '");
    // Escaped because the caption sits inside a quoted attribute; the page later turns every
    // apostrophe into a double quote.
    AppendEscapedValue(out, html.Content());
    out.Append("'>");
    out.Append("</SPAN>");
}

}  // namespace

// The row records font size and appearance, but Render reads only the appearance.
constinit const KindFace kCommandButtonFace{
    .tag = KindTag::kCommandButton,
    .type = "COMMANDBUTTON",
    .recorded =
        kRecordsPlace | kRecordsTabIndex | kRecordsCaption | kRecordsFontSize | kRecordsAppearance,
    .readFields = ReadFieldsOf<CommandButton, ReadOwnFields>,
    .readMoreByName = nullptr,
    .finishReading = nullptr,
    .appendRow = AppendCornerCellRow<kCommandButtonFace, WriteCaptionColumns>,
    .render = Render,
};

}  // namespace formlet
