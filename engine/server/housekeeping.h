#pragma once

#include <cstdint>
#include <string>

#include "formlet/value.h"

namespace formlet {

class Engine;

// Housekeeping, run when HousekeepingSchedule says (once a second while there is anything to
// watch): closes connections older
// than httpPortHang seconds, and those older than httpHeaderTimeout seconds that have not
// completed their request, and, after httpTimeoutSeconds without a routed request,
// calls QueryUnload on the start form when it has one (on every tick while the session
// stays idle).
void GarbageCollector(Engine& engine);
// Checks one connection member; throws when X lies outside 0..100.
void GarbageCollection(Engine& engine, int wSck, std::int16_t X);
// Offered for hosts; searches nothing and returns the empty value.
Value ReturnFirstPort(std::int16_t StartPort);
// Deletes files directly in `directory` whose upper-case name starts with "FMC1" and
// ends with "HTML" and that are older than maxAgeSeconds, then lets the event loop run
// once. A directory that cannot be opened deletes nothing.
void PurgeOldPageFiles(Engine& engine, const std::string& directory, std::int16_t maxAgeSeconds);

}  // namespace formlet
