#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/number_text.h"
#include "engine/base/text_appender.h"
#include "engine/render/control_table.h"
#include "engine/render/kinds/kind_face.h"

namespace formlet {

// A twip size or offset rounded to whole twips, halves to the even neighbour; throws Error
// naming the reading's control when it is beyond whole 32-bit twips.
std::int32_t WholeTwips(double twips, const ControlReading& reading);

// Where a reading's row lies in form coordinates.
struct Placement {
    // The control's corner: a control placed inside a frame is positioned relative to that
    // frame and is moved into form coordinates; one that only carries a tag lies inside the
    // frame appended last.
    double left;
    double top;
    // The cell of that corner.
    double col;
    double band;
    // A frame's corner in form coordinates, for its cell and for the controls inside it: a
    // frame placed inside another is moved like any control; otherwise its own position counts
    // (a tag alone does not move a frame's cell).
    double cornerLeft;
    double cornerTop;
};

Placement PlaceInForm(const ControlTable& table, const ControlReading& reading);

// Takes the next row for the reading; throws Error for a 201st.
std::size_t NewRow(ControlTable& table, const ControlReading& reading);
// Marks a band used; throws Error for a band outside 0 to 200.
void MarkBandUsed(ControlTable& table, double band, const ControlReading& reading);
// Writes the row count into CtlDesc[0].
void WriteRowCount(ControlTable& table);

// The row of one reading while it is written: takes the next row of the table, records the
// reading's kind and array index in it, and writes the columns the kinds share on request.
// Finish counts the row in CtlDesc[0]; a row whose writing failed is not counted there.
class TableRow {
  public:
    TableRow(ControlTable& table, ControlReading& reading, const KindFace& face)
        : table_(table),
          reading_(reading),
          face_(face),
          r_(NewRow(table, reading)),
          desc_(Emptied(table.CtlDesc[r_]), 64) {
        table.RowsTouched =
            std::max<std::int16_t>(table.RowsTouched, static_cast<std::int16_t>(r_));
        table.CtlKind[r_] = face.tag;
        table.CtlArrayIndex[r_] = std::move(reading.arrayIndex);
    }

    // The descriptor: StartDescriptor writes "TYPE|col|band|name", and a kind appends its own
    // fields after that.
    TextAppender& Descriptor() { return desc_; }
    void StartDescriptor(double col, double band) {
        desc_.Append(face_.type);
        desc_.Append('|');
        AppendNumberText(desc_, col);
        desc_.Append('|');
        AppendNumberText(desc_, band);
        desc_.Append('|');
        desc_.Append(reading_.name);
    }

    void Content(Value content) { table_.CtlContent[r_] = std::move(content); }
    // The columns the kinds share, each written when the kind's row records the property
    // (KindFace::recorded): the tab index, the font size, the appearance, and the position of a
    // control placed at `at` with its size in whole twips and its colour.
    void SharedColumns(const Placement& at) {
        const unsigned recorded = face_.recorded;
        if (recorded & kRecordsTabIndex) table_.CtlTabIndex[r_] = Value(reading_.tabIndex);
        if (recorded & kRecordsFontSize) table_.CtlFontSize[r_] = std::move(reading_.fontSize);
        if (recorded & kRecordsAppearance) {
            table_.CtlAppearance[r_] = std::move(reading_.appearance);
        }
        if (recorded & kRecordsPosition) {
            table_.CtlLeft[r_] = at.left;
            table_.CtlTop[r_] = at.top;
            table_.CtlWidth[r_] = WholeTwips(reading_.width, reading_);
            table_.CtlHeight[r_] = WholeTwips(reading_.height, reading_);
        }
        if (recorded & kRecordsBackColor) {
            table_.CtlBackColor[r_] = std::move(reading_.backColorText);
        }
    }
    void MarkBand(double band) { MarkBandUsed(table_, band, reading_); }

    ControlTable& table() { return table_; }
    std::size_t index() const { return r_; }

    void Finish() {
        desc_.Finish();
        WriteRowCount(table_);
    }

  private:
    // A string emptied, to be written anew.
    static std::string& Emptied(std::string& text) {
        text.clear();
        return text;
    }

    ControlTable& table_;
    ControlReading& reading_;
    const KindFace& face_;
    std::size_t r_;
    TextAppender desc_;
};

// The own columns of a kind whose row holds its caption alone (labels, command buttons): two
// empty descriptor fields, the caption as the content.
void WriteCaptionColumns(TableRow& row, ControlReading& reading);

// A face's appendRow for the kinds that lie in the cell of their corner (all but frames and
// menus, which have cells of their own making): `WriteOwnColumns` adds what the kind's row
// holds of its own, descriptor fields after the name, the content and the columns no other
// kind fills.
template <const KindFace& Face, void (*WriteOwnColumns)(TableRow&, ControlReading&)>
void AppendCornerCellRow(ControlTable& table, ControlReading& reading) {
    const Placement at = PlaceInForm(table, reading);
    TableRow row(table, reading, Face);
    row.StartDescriptor(at.col, at.band);
    WriteOwnColumns(row, reading);
    row.SharedColumns(at);
    row.MarkBand(at.band);
    row.Finish();
}

}  // namespace formlet
