#include "engine/render/kinds/field_reading.h"
#include "engine/render/kinds/kind_face.h"
#include "engine/render/row_html.h"
#include "engine/render/table_row.h"
#include "formlet/controls.h"

namespace formlet {
namespace {

void ReadOwnFields(const Menu& menu, ControlReading& reading) { reading.caption = menu.caption(); }

// Menus have no position of their own: they are stacked in band 1, one column each, and sized
// by their caption. An item with a tag is not shown and gets no row.
void AppendRow(ControlTable& table, ControlReading& reading) {
    if (!reading.tag.empty()) return;
    table.MenuCount += 1;
    TableRow row(table, reading, kMenuFace);
    row.StartDescriptor(table.MenuCount, 1);
    const std::size_t r = row.index();
    table.CtlLeft[r] = 100;
    table.CtlTop[r] = 500 + 250 * table.MenuCount;
    table.CtlWidth[r] = WholeTwips(220.0 * static_cast<double>(reading.caption.size()), reading);
    table.CtlHeight[r] = 175;
    row.Content(Value(std::move(reading.caption)));
    row.MarkBand(1);
    row.Finish();
}

// A link that raises the click, in a table row of its own.
void Render(RowHtml& html) {
    TextAppender& out = html.out();
    out.Append("</TD><TR><TD>");
    html.SpanOpen();
    out.Append("<A id='");
    html.ClickFieldName();
    out.Append("' name='");
    html.ClickFieldName();
    out.Append("' href='");
    html.ClickLink("?MENU=");
    out.Append("'>");
    AppendValue(out, html.Content());
    out.Append("</A></SPAN></TD></TR><TD>");
}

}  // namespace

constinit const KindFace kMenuFace{
    .tag = KindTag::kMenu,
    .type = "MENU",
    .recorded = kRecordsCaption,
    .readFields = ReadFieldsOf<Menu, ReadOwnFields>,
    .readMoreByName = nullptr,
    .finishReading = nullptr,
    .appendRow = AppendRow,
    .render = Render,
};

}  // namespace formlet
