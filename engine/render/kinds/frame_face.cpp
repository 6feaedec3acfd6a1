#include <cmath>

#include "engine/render/kinds/field_reading.h"
#include "engine/render/kinds/kind_face.h"
#include "engine/render/row_html.h"
#include "engine/render/table_row.h"
#include "formlet/controls.h"

namespace formlet {
namespace {

void ReadOwnFields(const Frame& frame, ControlReading& reading) {
    reading.caption = frame.caption();
}

// A frame's cell lies one column left of and one band above its corner, so it comes before
// the controls inside it; its box reaches down to the band below its bottom. The controls
// inside it that only carry a tag lie relative to its corner.
void AppendRow(ControlTable& table, ControlReading& reading) {
    const Placement at = PlaceInForm(table, reading);
    table.FrameLeft = WholeTwips(at.cornerLeft, reading);
    table.FrameTop = WholeTwips(at.cornerTop, reading);
    TableRow row(table, reading, kFrameFace);
    const double frameCol = std::floor(at.cornerLeft / 100) - 1;
    const double frameBand = std::floor(at.cornerTop / 100) - 1;
    const double bottomBand = std::floor((at.cornerTop + reading.height) / 100) + 1;
    row.StartDescriptor(frameCol, frameBand);
    row.Descriptor().Append('|');
    row.Descriptor().Append(reading.backColorText);
    row.Content(Value(std::move(reading.caption)));
    row.SharedColumns(at);
    row.MarkBand(frameBand);
    row.MarkBand(bottomBand);
    row.Finish();
}

// One frame box: the caption band or the body below it.
void FrameBox(RowHtml& html, double top, double height) {
    TextAppender& out = html.out();
    const std::string& color = html.BackColor();
    out.Append(
        "<DIV ID='divname' STYLE='border-width:1px; border-style:solid; position:absolute; "
        "left:");
    AppendNumber(out, html.leftPx());
    out.Append("px; top:");
    AppendNumber(out, top);
    out.Append("px; width:");
    AppendNumber(out, html.widthPx());
    out.Append("px; height:");
    AppendNumber(out, height);
    out.Append("px; clip:rect(0px,");
    AppendNumber(out, html.widthPx());
    out.Append("px,");
    AppendNumber(out, height);
    out.Append("px,0px); background-color:");
    out.Append(color);
    out.Append("; visibility:visible; layer-background-color:");
    out.Append(color);
    out.Append(";'></DIV>");
}

// The caption band, the body below it, and the caption over both.
void Render(RowHtml& html) {
    FrameBox(html, html.topPx(), kFrameCaptionPixels);
    FrameBox(html, html.topPx() + kFrameCaptionPixels, html.heightPx());
    html.SpanOpen();
    html.out().Append("<DIV style='font-size:12px'>&nbsp;");
    AppendValue(html.out(), html.Content());
    html.out().Append("</DIV></SPAN>");
}

}  // namespace

constinit const KindFace kFrameFace{
    .tag = KindTag::kFrame,
    .type = "FRAME",
    .recorded = kRecordsPlace | kRecordsCaption,
    .readFields = ReadFieldsOf<Frame, ReadOwnFields>,
    .readMoreByName = nullptr,
    .finishReading = nullptr,
    .appendRow = AppendRow,
    .render = Render,
};

}  // namespace formlet
