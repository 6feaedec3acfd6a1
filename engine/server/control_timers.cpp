#include "engine/server/control_timers.h"

#include <algorithm>

#include "engine/interaction/apply_to_control.h"
#include "formlet/controls.h"
#include "formlet/form.h"

namespace formlet {

ControlTimers::ControlTimers(EventLoop& loop, EngineState& state) : loop_(loop), state_(state) {
    hook_ = loop_.AddBeforeWaitHook([this] { Follow(); });
}

ControlTimers::~ControlTimers() {
    loop_.RemoveBeforeWaitHook(hook_);
    for (const Armed& armed : armed_) loop_.RemoveTimer(armed.id);
}

void ControlTimers::Follow() {
    const std::uint64_t edits = EditCount();
    if (followedEdits_ == edits) return;
    followedEdits_ = edits;
    std::vector<Armed> running;
    for (Timer* timer : Timer::Existing()) {
        Form* form = timer->form();
        if (form == nullptr || !timer->enabled() || timer->interval() <= 0) continue;
        running.push_back(TakeOrArm(*form, *timer));
    }
    // What was not taken belongs to a timer that stopped, changed or is gone.
    for (const Armed& stopped : armed_) loop_.RemoveTimer(stopped.id);
    armed_ = std::move(running);
}

ControlTimers::Armed ControlTimers::TakeOrArm(Form& form, Timer& timer) {
    const auto same = std::find_if(armed_.begin(), armed_.end(), [&](const Armed& armed) {
        return armed.timer == &timer && armed.formSerial == form.serial() &&
               armed.interval == timer.interval();
    });
    if (same != armed_.end()) {
        const Armed kept = *same;
        armed_.erase(same);
        return kept;
    }
    const int interval = timer.interval();
    // The form may be destroyed, and the timer with it, before the next Follow; the tick then
    // finds the form's reference empty and leaves the timer alone.
    const EventLoop::TimerId id =
        loop_.AddTimer(interval, [this, lifetime = form.Lifetime(), &timer, interval] {
            if (const std::shared_ptr<Form> living = lifetime.lock()) {
                Tick(*living, timer, interval);
            }
        });
    return Armed{form.serial(), &timer, interval, id};
}

std::optional<int> ControlTimers::ArmedInterval(const Timer& timer) const {
    for (const Armed& armed : armed_) {
        if (armed.timer == &timer) return armed.interval;
    }
    return std::nullopt;
}

void ControlTimers::Tick(Form& form, Timer& timer, int armedInterval) {
    if (state_.HostHandlerRunning) return;
    // Stopped or changed since armed, in this very turn: the next Follow settles it.
    if (!timer.enabled() || timer.interval() != armedInterval) return;
    const std::string handler = timer.name() + "_Timer";
    if (!form.HasHandler(handler)) return;
    HostHandlerScope handlers(state_);
    if (const auto index = timer.index()) {
        InvokeByName(&form, handler, Value(static_cast<std::int16_t>(*index)));
    } else {
        InvokeByName(&form, handler);
    }
}

}  // namespace formlet
