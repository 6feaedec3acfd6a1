#include "engine/render/control_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>

#include "engine/base/number_text.h"
#include "engine/base/text.h"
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

void MarkBand(ControlTable& table, double band, const ControlReading& reading) {
    if (!(band >= 0 && band <= kLastBand)) {
        throw Error("control " + reading.name + " lies in band " + NumberText(band) +
                    ", outside the bands 0 to " + std::to_string(kLastBand));
    }
    table.BandUsed[static_cast<std::size_t>(band)] = true;
}

// Starts a descriptor "TYPE|col|band|name" in the row's reused string; the caller appends the
// rest through the returned appender.
void StartDescriptor(TextAppender& desc, std::string_view type, double col, double band,
                     std::string_view name) {
    desc.Append(type);
    desc.Append('|');
    AppendNumberText(desc, col);
    desc.Append('|');
    AppendNumberText(desc, band);
    desc.Append('|');
    desc.Append(name);
}

// The row count as CtlDesc[0] holds it.
void WriteRowCount(std::string& text, int count) {
    char digits[12];
    text.assign(digits, std::to_chars(digits, digits + sizeof digits, count).ptr);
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

std::string_view RecordedTypeName(std::string_view typeName) {
    const RecordedKind* kind = RecordedKindOf(typeName);
    return kind ? kind->type : std::string_view();
}

void AppendControlRow(ControlTable& table, const ControlReading& reading) {
    AppendControlRow(table, ControlReading(reading));
}

void AppendControlRow(ControlTable& table, ControlReading&& reading) {
    const RecordedKind* recorded = FindKind(reading.type, false);
    if (recorded == nullptr) return;
    const TableKind kind = recorded->kind;
    const std::string_view type = recorded->type;
    if (kind == TableKind::kMenu && !reading.tag.empty())
        return;  // a tagged menu item is not shown

    // A control placed inside a frame is positioned relative to that frame; it is moved into
    // form coordinates. One that only carries a tag lies inside the frame appended last.
    const bool inFrame = reading.inContainer || !reading.tag.empty();
    const double frameLeft = !inFrame              ? 0
                             : reading.inContainer ? WholeTwips(reading.containerLeft, reading)
                                                   : table.FrameLeft;
    const double frameTop = !inFrame              ? 0
                            : reading.inContainer ? WholeTwips(reading.containerTop, reading)
                                                  : table.FrameTop;
    const double left = reading.left + frameLeft;
    const double top = reading.top + frameTop;
    const double col = std::floor(left / 100);
    const double band = std::floor(top / 100);

    // A frame's corner in form coordinates, for its cell and for the controls inside it: a
    // frame placed inside another is moved like any control; otherwise its own position
    // counts (a tag alone does not move a frame's cell).
    const double cornerLeft = reading.inContainer ? left : reading.left;
    const double cornerTop = reading.inContainer ? top : reading.top;
    if (kind == TableKind::kFrame) {
        table.FrameLeft = WholeTwips(cornerLeft, reading);
        table.FrameTop = WholeTwips(cornerTop, reading);
    } else if (kind == TableKind::kMenu) {
        table.MenuCount += 1;
    }
    const int row = NewRow(table, reading);
    const auto r = static_cast<std::size_t>(row);
    table.RowsTouched = std::max<std::int16_t>(table.RowsTouched, static_cast<std::int16_t>(row));
    table.CtlArrayIndex[r] = std::move(reading.arrayIndex);
    std::string& descText = table.CtlDesc[r];
    descText.clear();
    TextAppender desc(descText, 64);

    // Columns most types fill.
    const auto writePosition = [&] {
        table.CtlLeft[r] = left;
        table.CtlTop[r] = top;
        table.CtlWidth[r] = WholeTwips(reading.width, reading);
        table.CtlHeight[r] = WholeTwips(reading.height, reading);
        table.CtlBackColor[r] = std::move(reading.backColorText);
    };
    const auto writeTabIndex = [&] { table.CtlTabIndex[r] = Value(reading.tabIndex); };

    switch (kind) {
        case TableKind::kFrame: {
            // A frame's cell lies one column left of and one band above its corner, so it comes
            // before the controls inside it; its box reaches down to the band below its bottom.
            const double frameCol = std::floor(cornerLeft / 100) - 1;
            const double frameBand = std::floor(cornerTop / 100) - 1;
            const double bottomBand = std::floor((cornerTop + reading.height) / 100) + 1;
            StartDescriptor(desc, type, frameCol, frameBand, reading.name);
            desc.Append('|');
            desc.Append(reading.backColorText);
            table.CtlContent[r] = Value(std::move(reading.caption));
            writePosition();
            MarkBand(table, frameBand, reading);
            MarkBand(table, bottomBand, reading);
            break;
        }
        case TableKind::kGrid:
        case TableKind::kProgressBar:
        case TableKind::kWebBrowser:
            StartDescriptor(desc, type, col, band, reading.name);
            if (kind == TableKind::kGrid) {
                table.CtlContent[r] = Value(std::move(reading.gridHtml));
            } else if (kind == TableKind::kProgressBar) {
                desc.Append("||");
                table.CtlContent[r] = Value(reading.max);
            } else {
                table.CtlContent[r] = Value(std::move(reading.text));
            }
            writeTabIndex();
            writePosition();
            MarkBand(table, band, reading);
            break;
        case TableKind::kTextBox:
        case TableKind::kLabel:
        case TableKind::kCommandButton:
            StartDescriptor(desc, type, col, band, reading.name);
            if (kind == TableKind::kTextBox) {
                // The text box's size in characters and lines, unrounded.
                desc.Append('|');
                AppendNumberText(desc, reading.width / 110);
                desc.Append('|');
                AppendNumberText(desc, reading.height / 480);
                table.CtlContent[r] = Value(std::move(reading.text));
                table.CtlMaxLength[r] = Value(reading.maxLength == 0 ? 50.0 : reading.maxLength);
            } else {
                desc.Append("||");
                table.CtlContent[r] = Value(std::move(reading.caption));
                table.CtlAppearance[r] = std::move(reading.appearance);
            }
            table.CtlFontSize[r] = std::move(reading.fontSize);
            writeTabIndex();
            writePosition();
            MarkBand(table, band, reading);
            break;
        case TableKind::kMenu:
            // Menus have no position of their own: they are stacked in band 1, one column each.
            StartDescriptor(desc, type, table.MenuCount, 1, reading.name);
            table.CtlLeft[r] = 100;
            table.CtlTop[r] = 500 + 250 * table.MenuCount;
            table.CtlWidth[r] =
                WholeTwips(220.0 * static_cast<double>(reading.caption.size()), reading);
            table.CtlHeight[r] = 175;
            table.CtlContent[r] = Value(std::move(reading.caption));
            MarkBand(table, 1, reading);
            break;
        case TableKind::kOptionButton:
        case TableKind::kImage:
        case TableKind::kComboBox:
            StartDescriptor(desc, type, col, band, reading.name);
            if (kind == TableKind::kOptionButton) {
                bool selected = false;
                try {
                    selected = reading.value.ToBool();
                } catch (const HostError&) {
                    // A value that is no truth value (the unread default) counts as not selected.
                }
                desc.Append(selected ? "|True|" : "|False|");
                table.CtlContent[r] = Value(std::move(reading.caption));
            } else if (kind == TableKind::kImage) {
                // The saved picture's base name and the size in pixels.
                desc.Append('|');
                desc.Append(reading.name);
                desc.Append('|');
                AppendNumberText(desc, std::floor(reading.width / 15));
                desc.Append('|');
                AppendNumberText(desc, std::floor(reading.height / 15));
                writeTabIndex();
            } else {
                desc.Append("||");
                table.CtlContent[r] = Value(std::move(reading.text));
                table.CtlListItems[r] = std::move(reading.listItems);
                writeTabIndex();
            }
            writePosition();
            MarkBand(table, band, reading);
            break;
    }
    desc.Finish();
    WriteRowCount(table.CtlDesc[0], table.ControlCount);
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
