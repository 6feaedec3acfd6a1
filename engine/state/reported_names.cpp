/*
 * Truncates each name before lookup, so two names sharing their first kMaxNameLength bytes count
 * as one.
 */
#include "engine/state/reported_names.h"

namespace formlet {

std::string_view ReportedNames::Remembered(std::string_view name) {
    return name.substr(0, kMaxNameLength);
}

bool ReportedNames::FirstTime(std::string_view name) {
    if (Full()) return false;
    return names_.emplace(Remembered(name)).second;
}

}  // namespace formlet
