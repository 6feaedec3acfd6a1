#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/os/clock.h"
#include "engine/state/navigation.h"
#include "engine/state/reported_names.h"
#include "engine/state/settings.h"
#include "engine/state/shared_file_bytes.h"
#include "formlet/date_time.h"

namespace formlet {

// The state every subsystem below the server shares: configuration, the served forms
// and the variables of the request being handled. One instance lives in the process's
// engine (shared by every control instance); tests make their own.
struct EngineState {
    explicit EngineState(const Clock& clock) : clock(&clock) {}

    const Clock* clock;
    Settings settings;
    Navigation navigation;

    std::string ReceivedChunk;           // the request text being handled
    std::string RequestData;             // its query or body, decoded once applied
    std::string ResolvedPath;            // the file that answers it
    bool ResolvedToNotFound = false;     // ResolvedPath is the not-found page standing in for it
    DateTime LastRequestTime;            // set at StartServer and after every routed request
    std::vector<std::string> MimeTable;  // "ext|ext,type,description" rows, built at StartServer
    SharedFileBytes SentFiles;           // file bytes shared by the connections sending them
    // True while host handlers raised by a request (or by housekeeping) run. A handler that
    // waits (pause) runs turns of the loop, so requests arrive meanwhile; they are served, but
    // apply nothing and raise no handler, so that handlers never nest.
    bool HostHandlerRunning = false;
    // The posted field names already traced as naming no control of the form they reached:
    // each is traced once for the engine's life (a bounded set, see ReportedNames).
    ReportedNames UnknownFieldsTraced;

    DateTime Now() const { return clock->Now(); }
};

// Marks host handlers as running for its lifetime (see HostHandlerRunning).
class HostHandlerScope {
  public:
    explicit HostHandlerScope(EngineState& state)
        : state_(state), outer_(std::exchange(state.HostHandlerRunning, true)) {}
    ~HostHandlerScope() { state_.HostHandlerRunning = outer_; }
    HostHandlerScope(const HostHandlerScope&) = delete;
    HostHandlerScope& operator=(const HostHandlerScope&) = delete;

  private:
    EngineState& state_;
    bool outer_;
};

}  // namespace formlet
