#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "formlet/kind_tag.h"
#include "formlet/value.h"

namespace formlet {

// Rows 1 to 200 hold controls; row 0 of CtlDesc holds the row count as text.
inline constexpr int kControlTableRows = 200;
// Bands are 100-twip strips counted from the top of the form; the table marks 0 to 200.
inline constexpr int kLastBand = 200;

// The captured form: one row of parallel columns per recognised control, in the order the
// controls were appended, plus the bands that hold a row. Positions and sizes are in twips,
// in form coordinates. Filled by the capture and read by the renderer within one page build;
// allocated once and cleared in place for every build.
struct ControlTable {
    template <typename T>
    using Column = std::array<T, kControlTableRows + 1>;

    std::int16_t ControlCount = 0;  // rows in use, 0 to 200
    // The highest row AppendControlRow wrote since the table was last cleared; a new table
    // counts every row, so that its first clearing reaches them all.
    std::int16_t RowsTouched = kControlTableRows;
    double MenuCount = 0;        // MENU rows appended in this capture
    std::int32_t FrameLeft = 0;  // Left and Top of the last FRAME row appended
    std::int32_t FrameTop = 0;
    std::array<bool, kLastBand + 1> BandUsed{};

    Column<std::string> CtlDesc;  // "TYPE|col|band|name|..."; row 0: the row count
    Column<KindTag> CtlKind{};    // the kind the row was written for; the renderer's dispatch
    Column<Value> CtlContent;     // caption, text, grid table, body HTML or Max, by kind
    Column<Value> CtlTabIndex;    // a number
    Column<double> CtlLeft{};
    Column<double> CtlTop{};
    Column<std::int32_t> CtlWidth{};
    Column<std::int32_t> CtlHeight{};
    Column<std::string> CtlBackColor;   // "#RRGGBB"
    Column<Value> CtlFontSize;          // a number of points, or empty
    Column<Value> CtlAppearance;        // a number, or empty
    Column<Value> CtlMaxLength;         // a number
    Column<std::string> CtlListItems;   // a combo box's items, "|"-terminated
    Column<std::string> CtlArrayIndex;  // a control array member's index as text, else empty
};

// What the capture read of one control, with the defaults of properties it could not read.
struct ControlReading {
    KindTag kind = KindTag::kNone;  // what the capture classified the control as
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    double tabIndex = 0;
    std::string name;
    double max = 0;
    std::string caption;
    std::string text;  // for a web browser: its document body's HTML
    double maxLength = 0;
    std::string gridHtml;   // a grid's cells as an HTML table
    std::string listItems;  // a combo box's list, as the row's CtlListItems holds it
    // Not empty: the control lies inside a frame, the one it was placed Inside or else the
    // frame appended last.
    std::string tag;
    std::string arrayIndex;  // a control array member's index as decimal text, else empty
    // Whether the control was placed Inside a frame, and where that frame lies in form
    // coordinates.
    bool inContainer = false;
    double containerLeft = 0;
    double containerTop = 0;
    Value value = std::string();
    Value fontSize;  // empty when unread
    std::string backColorText = "#000000";
    Value appearance;  // empty when unread
};

// Empties the table: counts, frame offsets, BandUsed and every column of row 0 and of every row
// that can hold anything, which is every row up to the highest of RowsTouched, ControlCount and
// the count in CtlDesc[0]. Rows written directly rather than through AppendControlRow are
// therefore cleared when that count covers them, as it must for the renderer to read them.
void ClearControlTable(ControlTable& table);

// Writes the reading's row with its kind's face (KindFace::appendRow). A reading of a kind
// that pages do not show, and a menu item with a tag, get no row. Throws Error when a 201st
// row is needed, when a band the row would mark lies outside 0 to 200, or when a size is beyond
// whole 32-bit twips.
void AppendControlRow(ControlTable& table, ControlReading&& reading);
void AppendControlRow(ControlTable& table, const ControlReading& reading);

// A host colour value as "#RRGGBB"; a value the colour translation rejects gives black.
std::string ColorToHtml(std::uint32_t color);
// The same written over `html`.
void WriteColorHtml(std::string& html, std::uint32_t color);

}  // namespace formlet
