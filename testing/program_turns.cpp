#include "testing/program_turns.h"

#include <poll.h>

#include <algorithm>
#include <chrono>

#include "formlet/formlet_control.h"

namespace formlet::testing {

namespace {

// How long a loop with nothing to wait for but descriptors of the host's own (no timer at all)
// waits for them at a time while the clock is not the kit's to move.
constexpr int kDescriptorPollMs = 10;

}  // namespace

ProgramTurns::ProgramTurns() : link_([this](int budgetMs) { return Wait(budgetMs); }) {}

ProgramTurns::~ProgramTurns() {
    if (!thread_.joinable()) return;
    if (!ended_) {
        // The program's loop is asked to stop as StopMainLoop would, and runs with the clock
        // passing over every wait until the program returns.
        stopping_ = true;
        std::unique_lock lock(mutex_);
        programsTurn_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return ended_; });
    }
    thread_.join();
}

void ProgramTurns::Start(std::function<int()> program) {
    thread_ = std::thread([this, program = std::move(program)] {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return programsTurn_; });
        }
        std::optional<int> status;
        std::exception_ptr failure;
        try {
            status = program();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        status_ = status;
        failure_ = failure;
        ended_ = true;
        yield_ = Yield::kEnded;
        programsTurn_ = false;
        changed_.notify_all();
    });
    programThread_ = thread_.get_id();
    Turn(0);
}

ProgramTurns::Yield ProgramTurns::Turn(long long timeMs) {
    if (!Started()) {
        // The test started the server itself: the program is the process's main loop.
        Start([] {
            RunMainLoop();
            return 0;
        });
    }
    if (ended_) return Yield::kEnded;
    timeLeft_ = std::max(timeMs, 0LL);
    std::unique_lock lock(mutex_);
    programsTurn_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !programsTurn_; });
    return yield_;
}

void ProgramTurns::Watch(int fd) { watched_.push_back(fd); }

void ProgramTurns::Unwatch(int fd) { std::erase(watched_, fd); }

int ProgramTurns::Wait(int budgetMs) {
    using std::chrono::milliseconds;
    if (std::this_thread::get_id() != programThread_) {
        // The test's own thread waits (a host's pause before the program's thread took over):
        // the clock passes over the wait at once.
        if (budgetMs > 0) link_.Advance(milliseconds(budgetMs));
        return budgetMs < 0 ? kDescriptorPollMs : 0;
    }
    if (stopping_) {
        link_.StopLoop();
        if (budgetMs > 0) link_.Advance(milliseconds(budgetMs));
        return budgetMs < 0 ? kDescriptorPollMs : 0;
    }
    if (AnswerReadable()) {
        YieldTurn(Yield::kAnswer);
        return 0;
    }
    if (timeLeft_ > 0) {
        // The next timer or the end of a pause, or the rest of the time given.
        const long long step = budgetMs < 0 ? timeLeft_ : std::min<long long>(budgetMs, timeLeft_);
        link_.Advance(milliseconds(step));
        timeLeft_ -= step;
        return 0;
    }
    YieldTurn(Yield::kIdle);
    return 0;
}

void ProgramTurns::YieldTurn(Yield why) {
    std::unique_lock lock(mutex_);
    yield_ = why;
    programsTurn_ = false;
    changed_.notify_all();
    changed_.wait(lock, [&] { return programsTurn_; });
}

bool ProgramTurns::AnswerReadable() const {
    if (watched_.empty()) return false;
    std::vector<pollfd> polled;
    for (const int fd : watched_) polled.push_back(pollfd{fd, POLLIN, 0});
    if (::poll(polled.data(), polled.size(), 0) <= 0) return false;
    return std::any_of(polled.begin(), polled.end(), [](const pollfd& p) {
        return (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    });
}

}  // namespace formlet::testing
