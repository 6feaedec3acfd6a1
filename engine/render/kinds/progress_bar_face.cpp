/*
 * Gives the progress bar kind its web face. Max is the one property the bar adds, and it becomes
 * the row's content. Render points an inline frame at a page named PB, then the descriptor's third
 * field, then .html.
 */
#include "engine/render/kinds/field_reading.h"
#include "engine/render/kinds/kind_face.h"
#include "engine/render/row_html.h"
#include "engine/render/table_row.h"
#include "formlet/progress_bar.h"

namespace formlet {
namespace {

void ReadOwnFields(const ProgressBar& bar, ControlReading& reading) { reading.max = bar.max(); }

// Two empty descriptor fields; Max as the content.
void WriteOwnColumns(TableRow& row, ControlReading& reading) {
    row.Descriptor().Append("||");
    row.Content(Value(reading.max));
}

// A frame holding the bar's progress page.
void Render(RowHtml& html) {
    TextAppender& out = html.out();
    html.SpanOpen();
    out.Append("<IFRAME NAME='Frame1' FrameBorder=0 SRC='PB");
    // For example, a third field of Bar1 gives SRC='PBBar1.html'.
    out.Append(html.Field(3));
    out.Append(".html'></IFRAME></SPAN>\r\n");
}

}  // namespace

// readMoreByName is nullptr, so a bar read by name gets nothing beyond what the shared read gives.
constinit const KindFace kProgressBarFace{
    .tag = KindTag::kProgressBar,
    .type = "PROGRESSBAR",
    .recorded = kRecordsPlace | kRecordsTabIndex | kRecordsMax,
    .readFields = ReadFieldsOf<ProgressBar, ReadOwnFields>,
    .readMoreByName = nullptr,
    .finishReading = nullptr,
    .appendRow = AppendCornerCellRow<kProgressBarFace, WriteOwnColumns>,
    .render = Render,
};

}  // namespace formlet
