#pragma once

#include <string>
#include <vector>

#include "formlet/control.h"
#include "formlet/export.h"

namespace formlet {

// A grid of text cells; its type name upper-cases to "MSHFLEXGRID".
class FORMLET_EXPORT FlexGrid : public ControlKind<FlexGrid> {
  public:
    // The shared members (ControlFeature) the kind offers.
    static constexpr unsigned kFeatures = kUsualFeatures;
    // A grid of 2 x 2 empty cells; `rect` in twips.
    FlexGrid(std::string name, Rect rect);
    // The number of rows and of columns.
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // Resize the grid, keeping the text of the cells that remain; throw HostError for a
    // negative size.
    void SetRows(int rows) { Resize(rows, cols_); }
    void SetCols(int cols) { Resize(rows_, cols); }
    // The text of a cell, row and column counted from 0; throws HostError for a cell
    // outside the grid.
    const std::string& TextMatrix(int row, int col) const;
    // Sets the text of a cell; throws HostError for a cell outside the grid.
    void SetTextMatrix(int row, int col, std::string text);
    // Empties every cell; the size stays.
    void Clear();
    std::string TypeName() const override { return "MSHFlexGrid"; }

  protected:
    const MemberTable& Members() const override;

  private:
    void Resize(int rows, int cols);
    std::size_t CellIndex(int row, int col) const;

    int rows_ = 0;
    int cols_ = 0;
    std::vector<std::string> cells_;  // row by row
};

}  // namespace formlet
