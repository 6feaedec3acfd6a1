#include "engine/render/control_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "engine/base/number_text.h"
#include "engine/base/text.h"
#include "engine/render/kinds/kind_face.h"
#include "engine/render/row_html.h"

namespace formlet {
namespace {

constexpr int kLastRenderedBand = 100;
constexpr int kLastRenderedColumn = 100;
constexpr int kRenderedColumns = kLastRenderedColumn + 1;

constexpr std::string_view kEmptyCell = "<TD></TD>";

// A run of empty cells is appended as one piece of this text.
const std::string& EmptyCells() {
    static const std::string cells = [] {
        std::string text;
        for (int i = 0; i < kRenderedColumns; ++i) text += kEmptyCell;
        return text;
    }();
    return cells;
}

void AppendEmptyCells(TextAppender& out, int count) {
    out.Append(std::string_view(EmptyCells())
                   .substr(0, static_cast<std::size_t>(count) * kEmptyCell.size()));
}

// A row's place in the layout table.
struct CellEntry {
    int band;
    int col;
    int row;
    // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 takes the defaulted <=> for a 0
    auto operator<=>(const CellEntry&) const = default;
};

// A descriptor's column or band as a cell coordinate; nullopt when the field's number is not
// a whole number within 0 to `last`, which no cell matches.
std::optional<int> CellCoordinate(std::string_view field, int last) {
    // The capture writes plain digits; anything else is read as the leading number it holds.
    if (!field.empty() && field.size() <= 3 && AllDigits(field)) {
        int value = 0;
        for (char digit : field) value = value * 10 + (digit - '0');
        if (value > last) return std::nullopt;
        return value;
    }
    const double value = LeadingNumber(field);
    if (!(value >= 0 && value <= last) || value != std::floor(value)) return std::nullopt;
    return static_cast<int>(value);
}

// The rows of the table that lie within the rendered bands and columns, by cell: in band,
// column and row order. Indexed once per page instead of looking through every row for every
// cell. Returns how many entries were written.
std::size_t SortedCellEntries(const ControlTable& table,
                              std::array<CellEntry, kControlTableRows>& entries) {
    const double counted = LeadingNumber(table.CtlDesc[0]);
    const int count = static_cast<int>(std::clamp(counted, 0.0, double{kControlTableRows}));
    std::size_t entryCount = 0;
    for (int row = 1; row <= count; ++row) {
        // Only the column and band are needed here: the fields after the band stay uncut.
        const DescriptorFields fields(table.CtlDesc[static_cast<std::size_t>(row)], 3);
        const std::optional<int> col = CellCoordinate(fields[1], kLastRenderedColumn);
        const std::optional<int> band = CellCoordinate(fields[2], kLastRenderedBand);
        if (col && band) entries[entryCount++] = CellEntry{*band, *col, row};
    }
    std::sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(entryCount));
    return entryCount;
}

// " width='w'" for a cell whose first row is of a kind that widens its cell, when the control
// is more than ten 40-twip units wide; else nothing.
void AppendCellWidth(TextAppender& out, const KindFace& face, const ControlTable& table,
                     std::size_t r) {
    if (!face.widensCell) return;
    const double w = std::floor(table.CtlWidth[r] / 40.0);
    if (w > 10) {
        out.Append(" width='");
        AppendNumber(out, w);
        out.Append('\'');
    }
}

}  // namespace

std::string_view ElementOrEmpty(std::span<const std::string_view> list, std::size_t index) {
    return index < list.size() ? list[index] : std::string_view();
}

std::size_t EstimatedRowsSize(const ControlTable& table) {
    const std::size_t usedBands = static_cast<std::size_t>(
        std::count(table.BandUsed.begin(), table.BandUsed.begin() + kLastRenderedBand + 1, true));
    const auto rows = static_cast<std::size_t>(std::max<int>(table.ControlCount, 0));
    return (kLastRenderedBand + 1) * 11 + usedBands * kRenderedColumns * kEmptyCell.size() +
           rows * 640;
}

bool AppendControlRows(std::string& out, const ControlTable& table, const Settings& settings,
                       std::string_view formName) {
    TextAppender appender(out, EstimatedRowsSize(table));
    return AppendControlRows(appender, table, settings, formName);
}

std::vector<PlacedControl> PlacedControls(const ControlTable& table) {
    std::array<CellEntry, kControlTableRows> entries;
    const std::size_t entryCount = SortedCellEntries(table, entries);
    std::vector<PlacedControl> placed;
    for (std::size_t next = 0; next < entryCount; ++next) {
        const CellEntry& entry = entries[next];
        if (!table.BandUsed[static_cast<std::size_t>(entry.band)]) continue;
        const auto r = static_cast<std::size_t>(entry.row);
        const DescriptorFields fields(table.CtlDesc[r]);
        PlacedControl control;
        control.kind = table.CtlKind[r];
        control.typeName = fields[0];
        control.name = fields[3];
        control.index = table.CtlArrayIndex[r];
        std::string style;
        TextAppender out(style);
        const RowGeometry geometry(table, r);
        out.Append("position:absolute;top:");
        AppendNumber(out, geometry.topPx);
        out.Append("px;left:");
        AppendNumber(out, geometry.leftPx);
        out.Append("px;width:");
        const KindFace* face = FaceOf(control.kind);
        if (face != nullptr && face->opensWithLineSpan) {
            AppendNumber(out, geometry.widthPx / 2);
            out.Append("px");
        } else {
            AppendNumber(out, geometry.widthPx);
            out.Append("px;height:");
            AppendNumber(out, geometry.heightPx);
        }
        out.Finish();
        control.spanStyle = std::move(style);
        placed.push_back(std::move(control));
    }
    return placed;
}

bool AppendControlRows(TextAppender& out, const ControlTable& table, const Settings& settings,
                       std::string_view formName) {
    std::array<CellEntry, kControlTableRows> entries;
    const std::size_t entryCount = SortedCellEntries(table, entries);

    bool gridRendered = false;
    std::size_t next = 0;
    for (int band = 0; band <= kLastRenderedBand; ++band) {
        out.Append("<TR>");
        // Rows in bands that are not marked used are not shown.
        while (next < entryCount && entries[next].band < band) ++next;
        if (table.BandUsed[static_cast<std::size_t>(band)]) {
            int col = 0;
            while (next < entryCount && entries[next].band == band) {
                const int cellCol = entries[next].col;
                AppendEmptyCells(out, cellCol - col);
                // The cell's width attribute comes from its first row.
                bool first = true;
                for (; next < entryCount && entries[next].band == band &&
                       entries[next].col == cellCol;
                     ++next) {
                    const auto r = static_cast<std::size_t>(entries[next].row);
                    const KindFace* face = FaceOf(table.CtlKind[r]);
                    if (first) {
                        out.Append("<TD");
                        if (face != nullptr) AppendCellWidth(out, *face, table, r);
                        out.Append('>');
                        first = false;
                    }
                    if (face == nullptr) continue;
                    RowHtml html(out, table, settings, formName, entries[next].row);
                    face->render(html);
                    if (face->dropsFooter) gridRendered = true;
                }
                out.Append("</TD>");
                col = cellCol + 1;
            }
            AppendEmptyCells(out, kRenderedColumns - col);
        }
        out.Append("</TR>\r\n");
    }
    return gridRendered;
}

RenderedRows RenderControlRows(const ControlTable& table, const Settings& settings,
                               std::string_view formName) {
    RenderedRows rendered;
    rendered.GridRendered = AppendControlRows(rendered.rows, table, settings, formName);
    return rendered;
}

}  // namespace formlet
