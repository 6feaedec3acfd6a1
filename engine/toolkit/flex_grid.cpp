/*
 * Keeps a grid of text cells in one flat row-major vector of rows_ * cols_ strings. Every cell
 * access goes through CellIndex, which checks bounds and throws HostError for a cell outside the
 * grid. Resize keeps the block the old and new sizes share, and every change calls NoteEdit. The
 * member table exposes Rows, Cols, an indexed TextMatrix and Clear to scripts.
 */
#include "formlet/flex_grid.h"

#include "formlet/error.h"
#include "formlet/kind_tag.h"

namespace formlet {

FlexGrid::FlexGrid(std::string name, Rect rect)
    : ControlKind(std::move(name), rect, KindTag::kGrid) {
    Resize(2, 2);
}

void FlexGrid::Resize(int rows, int cols) {
    if (rows < 0 || cols < 0)
        throw HostError(ObjectName() + ": a grid cannot have a negative size");
    // The size is computed in size_t so the product of rows and columns cannot overflow int. A
    // zero dimension gives an empty grid, in which every cell access throws.
    std::vector<std::string> cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    // Copies the shared top-left block. Going from 3x4 to 2x5 keeps rows 0–1 and columns 0–3. The
    // target cell uses the new stride of 5, while CellIndex reads the source cell with the old
    // cols_.
    for (int r = 0; r < std::min(rows, rows_); ++r) {
        for (int c = 0; c < std::min(cols, cols_); ++c) {
            cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
                  static_cast<std::size_t>(c)] = std::move(cells_[CellIndex(r, c)]);
        }
    }
    // Updated only after the copy, because CellIndex in the loop must still see the old bounds.
    rows_ = rows;
    cols_ = cols;
    cells_ = std::move(cells);
    NoteEdit();
}

// Row-major order: cell (1, 2) in a grid of 3 columns is 1*3+2 = 5.
std::size_t FlexGrid::CellIndex(int row, int col) const {
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) {
        throw HostError(ObjectName() + ": cell (" + std::to_string(row) + ", " +
                        std::to_string(col) + ") is outside the grid");
    }
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
           static_cast<std::size_t>(col);
}

const std::string& FlexGrid::TextMatrix(int row, int col) const {
    return cells_[CellIndex(row, col)];
}

void FlexGrid::SetTextMatrix(int row, int col, std::string text) {
    // The index is checked first, so an out-of-range write changes neither the cell nor the edit
    // count.
    cells_[CellIndex(row, col)] = std::move(text);
    NoteEdit();
}

void FlexGrid::Clear() {
    // Keeps the grid's size and empties each cell.
    for (auto& cell : cells_) cell.clear();
    NoteEdit();
}

const MemberTable& FlexGrid::Members() const {
    static const MemberTable table =
        MemberTableOf<FlexGrid>(BaseMembers(kFeatures))
            .Get("Rows",
                 [](const FlexGrid& g) { return Value(static_cast<std::int32_t>(g.rows_)); })
            .Set("Rows", &FlexGrid::SetRows)
            .Get("Cols",
                 [](const FlexGrid& g) { return Value(static_cast<std::int32_t>(g.cols_)); })
            .Set("Cols", &FlexGrid::SetCols)
            .GetIndexed(
                "TextMatrix",
                [](const FlexGrid& g, std::span<const Value> args) {
                    // Takes exactly a row and a column. ToInt converts them and CellIndex checks
                    // their range.
                    if (args.size() != 2)
                        throw HostError(g.ObjectName() + ": TextMatrix needs a row and a column");
                    return Value(g.TextMatrix(args[0].ToInt(), args[1].ToInt()));
                })
            .SetIndexed(
                "TextMatrix",
                [](FlexGrid& g, const Value& v, std::span<const Value> args) {
                    if (args.size() != 2)
                        throw HostError(g.ObjectName() + ": TextMatrix needs a row and a column");
                    g.SetTextMatrix(args[0].ToInt(), args[1].ToInt(), v.ToText());
                })
            .Method("Clear", [](FlexGrid& g, std::span<const Value>) {
                // Returns an empty Value, since clearing has no result.
                g.Clear();
                return Value();
            });
    return table;
}

}  // namespace formlet
