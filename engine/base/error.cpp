/*
 * Builds a SystemError whose message ends with the strerror text for the number it keeps.
 */
#include "formlet/error.h"

#include <cstring>

namespace formlet {

SystemError::SystemError(const std::string& what, int errorNumber)
    : Error(what + ": " + std::strerror(errorNumber)), errorNumber_(errorNumber) {}

}  // namespace formlet
