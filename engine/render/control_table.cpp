#include "engine/render/control_table.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "engine/platform/color.h"
#include "engine/platform/error.h"
#include "engine/platform/number_text.h"

namespace formlet {
namespace {

struct RecordedKind {
    std::string_view type;
    unsigned properties;
};

// What the row of each kind holds besides its descriptor.
constexpr unsigned kPlaced = kRecordsPosition | kRecordsBackColor;
constexpr RecordedKind kRecordedKinds[] = {
    {"FRAME", kPlaced | kRecordsCaption},
    {"MSHFLEXGRID", kPlaced | kRecordsTabIndex},
    {"PROGRESSBAR", kPlaced | kRecordsTabIndex | kRecordsMax},
    {"WEBBROWSER", kPlaced | kRecordsTabIndex | kRecordsInnerHtml},
    {"TEXTBOX", kPlaced | kRecordsTabIndex | kRecordsText | kRecordsMaxLength | kRecordsFontSize},
    {"LABEL", kPlaced | kRecordsTabIndex | kRecordsCaption | kRecordsFontSize | kRecordsAppearance},
    {"COMMANDBUTTON",
     kPlaced | kRecordsTabIndex | kRecordsCaption | kRecordsFontSize | kRecordsAppearance},
    {"MENU", kRecordsCaption},
    {"OPTIONBUTTON", kPlaced | kRecordsCaption | kRecordsValue},
    {"IMAGE", kPlaced | kRecordsTabIndex},
    {"COMBOBOX", kPlaced | kRecordsTabIndex | kRecordsText},
};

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

// Starts a descriptor "TYPE|col|band|name" in the row's reused string.
std::string& StartDescriptor(ControlTable& table, int row, std::string_view type, double col,
                             double band, std::string_view name) {
    std::string& desc = table.CtlDesc[static_cast<std::size_t>(row)];
    desc.assign(type);
    desc += '|';
    AppendNumberText(desc, col);
    desc += '|';
    AppendNumberText(desc, band);
    desc += '|';
    desc += name;
    return desc;
}

}  // namespace

void ClearControlTable(ControlTable& table) {
    table.ControlCount = 0;
    table.MenuCount = 0;
    table.FrameLeft = 0;
    table.FrameTop = 0;
    table.BandUsed.fill(false);
    for (std::size_t row = 0; row <= kControlTableRows; ++row) {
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
    }
}

unsigned RecordedProperties(std::string_view type) {
    for (const RecordedKind& kind : kRecordedKinds) {
        if (type == kind.type) return kind.properties;
    }
    return 0;
}

void AppendControlRow(ControlTable& table, ControlReading reading) {
    const std::string& type = reading.type;
    if (RecordedProperties(type) == 0) return;
    if (type == "MENU" && !reading.tag.empty()) return;  // a tagged menu item is not shown

    // A non-empty tag says the control lies inside the frame appended last, whose own
    // position is relative to the form; its position is then moved into form coordinates.
    const bool inFrame = !reading.tag.empty();
    const double left = reading.left + (inFrame ? table.FrameLeft : 0);
    const double top = reading.top + (inFrame ? table.FrameTop : 0);
    const double col = std::floor(left / 100);
    const double band = std::floor(top / 100);

    if (type == "FRAME") {
        table.FrameLeft = WholeTwips(reading.left, reading);
        table.FrameTop = WholeTwips(reading.top, reading);
    } else if (type == "MENU") {
        table.MenuCount += 1;
    }
    const int row = NewRow(table, reading);
    const auto r = static_cast<std::size_t>(row);

    // Columns most types fill.
    const auto writePosition = [&] {
        table.CtlLeft[r] = left;
        table.CtlTop[r] = top;
        table.CtlWidth[r] = WholeTwips(reading.width, reading);
        table.CtlHeight[r] = WholeTwips(reading.height, reading);
        table.CtlBackColor[r] = std::move(reading.backColorText);
    };
    const auto writeTabIndex = [&] { table.CtlTabIndex[r] = Value(reading.tabIndex); };

    if (type == "FRAME") {
        // A frame's cell lies one column left of and one band above its corner, so it comes
        // before the controls inside it; its box reaches down to the band below its bottom.
        const double frameCol = std::floor(reading.left / 100) - 1;
        const double frameBand = std::floor(reading.top / 100) - 1;
        const double bottomBand = std::floor((reading.top + reading.height) / 100) + 1;
        std::string& desc = StartDescriptor(table, row, type, frameCol, frameBand, reading.name);
        desc += '|';
        desc += reading.backColorText;
        table.CtlContent[r] = Value(std::move(reading.caption));
        writePosition();
        MarkBand(table, frameBand, reading);
        MarkBand(table, bottomBand, reading);
    } else if (type == "MSHFLEXGRID" || type == "PROGRESSBAR" || type == "WEBBROWSER") {
        std::string& desc = StartDescriptor(table, row, type, col, band, reading.name);
        if (type == "MSHFLEXGRID") {
            table.CtlContent[r] = Value(std::move(reading.gridHtml));
        } else if (type == "PROGRESSBAR") {
            desc += "||";
            table.CtlContent[r] = Value(reading.max);
        } else {
            table.CtlContent[r] = Value(std::move(reading.text));
        }
        writeTabIndex();
        writePosition();
        MarkBand(table, band, reading);
    } else if (type == "TEXTBOX" || type == "LABEL" || type == "COMMANDBUTTON") {
        std::string& desc = StartDescriptor(table, row, type, col, band, reading.name);
        if (type == "TEXTBOX") {
            // The text box's size in characters and lines, unrounded.
            desc += '|';
            AppendNumberText(desc, reading.width / 110);
            desc += '|';
            AppendNumberText(desc, reading.height / 480);
            table.CtlContent[r] = Value(std::move(reading.text));
            table.CtlMaxLength[r] = Value(reading.maxLength == 0 ? 50.0 : reading.maxLength);
        } else {
            desc += "||";
            table.CtlContent[r] = Value(std::move(reading.caption));
            table.CtlAppearance[r] = std::move(reading.appearance);
        }
        table.CtlFontSize[r] = std::move(reading.fontSize);
        writeTabIndex();
        writePosition();
        MarkBand(table, band, reading);
    } else if (type == "MENU") {
        // Menus have no position of their own: they are stacked in band 1, one column each.
        StartDescriptor(table, row, type, table.MenuCount, 1, reading.name);
        table.CtlLeft[r] = 100;
        table.CtlTop[r] = 500 + 250 * table.MenuCount;
        table.CtlWidth[r] =
            WholeTwips(220.0 * static_cast<double>(reading.caption.size()), reading);
        table.CtlHeight[r] = 175;
        table.CtlContent[r] = Value(std::move(reading.caption));
        MarkBand(table, 1, reading);
    } else {  // OPTIONBUTTON, IMAGE, COMBOBOX
        std::string& desc = StartDescriptor(table, row, type, col, band, reading.name);
        if (type == "OPTIONBUTTON") {
            bool selected = false;
            try {
                selected = reading.value.ToBool();
            } catch (const HostError&) {
                // A value that is no truth value (the unread default) counts as not selected.
            }
            desc += selected ? "|True|" : "|False|";
            table.CtlContent[r] = Value(std::move(reading.caption));
        } else if (type == "IMAGE") {
            // The saved picture's base name and the size in pixels.
            desc += '|';
            desc += reading.name;
            desc += '|';
            AppendNumberText(desc, std::floor(reading.width / 15));
            desc += '|';
            AppendNumberText(desc, std::floor(reading.height / 15));
            writeTabIndex();
        } else {
            desc += "||";
            table.CtlContent[r] = Value(std::move(reading.text));
            table.CtlListItems[r] = std::move(reading.listItems);
            writeTabIndex();
        }
        writePosition();
        MarkBand(table, band, reading);
    }
    table.CtlDesc[0] = std::to_string(table.ControlCount);
}

std::string ColorToHtml(std::uint32_t color) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    const std::uint32_t rgb = TranslateColor(color).value_or(0);
    const std::uint32_t parts[3] = {rgb % 256, rgb / 256 % 256, rgb / 65536 % 256};
    std::string text = "#";
    for (std::uint32_t part : parts) {
        text += kHexDigits[part / 16];
        text += kHexDigits[part % 16];
    }
    return text;
}

}  // namespace formlet
