#include "engine/render/capture_controls.h"
#include "engine/render/kinds/field_reading.h"
#include "engine/render/kinds/kind_face.h"
#include "engine/render/row_html.h"
#include "engine/render/table_row.h"
#include "formlet/image.h"

namespace formlet {
namespace {

// The picture is saved, not read into the row (finishReading).
void ReadOwnFields(const Image&, ControlReading&) {}

// Saves the picture as <name>.bmp for the page; a failure ends the capture.
void SavePicture(const Control& image, const Settings& settings, ControlReading& reading,
                 CaptureReport& report) {
    SaveImagePicture(settings, image, reading.name);
    report.images.push_back(&image);
}

// The saved picture's base name and its size in pixels as descriptor fields.
void WriteOwnColumns(TableRow& row, ControlReading& reading) {
    TextAppender& desc = row.Descriptor();
    desc.Append('|');
    desc.Append(reading.name);
    desc.Append('|');
    AppendNumberText(desc, PicturePixels(reading.width));
    desc.Append('|');
    AppendNumberText(desc, PicturePixels(reading.height));
}

// The picture inside the link that raises its click.
void Render(RowHtml& html) {
    TextAppender& out = html.out();
    html.SpanOpen();
    out.Append("<a href='");
    html.ClickLink("?IMAGECLICK=");
    out.Append("'><IMG SRC='");
    out.Append(html.Field(3));
    out.Append(".bmp' tabindex='");
    AppendValue(out, html.TabIndex());
    out.Append("' name='");
    html.ClickFieldNameAndId();
    out.Append("' width='");
    out.Append(html.Field(5));
    out.Append("' height='");
    out.Append(html.Field(6));
    out.Append("'></a></SPAN>");
}

}  // namespace

constinit const KindFace kImageFace{
    .tag = KindTag::kImage,
    .type = "IMAGE",
    .recorded = kRecordsPlace | kRecordsTabIndex,
    .readFields = ReadFieldsOf<Image, ReadOwnFields>,
    .readMoreByName = nullptr,
    .finishReading = SavePicture,
    .appendRow = AppendCornerCellRow<kImageFace, WriteOwnColumns>,
    .render = Render,
};

}  // namespace formlet
