#pragma once

#include <string>
#include <string_view>

#include "formlet/export.h"

namespace formlet {

// Plain decimal text of a number as pages and descriptors carry it: whole numbers
// without a decimal point, "-" for negatives, other values with up to 15 significant
// digits, no trailing zeros and "." as the decimal mark (2415 / 110 -> 21.9545454545455).
FORMLET_EXPORT std::string NumberText(double value);

// The numeric value of the number at the start of a text, after leading blanks:
// an optional sign, digits, an optional fraction and exponent. Text that does not
// start with a number reads as 0 ("12abc" -> 12, "abc" -> 0, " 8 " -> 8).
FORMLET_EXPORT double LeadingNumber(std::string_view text);

}  // namespace formlet
