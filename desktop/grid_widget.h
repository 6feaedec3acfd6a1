#pragma once

#include <FL/Fl_Table.H>

#include <string>
#include <vector>

namespace formlet {

class FlexGrid;

// A grid's cells as an FLTK table: the first row and the first column are drawn as headings,
// the others as white cells; each column as wide as its widest text. It draws from a copy of the
// texts taken by Show, so drawing never reads a grid that has changed shape since.
class GridWidget : public Fl_Table {
  public:
    GridWidget(int x, int y, int w, int h);
    // Takes the grid's size and texts, and the look, and redraws when any of them changed.
    void Show(const FlexGrid& grid, Fl_Font font, Fl_Fontsize size, Fl_Color cellColor);

  protected:
    void draw_cell(TableContext context, int row, int col, int x, int y, int w, int h) override;

  private:
    void FitColumns();

    int shownRows_ = -1;
    int shownCols_ = -1;
    std::vector<std::string> cells_;  // row by row
    Fl_Font font_ = FL_HELVETICA;
    Fl_Fontsize size_ = 11;
    Fl_Color cellColor_ = FL_WHITE;
};

}  // namespace formlet
