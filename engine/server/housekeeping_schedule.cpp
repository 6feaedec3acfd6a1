#include "engine/server/housekeeping_schedule.h"

#include <algorithm>
#include <cmath>

#include "engine/base/failure.h"
#include "engine/os/free_memory.h"
#include "engine/server/engine.h"
#include "engine/server/housekeeping.h"

namespace formlet {

namespace {

constexpr int kTickMs = 1000;
// The longest sleep: the idle time-out is at most 32767 seconds, so this bound never cuts one
// short; it only keeps the arithmetic within an int.
constexpr double kLongestSleepSeconds = 40000;

bool AnyConnectionOpen(const Engine& engine) {
    return std::any_of(engine.connections.begin() + 1, engine.connections.end(),
                       [](const Engine::Connection& connection) { return connection.open; });
}

}  // namespace

HousekeepingSchedule::HousekeepingSchedule(Engine& engine)
    : engine_(engine), hook_(engine.loop().AddBeforeWaitHook([this] { Follow(); })) {}

HousekeepingSchedule::~HousekeepingSchedule() {
    engine_.loop().RemoveBeforeWaitHook(hook_);
    Disarm();
}

void HousekeepingSchedule::Hold() {
    if (holders_++ == 0) Arm(kTickMs);
}

void HousekeepingSchedule::Release() {
    if (holders_ == 0) return;
    if (--holders_ == 0) Disarm();
}

void HousekeepingSchedule::Wake() {
    if (holders_ > 0 && armedMs_ > kTickMs) Arm(kTickMs);
}

int HousekeepingSchedule::NextTickMs(Engine& engine) {
    if (AnyConnectionOpen(engine)) return kTickMs;
    const double idleSeconds = SecondsBetween(engine.state().LastRequestTime, engine.Now());
    const double remaining = engine.settings().httpTimeoutSeconds - idleSeconds;
    // Past the time-out, or nearly, the start form is asked every second as before.
    if (remaining < 1) return kTickMs;
    // The first whole second after the time-out, where the once-a-second tick would come too.
    return static_cast<int>(std::min(std::floor(remaining) + 1, kLongestSleepSeconds)) * 1000;
}

void HousekeepingSchedule::Tick() {
    // A failure ends this tick only; the next one starts afresh.
    IgnoringHostFailure([&] { GarbageCollector(engine_); });
    ReturnMemoryIfUsed();
    // The start form's QueryUnload may have unloaded the last control holding the schedule.
    if (holders_ > 0) Arm(NextTickMs(engine_));
}

void HousekeepingSchedule::Follow() {
    if (holders_ == 0) return;
    // A connection that opened is watched every second from now; once none is open and the idle
    // time-out is not near, housekeeping sleeps again without a tick of its own (a connection
    // answered and closed within the second wakes the program no further).
    const int next = NextTickMs(engine_);
    if ((next == kTickMs) == (armedMs_ == kTickMs)) return;
    if (next > kTickMs) ReturnMemoryIfUsed();
    Arm(next);
}

void HousekeepingSchedule::ReturnMemoryIfUsed() {
    if (engine_.AcceptCount == acceptsAtLastReturn_) return;
    acceptsAtLastReturn_ = engine_.AcceptCount;
    ReturnFreeMemory();
}

void HousekeepingSchedule::Arm(int intervalMs) {
    if (timer_ != 0 && armedMs_ == intervalMs) return;
    Disarm();
    timer_ = engine_.loop().AddTimer(intervalMs, [this] { Tick(); });
    armedMs_ = intervalMs;
}

void HousekeepingSchedule::Disarm() {
    if (timer_ != 0) engine_.loop().RemoveTimer(timer_);
    timer_ = 0;
    armedMs_ = 0;
}

}  // namespace formlet
