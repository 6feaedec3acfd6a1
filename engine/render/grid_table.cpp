/*
 * Builds a bordered HTML table from a grid by asking the grid for its Rows, its Cols and each
 * cell's TextMatrix.
 */
#include "engine/render/grid_table.h"

#include <cstdint>

namespace formlet {

std::string GridTableHtml(const Object& grid) {
    std::string html = "<Table border=1>";
    const double rows = grid.Get("Rows").ToNumber();
    // Rows is a double: Rows 0 or below gives no rows, and Rows 2.5 gives rows 0 and 1.
    for (std::int64_t row = 0; row <= rows - 1; ++row) {
        html += "<TR>";
        const double cols = grid.Get("Cols").ToNumber();
        for (std::int64_t col = 0; col <= cols - 1; ++col) {
            const Value cell[2] = {Value(static_cast<double>(row)),
                                   Value(static_cast<double>(col))};
            html += "<TD>";
            html += grid.Get("TextMatrix", std::span<const Value>(cell)).ToText();
            html += "</TD>";
        }
        html += "</TR>";
    }
    html += "</table>";
    return html;
}

}  // namespace formlet
