#include "engine/server/housekeeping.h"

#include <cmath>

#include "engine/base/text.h"
#include "engine/interaction/apply_to_control.h"
#include "engine/os/files.h"
#include "engine/server/connections.h"
#include "engine/server/engine.h"
#include "formlet/error.h"
#include "formlet/form.h"

namespace formlet {

namespace {

// Seconds from `then` to now, to the millisecond: a date-time counts days, so a
// difference of exactly 35 seconds would otherwise come out a hair above 35.
double SecondsSince(const Engine& engine, DateTime then) {
    return std::round(SecondsBetween(then, engine.Now()) * 1000) / 1000;
}

bool IsStalePageFileName(std::string_view name) {
    const std::string upper = UpperCase(name);
    return upper.starts_with("FMC1") && upper.ends_with("HTML");
}

}  // namespace

void GarbageCollection(Engine& engine, int wSck, std::int16_t X) {
    if (X < 0 || X > kMaxConnections) {
        throw Error("connection index " + std::to_string(X) + " is outside 0 to 100");
    }
    SocketArray& sockets = engine.sockets();
    const double age = SecondsSince(engine, engine.ConnectionOpenedAt[static_cast<std::size_t>(X)]);
    // A connection that has not completed its request in the header time-out never will.
    const bool waiting = X >= 1 && engine.connections[static_cast<std::size_t>(X)].open &&
                         !engine.connections[static_cast<std::size_t>(X)].answered;
    const bool tooOld = age > engine.settings().httpPortHang ||
                        (waiting && age > engine.settings().httpHeaderTimeout);
    // A connection whose request is being handled waits for its answer, however old it is.
    const bool handling = X >= 1 && engine.connections[static_cast<std::size_t>(X)].open &&
                          engine.connections[static_cast<std::size_t>(X)].handling;
    if (tooOld && !handling && sockets.State(wSck) != SocketState::kClosed) {
        // Closing through TerminateConnection counts the connection down exactly once.
        TerminateConnection(engine, Value(static_cast<std::int32_t>(wSck)));
    }
    // A member closed behind the engine's back (by the host) is released here, once.
    if (X >= 1 && engine.connections[static_cast<std::size_t>(X)].open &&
        sockets.State(wSck) == SocketState::kClosed) {
        TerminateConnection(engine, Value(static_cast<std::int32_t>(wSck)));
    }
}

void GarbageCollector(Engine& engine) {
    for (int member = 1; member <= kMaxConnections; ++member) {
        if (engine.connections[static_cast<std::size_t>(member)].open) {
            GarbageCollection(engine, member, static_cast<std::int16_t>(member));
        }
    }
    const double idleSeconds = SecondsSince(engine, engine.state().LastRequestTime);
    // Not while a handler waits: handlers never nest. The call comes again next second.
    if (idleSeconds > engine.settings().httpTimeoutSeconds && !engine.state().HostHandlerRunning) {
        Form* startForm = engine.navigation().StartForm;
        HostHandlerScope handlers(engine.state());
        RaiseOptionalEvent(startForm, "QueryUnload");
    }
}

Value ReturnFirstPort(std::int16_t) { return Value(); }

void PurgeOldPageFiles(Engine& engine, const std::string& directory, std::int16_t maxAgeSeconds) {
    std::vector<DirectoryEntry> entries;
    try {
        entries = ListDirectory(directory);
    } catch (const Error&) {
        return;  // no such directory: nothing to purge
    }
    for (const DirectoryEntry& entry : entries) {
        if (!entry.regular || !IsStalePageFileName(entry.name)) continue;
        if (SecondsSince(engine, entry.created) > maxAgeSeconds) {
            // A file that cannot be deleted is left for the next start.
            DeleteFile(directory + "/" + entry.name);
        }
    }
    engine.loop().Turn(EventLoop::Wait::kPoll);
}

}  // namespace formlet
