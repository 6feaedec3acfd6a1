#pragma once

#include <string>
#include <string_view>

#include "engine/state/engine_state.h"

namespace formlet {

// Fills MimeTable with its 27 rows in their fixed order. Each row reads
// "extensions,content type,description", the extensions separated by "|".
void BuildMimeTable(EngineState& state);

// The content type for a file extension (blanks trimmed, any case): the type of the first
// row whose extension list holds it, "text/html" when none does. An empty extension is in
// every list, so it gets the first row's type.
std::string MimeTypeFor(const EngineState& state, std::string_view extension);

}  // namespace formlet
