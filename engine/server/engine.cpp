#include "engine/server/engine.h"

#include "engine/interaction/msgbox_form.h"
#include "engine/os/failure_trace.h"
#include "engine/server/connections.h"
#include "engine/server/control_timers.h"
#include "engine/server/desktop_link.h"
#include "engine/server/housekeeping_schedule.h"
#include "formlet/controls.h"

namespace formlet {

Engine::Engine(EventLoop& loop, const Clock& clock)
    : loop_(loop),
      state_(clock),
      pageWorkspace_(std::make_unique<PageWorkspace>()),
      sockets_(loop),
      controlTimers_(std::make_unique<ControlTimers>(loop, state_)),
      housekeeping_(std::make_unique<HousekeepingSchedule>(*this)) {
    sockets_.Create(0);
    sockets_.onConnectionRequest = [this](int index, std::int32_t requestId) {
        OnConnectionRequest(*this, index, requestId);
    };
    sockets_.onDataArrival = [this](int index, std::int64_t) { OnDataArrival(*this, index); };
    sockets_.onSendComplete = [this](int index) { OnSendComplete(*this, index); };
}

Engine::~Engine() {
    housekeeping_.reset();
    controlTimers_.reset();
    desktop_.reset();
    sockets_.onConnectionRequest = nullptr;
    sockets_.onDataArrival = nullptr;
    sockets_.onSendComplete = nullptr;
}

namespace {

struct ProcessEngine {
    ProcessEngine() {
        // The process's lists of forms and timers are made before the engine is, so that they
        // are still there when the engine's own forms (the message box) go at exit, even when
        // the engine came first (the test kit makes it before the program's forms).
        Form::Existing();
        Timer::Existing();
        // Before anything can be ignored: FORMLET_TRACE=1 shows every failure passed over.
        TraceIgnoredFailuresWhenRequested();
        engine.JoinDesktop();
    }
    // The system's time, unless the test kit holds it: the loop's timers and the engine's
    // date-times both go by it.
    SteerableClock clock;
    EventLoop loop{&clock};
    Engine engine{loop, clock};
};

ProcessEngine& TheProcessEngine() {
    static ProcessEngine processEngine;
    return processEngine;
}

}  // namespace

Engine& Engine::Process() { return TheProcessEngine().engine; }

SteerableClock& Engine::ProcessClock() { return TheProcessEngine().clock; }

EventLoop& Engine::MainLoop() { return TheProcessEngine().loop; }

MsgBoxForm& Engine::MessageBoxForm() {
    if (!msgBoxForm_) msgBoxForm_ = std::make_unique<MsgBoxForm>(state_);
    return *msgBoxForm_;
}

void Engine::JoinDesktop() {
    if (!desktop_) desktop_ = std::make_unique<DesktopLink>(loop_, state_);
}

const std::string& Engine::TemporaryPageDirectory(const Formlet& control) {
    auto made = temporaryPageDirectories_.find(&control);
    if (made == temporaryPageDirectories_.end()) {
        auto directory = std::make_unique<TemporaryDirectory>("formlet-pages");
        made = temporaryPageDirectories_.emplace(&control, std::move(directory)).first;
    }
    return made->second->path();
}

void Engine::RemoveTemporaryPageDirectory(const Formlet& control) noexcept {
    const auto made = temporaryPageDirectories_.find(&control);
    if (made == temporaryPageDirectories_.end()) return;
    if (settings().HTMLPageDirectory == made->second->path()) settings().HTMLPageDirectory.clear();
    temporaryPageDirectories_.erase(made);
}

Form& Engine::TestForm() {
    if (!testForm_) testForm_ = std::make_unique<Form>("Test1", "Tester Form");
    return *testForm_;
}

}  // namespace formlet
