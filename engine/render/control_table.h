#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "formlet/value.h"

namespace formlet {

// Rows 1 to 200 hold controls; row 0 of CtlDesc holds the row count as text.
inline constexpr int kControlTableRows = 200;
// Bands are 100-twip strips counted from the top of the form; the table marks 0 to 200.
inline constexpr int kLastBand = 200;

// The kinds the table records, as the capture classifies a control once by its type name; the
// descriptor starts with the kind's upper-case type name. kNone is every other kind (a check
// box, a timer, ...), which gets no row.
enum class TableKind : std::uint8_t {
    kNone,
    kFrame,
    kGrid,
    kProgressBar,
    kWebBrowser,
    kTextBox,
    kLabel,
    kCommandButton,
    kMenu,
    kOptionButton,
    kImage,
    kComboBox,
};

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
    Column<TableKind> CtlKind{};  // the kind the row was written for; the renderer's dispatch
    Column<Value> CtlContent;     // caption, text, grid table or body HTML, by type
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
    TableKind kind = TableKind::kNone;  // what the capture classified the control as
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
    std::string gridHtml;
    std::string listItems;
    std::string tag;  // not empty: the control lies inside a frame (see container)
    // Whether the control was placed Inside a frame, and where that frame lies in form
    // coordinates. Without one, a tag alone says the control lies inside the frame appended
    // last.
    std::string arrayIndex;  // a control array member's index as decimal text, else empty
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

// Writes the reading's row with the writer of its kind. A reading of no recorded kind, and a
// menu item with a tag, get no row. Throws Error when a 201st row is needed, when a band the
// row would mark lies outside 0 to 200, or when a size is beyond whole 32-bit twips.
void AppendControlRow(ControlTable& table, ControlReading&& reading);
void AppendControlRow(ControlTable& table, const ControlReading& reading);

// The properties whose values the row of a kind records; name and Tag are read for every
// kind. The capture reads nothing else, as nothing else could change the row.
enum RecordedProperty : unsigned {
    kRecordsPosition = 1u << 0,  // Left, Top, Width, Height
    kRecordsTabIndex = 1u << 1,
    kRecordsCaption = 1u << 2,
    kRecordsText = 1u << 3,
    kRecordsMax = 1u << 4,
    kRecordsMaxLength = 1u << 5,
    kRecordsValue = 1u << 6,
    kRecordsBackColor = 1u << 7,
    kRecordsAppearance = 1u << 8,
    kRecordsFontSize = 1u << 9,
    kRecordsInnerHtml = 1u << 10,  // document.body.InnerHTML
};

struct RecordedKind {
    std::string_view type;  // upper case
    TableKind kind;
    unsigned properties;  // RecordedProperty bits
};

// The recorded kind whose type name equals `typeName` in any case; nullptr for kinds that get
// no row.
const RecordedKind* RecordedKindOf(std::string_view typeName);
// The entry of a recorded kind (not kNone).
const RecordedKind& RecordedKindFor(TableKind kind);

// The RecordedProperty bits of an upper-case type name; 0 for kinds that get no row.
unsigned RecordedProperties(std::string_view type);

// The upper-case type name of the recorded kind whose name equals `typeName` in any case
// ("TextBox" gives "TEXTBOX"); empty for kinds that get no row.
std::string_view RecordedTypeName(std::string_view typeName);

// A host colour value as "#RRGGBB"; a value the colour translation rejects gives black.
std::string ColorToHtml(std::uint32_t color);
// The same written over `html`.
void WriteColorHtml(std::string& html, std::uint32_t color);

}  // namespace formlet
