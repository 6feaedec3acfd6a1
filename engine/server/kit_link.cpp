/*
 * Links a test kit to the process's engine. The constructor refuses when the process clock is
 * already held, when the engine is already in memory-only mode, or when socket 0 is already
 * listening; otherwise it holds the clock with the given waiter and turns on inMemoryOnly. The
 * destructor turns off both engine flags and releases the clock. In between, Advance moves that
 * clock, Connect hands sockets to the in-memory accept path, and the other members read page
 * address, controls and serving state or stop the loop.
 */
#include "formlet/kit_link.h"

#include <utility>

#include "engine/os/clock.h"
#include "engine/os/system_call.h"
#include "engine/render/control_renderer.h"
#include "engine/server/connections.h"
#include "engine/server/engine.h"
#include "formlet/error.h"

namespace formlet {

KitLink::KitLink(Waiter waiter) : engine_(Engine::Process()) {
    SteerableClock& clock = Engine::ProcessClock();
    // Either a held clock or the in-memory flag counts as a kit already linked to this engine.
    if (clock.Held() || engine_.inMemoryOnly) {
        throw Error("a test kit drives this process's server already");
    }
    const SocketArray& sockets = engine_.sockets();
    if (sockets.Exists(0) && sockets.State(0) == SocketState::kListening) {
        throw Error("the server listens on port " + std::to_string(sockets.LocalPort(0)) +
                    " already: the test kit must come before StartServer, so that the server "
                    "binds no port");
    }
    // Every check comes before this, so a refused constructor leaves the clock unheld and the flag
    // untouched.
    clock.Hold(std::move(waiter));
    engine_.inMemoryOnly = true;
}

KitLink::~KitLink() {
    // A server started for the kit is reached by nobody once it is gone: it serves again from
    // its next StartServer.
    engine_.inMemoryOnly = false;
    engine_.servingInMemory = false;
    Engine::ProcessClock().Release();
}

void KitLink::Advance(std::chrono::milliseconds by) { Engine::ProcessClock().Advance(by); }

bool KitLink::Connect(FileDescriptor socket) {
    return AcceptInMemoryConnection(engine_, std::move(socket));
}

// For SolutionName "shop" this gives "/shop".
std::string KitLink::PageAddress() const { return "/" + engine_.settings().SolutionName; }

std::vector<PlacedControl> KitLink::PageControls() const {
    return PlacedControls(engine_.pageWorkspace().table);
}

bool KitLink::Serving() const { return engine_.servingInMemory; }

void KitLink::StopLoop() { engine_.loop().Stop(); }

}  // namespace formlet
