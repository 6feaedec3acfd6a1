#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/os/system_call.h"
#include "engine/render/control_renderer.h"
#include "formlet/kit_link.h"

namespace formlet::testing {

// The program's side of the kit. The program (a host's main, or the process's main loop when
// the test started the server itself) runs on a thread of its own, in turns with the test's
// thread: at any moment one of the two runs and the other waits, so the engine still has one
// thread at a time, as it expects. The program runs until its loop has nothing to do: nothing
// ready, no timer due and no time left to give (the clock is held, see KitLink), or until an
// answer can be read on one of the connections the test watches; then the test's turn comes.
class ProgramTurns {
  public:
    // Why the program's turn ended.
    enum class Yield {
        kIdle,    // nothing to do without more time
        kAnswer,  // a watched connection can be read
        kEnded,   // the program returned (or threw)
    };

    // Holds the process's clock (KitLink): from now on the server binds no port.
    ProgramTurns();
    // Ends the program, if it runs, as StopMainLoop would, letting it run with the clock free
    // until it returns; then lets the clock go.
    ~ProgramTurns();
    ProgramTurns(const ProgramTurns&) = delete;
    ProgramTurns& operator=(const ProgramTurns&) = delete;

    KitLink& link() { return link_; }

    // Starts `program` on the program's thread and gives it its first turn. Once only.
    void Start(std::function<int()> program);
    bool Started() const { return thread_.joinable(); }
    // Gives the program a turn, with `timeMs` of the clock to spend on what falls due (timers,
    // pause); starts the process's main loop as the program first if nothing was started.
    Yield Turn(long long timeMs);
    // The time the last turn left unspent.
    long long TimeLeft() const { return timeLeft_; }

    // Connections whose answer ends the program's turn as soon as it can be read.
    void Watch(int fd);
    void Unwatch(int fd);

    bool Ended() const { return ended_; }
    // What the program returned; nullopt while it runs, or when it threw.
    std::optional<int> ExitStatus() const { return status_; }
    // What the program threw, if it did.
    std::exception_ptr Failure() const { return failure_; }

  private:
    // The loop's wait, while the clock is held (see SteerableClock::Waiter).
    int Wait(int budgetMs);
    // Ends the program's turn and waits for the next (program's thread).
    void YieldTurn(Yield why);
    bool AnswerReadable() const;

    KitLink link_;
    std::thread thread_;
    std::thread::id programThread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool programsTurn_ = false;
    Yield yield_ = Yield::kIdle;
    bool ended_ = false;
    bool stopping_ = false;
    long long timeLeft_ = 0;
    std::vector<int> watched_;
    std::optional<int> status_;
    std::exception_ptr failure_;
};

}  // namespace formlet::testing
