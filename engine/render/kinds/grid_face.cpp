#include "engine/render/grid_table.h"
#include "engine/render/kinds/field_reading.h"
#include "engine/render/kinds/kind_face.h"
#include "engine/render/row_html.h"
#include "engine/render/table_row.h"
#include "formlet/flex_grid.h"

namespace formlet {
namespace {

// A grid's cells are read whole when its table is made (finishReading).
void ReadOwnFields(const FlexGrid&, ControlReading&) {}

// The cells as an HTML table; a grid that does not answer ends the capture.
void MakeTable(const Control& grid, const Settings&, ControlReading& reading, CaptureReport&) {
    reading.gridHtml = GridTableHtml(grid);
}

void WriteOwnColumns(TableRow& row, ControlReading& reading) {
    row.Content(Value(std::move(reading.gridHtml)));
}

// The grid's table as the capture made it.
void Render(RowHtml& html) {
    html.SpanOpen();
    AppendValue(html.out(), html.Content());
    html.out().Append("</SPAN>\r\n");
}

}  // namespace

constinit const KindFace kGridFace{
    .tag = KindTag::kGrid,
    .type = "MSHFLEXGRID",
    .recorded = kRecordsPlace | kRecordsTabIndex,
    .readFields = ReadFieldsOf<FlexGrid, ReadOwnFields>,
    .readMoreByName = nullptr,
    .finishReading = MakeTable,
    .appendRow = AppendCornerCellRow<kGridFace, WriteOwnColumns>,
    .render = Render,
    .dropsFooter = true,
};

}  // namespace formlet
