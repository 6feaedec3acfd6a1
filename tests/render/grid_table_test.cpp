/*
 * Checks GridTableHtml, which writes a grid's cells as an HTML table: one TR per row and one TD
 * per cell, in reading order, inside "<Table border=1>" and "</table>". Cell text goes in as it
 * is, without escaping. The grid can be a real FlexGrid on a form or any object that answers Rows,
 * Cols and TextMatrix by name. An object that does not answer that way fails with HostError.
 */
#include "engine/render/grid_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formlet/error.h"
#include "formlet/flex_grid.h"
#include "formlet/form.h"

namespace formlet {
namespace {

TEST(GridTableTest, EveryCellInReadingOrder) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> cells;  // rows of cells; an empty row: no columns
        int cols;
        const char* html;
    };
    const Case cases[] = {
        {"two by two",
         {{"A", "B"}, {"1", "2"}},
         2,
         "<Table border=1><TR><TD>A</TD><TD>B</TD></TR><TR><TD>1</TD><TD>2</TD></TR></table>"},
        {"no rows", {}, 2, "<Table border=1></table>"},
        {"rows without columns", {{}, {}}, 0, "<Table border=1><TR></TR><TR></TR></table>"},
        {"empty cell", {{""}}, 1, "<Table border=1><TR><TD></TD></TR></table>"},
        {"contents as they are",
         {{"<b>x</b>", "Bob's & co"}},
         2,
         "<Table border=1><TR><TD><b>x</b></TD><TD>Bob's & co</TD></TR></table>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Form form("Form1");
        auto& grid = form.Add<FlexGrid>("Grid1", {0, 0, 1000, 1000});
        // Rows and Cols are set before the cells are written. A grid whose rows have zero columns
        // still gives one empty TR per row.
        grid.SetRows(static_cast<int>(c.cells.size()));
        grid.SetCols(c.cols);
        for (std::size_t r = 0; r < c.cells.size(); ++r) {
            for (std::size_t col = 0; col < c.cells[r].size(); ++col) {
                grid.SetTextMatrix(static_cast<int>(r), static_cast<int>(col), c.cells[r][col]);
            }
        }
        EXPECT_EQ(GridTableHtml(grid), c.html);
    }
}

// A grid reached only by name: Cols changes while the table is read, and TextMatrix answers
// with the cell's coordinates, so each call is visible in the result.
class CountingGrid : public Object {
  public:
    // Mutable so the const getter below can count its reads.
    mutable int colsReads = 0;
    std::string TypeName() const override { return "MSHFlexGrid"; }
    std::string ObjectName() const override { return "grid"; }

  protected:
    const MemberTable& Members() const override {
        // Built once. Cols returns one more on each read, so if Cols is read once per row, row 0
        // has one column, row 1 two and row 2 three.
        static const MemberTable table =
            MemberTableOf<CountingGrid>()
                .Get("Rows", [](const CountingGrid&) { return Value(3.0); })
                .Get(
                    "Cols",
                    [](const CountingGrid& g) { return Value(static_cast<double>(++g.colsReads)); })
                .GetIndexed("TextMatrix", [](const CountingGrid&, std::span<const Value> args) {
                    // Answers "row,col", so each TD shows which cell was asked for.
                    return Value(args[0].ToText() + "," + args[1].ToText());
                });
        return table;
    }
};

TEST(GridTableTest, ReadsColsAnewForEveryRow) {
    CountingGrid grid;
    EXPECT_EQ(GridTableHtml(grid),
              "<Table border=1><TR><TD>0,0</TD></TR><TR><TD>1,0</TD><TD>1,1</TD></TR>"
              "<TR><TD>2,0</TD><TD>2,1</TD><TD>2,2</TD></TR></table>");
    // Three reads for three rows: Cols is read once per row and not again for each cell.
    EXPECT_EQ(grid.colsReads, 3);
}

TEST(GridTableTest, AnObjectThatDoesNotAnswerAsAGridFails) {
    const Form form("Form1");  // a form has no Rows
    EXPECT_THROW(GridTableHtml(form), HostError);
}

}  // namespace
}  // namespace formlet
