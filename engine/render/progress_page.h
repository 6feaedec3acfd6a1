#pragma once

#include <cstdint>
#include <string>

#include "engine/state/settings.h"
#include "formlet/value.h"

namespace formlet {

// Writes the progress page "PB" + the bar's name + ".html" into the page directory and returns
// its text: a page that reloads itself every `refreshInterval` seconds and, when `pbVisible`,
// shows the bar's Value against its Max as a row of 25 cells. Every step runs with failures
// ignored: a bar that cannot be read shows one filled cell, and a file that cannot be written
// is skipped while the text is still returned.
std::string WebPB(const Settings& settings, const Value& progBar, std::int16_t refreshInterval,
                  bool pbVisible);

}  // namespace formlet
