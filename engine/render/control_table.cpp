#include "engine/render/control_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>

#include "engine/base/number_text.h"
#include "engine/base/page_geometry.h"
#include "engine/base/text.h"
#include "engine/base/text_appender.h"
#include "formlet/color.h"
#include "formlet/error.h"

namespace formlet {
namespace {

// What the row of each kind holds besides its descriptor.
constexpr unsigned kPlaced = kRecordsPosition | kRecordsBackColor;
constexpr RecordedKind kRecordedKinds[] = {
    {"FRAME", TableKind::kFrame, kPlaced | kRecordsCaption},
    {"MSHFLEXGRID", TableKind::kGrid, kPlaced | kRecordsTabIndex},
    {"PROGRESSBAR", TableKind::kProgressBar, kPlaced | kRecordsTabIndex | kRecordsMax},
    {"WEBBROWSER", TableKind::kWebBrowser, kPlaced | kRecordsTabIndex | kRecordsInnerHtml},
    {"TEXTBOX", TableKind::kTextBox,
     kPlaced | kRecordsTabIndex | kRecordsText | kRecordsMaxLength | kRecordsFontSize},
    {"LABEL", TableKind::kLabel,
     kPlaced | kRecordsTabIndex | kRecordsCaption | kRecordsFontSize | kRecordsAppearance},
    {"COMMANDBUTTON", TableKind::kCommandButton,
     kPlaced | kRecordsTabIndex | kRecordsCaption | kRecordsFontSize | kRecordsAppearance},
    {"MENU", TableKind::kMenu, kRecordsCaption},
    {"OPTIONBUTTON", TableKind::kOptionButton, kPlaced | kRecordsCaption | kRecordsValue},
    {"IMAGE", TableKind::kImage, kPlaced | kRecordsTabIndex},
    {"COMBOBOX", TableKind::kComboBox, kPlaced | kRecordsTabIndex | kRecordsText},
};

// kRecordedKinds lists the kinds in the order of TableKind, from the one after kNone.
constexpr bool KindsInTheirOrder() {
    for (std::size_t i = 0; i < std::size(kRecordedKinds); ++i) {
        if (static_cast<std::size_t>(kRecordedKinds[i].kind) != i + 1) return false;
    }
    return true;
}
static_assert(KindsInTheirOrder(), "kRecordedKinds must follow the order of TableKind");

// The position of a kind's entry in kRecordedKinds.
constexpr std::size_t KindIndex(std::string_view type) {
    for (std::size_t i = 0; i < std::size(kRecordedKinds); ++i) {
        if (kRecordedKinds[i].type == type) return i;
    }
    throw "no such kind";  // not a constant expression: fails the build
}

// The one kind a type name can be, told by its length and, where lengths are shared (FRAME,
// LABEL, IMAGE; MSHFLEXGRID, PROGRESSBAR), by its first letter; kRecordedKinds has none.
constexpr std::size_t kNoKind = std::size(kRecordedKinds);
constexpr std::size_t kMenuKind = KindIndex("MENU");
constexpr std::size_t kFrameKind = KindIndex("FRAME");
constexpr std::size_t kLabelKind = KindIndex("LABEL");
constexpr std::size_t kImageKind = KindIndex("IMAGE");
constexpr std::size_t kTextBoxKind = KindIndex("TEXTBOX");
constexpr std::size_t kComboBoxKind = KindIndex("COMBOBOX");
constexpr std::size_t kWebBrowserKind = KindIndex("WEBBROWSER");
constexpr std::size_t kGridKind = KindIndex("MSHFLEXGRID");
constexpr std::size_t kProgressBarKind = KindIndex("PROGRESSBAR");
constexpr std::size_t kOptionButtonKind = KindIndex("OPTIONBUTTON");
constexpr std::size_t kCommandButtonKind = KindIndex("COMMANDBUTTON");

constexpr std::size_t CandidateKind(std::size_t length, char upperFirst) {
    switch (length) {
        case 4:
            return kMenuKind;
        case 5:
            return upperFirst == 'F' ? kFrameKind : upperFirst == 'L' ? kLabelKind : kImageKind;
        case 7:
            return kTextBoxKind;
        case 8:
            return kComboBoxKind;
        case 10:
            return kWebBrowserKind;
        case 11:
            return upperFirst == 'M' ? kGridKind : kProgressBarKind;
        case 12:
            return kOptionButtonKind;
        case 13:
            return kCommandButtonKind;
        default:
            return kNoKind;
    }
}

constexpr bool EveryKindIsACandidate() {
    for (const RecordedKind& kind : kRecordedKinds) {
        const std::size_t index = CandidateKind(kind.type.size(), kind.type[0]);
        if (index == kNoKind || kRecordedKinds[index].type != kind.type) return false;
    }
    return true;
}
static_assert(EveryKindIsACandidate(), "CandidateKind must find every recorded kind");

// The kind of a type name, compared exactly or in any case: the one candidate is compared
// whole.
const RecordedKind* FindKind(std::string_view type, bool anyCase) {
    if (type.empty()) return nullptr;
    const std::size_t index =
        CandidateKind(type.size(), static_cast<char>(static_cast<unsigned char>(type[0]) & ~0x20u));
    if (index == kNoKind) return nullptr;
    const RecordedKind& kind = kRecordedKinds[index];
    const bool same = anyCase ? EqualsIgnoreCase(type, kind.type) : type == kind.type;
    return same ? &kind : nullptr;
}

// A twip size or offset rounded to whole twips, halves to the even neighbour.
std::int32_t WholeTwips(double twips, const ControlReading& reading) {
    const double rounded = RoundHalfEven(twips);
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max())) {
        throw Error("control " + reading.name + ": " + NumberText(twips) +
                    " twips do not fit the control table");
    }
    return static_cast<std::int32_t>(rounded);
}

// Takes the next row; the table has 200 and a form with more controls gets no page.
int NewRow(ControlTable& table, const ControlReading& reading) {
    if (table.ControlCount >= kControlTableRows) {
        throw Error("the control table is full: control " + reading.name + " would be row " +
                    std::to_string(kControlTableRows + 1));
    }
    return ++table.ControlCount;
}

void MarkBandUsed(ControlTable& table, double band, const ControlReading& reading) {
    if (!(band >= 0 && band <= kLastBand)) {
        throw Error("control " + reading.name + " lies in band " + NumberText(band) +
                    ", outside the bands 0 to " + std::to_string(kLastBand));
    }
    table.BandUsed[static_cast<std::size_t>(band)] = true;
}

// The row count as CtlDesc[0] holds it.
void WriteRowCount(std::string& text, int count) {
    char digits[12];
    text.assign(digits, std::to_chars(digits, digits + sizeof digits, count).ptr);
}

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

Placement PlaceInForm(const ControlTable& table, const ControlReading& reading) {
    const bool inFrame = reading.inContainer || !reading.tag.empty();
    const double frameLeft = !inFrame              ? 0
                             : reading.inContainer ? WholeTwips(reading.containerLeft, reading)
                                                   : table.FrameLeft;
    const double frameTop = !inFrame              ? 0
                            : reading.inContainer ? WholeTwips(reading.containerTop, reading)
                                                  : table.FrameTop;
    Placement at;
    at.left = reading.left + frameLeft;
    at.top = reading.top + frameTop;
    at.col = std::floor(at.left / 100);
    at.band = std::floor(at.top / 100);
    at.cornerLeft = reading.inContainer ? at.left : reading.left;
    at.cornerTop = reading.inContainer ? at.top : reading.top;
    return at;
}

// A string emptied, to be written anew.
std::string& Emptied(std::string& text) {
    text.clear();
    return text;
}

// The row of one reading while it is written: takes the next row of the table, records the
// reading's kind and array index in it, and writes the columns the kinds share on request.
// Finish counts the row in CtlDesc[0]; a row whose writing failed is not counted there.
class TableRow {
  public:
    TableRow(ControlTable& table, ControlReading& reading)
        : table_(table),
          reading_(reading),
          r_(static_cast<std::size_t>(NewRow(table, reading))),
          desc_(Emptied(table.CtlDesc[r_]), 64) {
        table.RowsTouched =
            std::max<std::int16_t>(table.RowsTouched, static_cast<std::int16_t>(r_));
        table.CtlKind[r_] = reading.kind;
        table.CtlArrayIndex[r_] = std::move(reading.arrayIndex);
    }

    // The descriptor: StartDescriptor writes "TYPE|col|band|name", and a kind appends its own
    // fields after that.
    TextAppender& Descriptor() { return desc_; }
    void StartDescriptor(double col, double band) {
        desc_.Append(RecordedKindFor(reading_.kind).type);
        desc_.Append('|');
        AppendNumberText(desc_, col);
        desc_.Append('|');
        AppendNumberText(desc_, band);
        desc_.Append('|');
        desc_.Append(reading_.name);
    }

    void Content(Value content) { table_.CtlContent[r_] = std::move(content); }
    // The columns the kinds share, each written when the row of the reading's kind records the
    // property (kRecordedKinds): the tab index, the font size, the appearance, and the
    // position of a control placed at `at` with its size in whole twips and its colour.
    void SharedColumns(const Placement& at) {
        const unsigned recorded = RecordedKindFor(reading_.kind).properties;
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
        WriteRowCount(table_.CtlDesc[0], table_.ControlCount);
    }

  private:
    ControlTable& table_;
    ControlReading& reading_;
    std::size_t r_;
    TextAppender desc_;
};

// Frames and menus have cells of their own making; every other kind lies in the cell of its
// corner, and a writer per kind adds what its row holds of its own.

void AppendFrameRow(ControlTable& table, ControlReading& reading, const Placement& at) {
    // The controls inside the frame that only carry a tag lie relative to its corner.
    table.FrameLeft = WholeTwips(at.cornerLeft, reading);
    table.FrameTop = WholeTwips(at.cornerTop, reading);
    TableRow row(table, reading);
    // A frame's cell lies one column left of and one band above its corner, so it comes before
    // the controls inside it; its box reaches down to the band below its bottom.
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

void AppendMenuRow(ControlTable& table, ControlReading& reading) {
    table.MenuCount += 1;
    TableRow row(table, reading);
    // Menus have no position of their own: they are stacked in band 1, one column each.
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

void WriteGridColumns(TableRow& row, ControlReading& reading) {
    row.Content(Value(std::move(reading.gridHtml)));
}

void WriteProgressBarColumns(TableRow& row, const ControlReading& reading) {
    row.Descriptor().Append("||");
    row.Content(Value(reading.max));
}

void WriteWebBrowserColumns(TableRow& row, ControlReading& reading) {
    row.Content(Value(std::move(reading.text)));  // the document body's HTML
}

void WriteTextBoxColumns(TableRow& row, ControlReading& reading) {
    // The text box's size in characters and lines, unrounded.
    row.Descriptor().Append('|');
    AppendNumberText(row.Descriptor(), reading.width / 110);
    row.Descriptor().Append('|');
    AppendNumberText(row.Descriptor(), reading.height / 480);
    row.Content(Value(std::move(reading.text)));
    row.table().CtlMaxLength[row.index()] =
        Value(reading.maxLength == 0 ? 50.0 : reading.maxLength);
}

// Labels and command buttons.
void WriteCaptionColumns(TableRow& row, ControlReading& reading) {
    row.Descriptor().Append("||");
    row.Content(Value(std::move(reading.caption)));
}

void WriteOptionButtonColumns(TableRow& row, ControlReading& reading) {
    bool selected = false;
    try {
        selected = reading.value.ToBool();
    } catch (const HostError&) {
        // A value that is no truth value (the unread default) counts as not selected.
    }
    row.Descriptor().Append(selected ? "|True|" : "|False|");
    row.Content(Value(std::move(reading.caption)));
}

void WriteImageColumns(TableRow& row, const ControlReading& reading) {
    // The saved picture's base name and the size in pixels.
    TextAppender& desc = row.Descriptor();
    desc.Append('|');
    desc.Append(reading.name);
    desc.Append('|');
    AppendNumberText(desc, PicturePixels(reading.width));
    desc.Append('|');
    AppendNumberText(desc, PicturePixels(reading.height));
}

void WriteComboBoxColumns(TableRow& row, ControlReading& reading) {
    row.Descriptor().Append("||");
    row.Content(Value(std::move(reading.text)));
    row.table().CtlListItems[row.index()] = std::move(reading.listItems);
}

// What the row of a kind in its corner's cell holds of its own: descriptor fields after the
// name, the content and the columns no other kind fills.
void WriteOwnColumns(TableRow& row, ControlReading& reading) {
    switch (reading.kind) {
        case TableKind::kNone:
        case TableKind::kFrame:
        case TableKind::kMenu:
            break;  // not in their corner's cell
        case TableKind::kGrid:
            WriteGridColumns(row, reading);
            break;
        case TableKind::kProgressBar:
            WriteProgressBarColumns(row, reading);
            break;
        case TableKind::kWebBrowser:
            WriteWebBrowserColumns(row, reading);
            break;
        case TableKind::kTextBox:
            WriteTextBoxColumns(row, reading);
            break;
        case TableKind::kLabel:
        case TableKind::kCommandButton:
            WriteCaptionColumns(row, reading);
            break;
        case TableKind::kOptionButton:
            WriteOptionButtonColumns(row, reading);
            break;
        case TableKind::kImage:
            WriteImageColumns(row, reading);
            break;
        case TableKind::kComboBox:
            WriteComboBoxColumns(row, reading);
            break;
    }
}

void AppendCornerCellRow(ControlTable& table, ControlReading& reading, const Placement& at) {
    TableRow row(table, reading);
    row.StartDescriptor(at.col, at.band);
    WriteOwnColumns(row, reading);
    row.SharedColumns(at);
    row.MarkBand(at.band);
    row.Finish();
}

}  // namespace

void ClearControlTable(ControlTable& table) {
    // Rows beyond all three bounds hold nothing: clearing them would only cost a walk over
    // most of the table for every page.
    const double counted = LeadingNumber(table.CtlDesc[0]);
    int last = std::max<int>(table.RowsTouched, table.ControlCount);
    if (counted > last) last = static_cast<int>(std::min<double>(counted, kControlTableRows));
    last = std::clamp(last, 0, kControlTableRows);

    table.ControlCount = 0;
    table.RowsTouched = 0;
    table.MenuCount = 0;
    table.FrameLeft = 0;
    table.FrameTop = 0;
    table.BandUsed.fill(false);
    for (std::size_t row = 0; row <= static_cast<std::size_t>(last); ++row) {
        table.CtlDesc[row].clear();
        table.CtlKind[row] = TableKind::kNone;
        table.CtlContent[row] = Value();
        table.CtlTabIndex[row] = Value();
        table.CtlLeft[row] = 0;
        table.CtlTop[row] = 0;
        table.CtlWidth[row] = 0;
        table.CtlHeight[row] = 0;
        table.CtlBackColor[row].clear();
        table.CtlFontSize[row] = Value();
        table.CtlAppearance[row] = Value();
        table.CtlMaxLength[row] = Value();
        table.CtlListItems[row].clear();
        table.CtlArrayIndex[row].clear();
    }
}

unsigned RecordedProperties(std::string_view type) {
    const RecordedKind* kind = FindKind(type, false);
    return kind ? kind->properties : 0;
}

const RecordedKind* RecordedKindOf(std::string_view typeName) { return FindKind(typeName, true); }

const RecordedKind& RecordedKindFor(TableKind kind) {
    return kRecordedKinds[static_cast<std::size_t>(kind) - 1];
}

std::string_view RecordedTypeName(std::string_view typeName) {
    const RecordedKind* kind = RecordedKindOf(typeName);
    return kind ? kind->type : std::string_view();
}

void AppendControlRow(ControlTable& table, const ControlReading& reading) {
    AppendControlRow(table, ControlReading(reading));
}

void AppendControlRow(ControlTable& table, ControlReading&& reading) {
    if (reading.kind == TableKind::kNone) return;
    if (reading.kind == TableKind::kMenu && !reading.tag.empty()) return;  // not shown
    const Placement at = PlaceInForm(table, reading);
    if (reading.kind == TableKind::kFrame) {
        AppendFrameRow(table, reading, at);
    } else if (reading.kind == TableKind::kMenu) {
        AppendMenuRow(table, reading);
    } else {
        AppendCornerCellRow(table, reading, at);
    }
}

void WriteColorHtml(std::string& html, std::uint32_t color) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    const std::uint32_t rgb = TranslateColor(color).value_or(0);
    const std::uint32_t parts[3] = {rgb % 256, rgb / 256 % 256, rgb / 65536 % 256};
    char text[7] = {'#'};
    for (int i = 0; i < 3; ++i) {
        text[1 + 2 * i] = kHexDigits[parts[i] / 16];
        text[2 + 2 * i] = kHexDigits[parts[i] % 16];
    }
    html.assign(text, sizeof text);
}

std::string ColorToHtml(std::uint32_t color) {
    std::string html;
    WriteColorHtml(html, color);
    return html;
}

}  // namespace formlet
