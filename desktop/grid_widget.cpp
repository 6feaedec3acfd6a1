/*
 * Draws a grid as a table from a copy of its texts. Show copies every cell; when the copy, the
 * size and the look match what is shown it does nothing, or else it stores them, resizes the
 * table, fits each column and redraws. draw_cell, which Fl_Table calls per visible cell, reads
 * only that copy.
 */
#include "desktop/grid_widget.h"

#include <FL/fl_draw.H>

#include <algorithm>

#include "formlet/flex_grid.h"

namespace formlet {

GridWidget::GridWidget(int x, int y, int w, int h) : Fl_Table(x, y, w, h) {
    end();
    // No FLTK headers: draw_cell draws row 0 and column 0 as headings itself.
    col_header(0);
    row_header(0);
    col_width_all(64);
    row_height_all(20);
}

void GridWidget::Show(const FlexGrid& grid, Fl_Font font, Fl_Fontsize size, Fl_Color cellColor) {
    std::vector<std::string> cells;
    cells.reserve(static_cast<std::size_t>(grid.rows()) * static_cast<std::size_t>(grid.cols()));
    for (int row = 0; row < grid.rows(); ++row) {
        for (int col = 0; col < grid.cols(); ++col) cells.push_back(grid.TextMatrix(row, col));
    }
    // Skips the resizing and redraw when nothing changed.
    if (grid.rows() == shownRows_ && grid.cols() == shownCols_ && cells == cells_ &&
        font == font_ && size == size_ && cellColor == cellColor_) {
        return;
    }
    cells_ = std::move(cells);
    font_ = font;
    size_ = size;
    cellColor_ = cellColor;
    // Eight pixels over the font size: size 11 gives 19 pixel rows.
    row_height_all(size + 8);
    // shownRows_ and shownCols_ start at -1, so the first Show always sets both.
    if (grid.rows() != shownRows_) rows(shownRows_ = grid.rows());
    if (grid.cols() != shownCols_) cols(shownCols_ = grid.cols());
    FitColumns();
    redraw();
}

void GridWidget::FitColumns() {
    // A column is as wide as its widest text (headings bold) and its margins, never narrower
    // than kNarrowest, so no text is cut as the page's table shows it whole.
    constexpr int kMargins = 10;
    constexpr int kNarrowest = 40;
    for (int col = 0; col < shownCols_; ++col) {
        int widest = 0;
        for (int row = 0; row < shownRows_; ++row) {
            const std::size_t index =
                static_cast<std::size_t>(row) * static_cast<std::size_t>(shownCols_) +
                static_cast<std::size_t>(col);
            const bool heading = row == 0 || col == 0;
            fl_font(heading ? font_ | FL_BOLD : font_, size_);
            widest = std::max(widest, static_cast<int>(fl_width(cells_[index].c_str())));
        }
        // Example: a widest text of 22 pixels gives 32, raised to 40; one of 70 gives 80.
        col_width(col, std::max(kNarrowest, widest + kMargins));
    }
}

void GridWidget::draw_cell(TableContext context, int row, int col, int x, int y, int w, int h) {
    if (context != CONTEXT_CELL) return;
    const std::size_t index = static_cast<std::size_t>(row) * static_cast<std::size_t>(shownCols_) +
                              static_cast<std::size_t>(col);
    const bool heading = row == 0 || col == 0;
    fl_push_clip(x, y, w, h);
    fl_draw_box(heading ? FL_THIN_UP_BOX : FL_BORDER_BOX, x, y, w, h,
                heading ? FL_BACKGROUND_COLOR : cellColor_);
    // Guards against an index past the copy, such as before the first Show, when cells_ is empty.
    if (index < cells_.size()) {
        fl_font(heading ? font_ | FL_BOLD : font_, size_);
        fl_color(FL_FOREGROUND_COLOR);
        fl_draw(cells_[index].c_str(), x + 3, y, w - 6, h, FL_ALIGN_LEFT, nullptr, 0);
    }
    fl_pop_clip();
}

}  // namespace formlet
