#pragma once

#include <string>

#include "formlet/object.h"

namespace formlet {

// A grid's cells as a plain bordered HTML table without line ends: every cell from row 0,
// column 0 on, header cells included, its text inserted as it is. Reads Rows once and Cols
// anew for every row, one TextMatrix call per cell; throws when the grid does not answer.
std::string GridTableHtml(const Object& grid);

}  // namespace formlet
