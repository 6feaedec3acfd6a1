/*
 * Exercises EventLoop through its public calls: descriptor watches with their interest flags,
 * repeating timers, before-wait hooks, Turn with poll, bounded and unbounded waits, Run and Stop,
 * and an injected LoopClock. Each test builds its own loop and nonblocking pipes or socket pairs.
 * It makes kernel state ready by writing bytes or closing ends, then checks which callbacks Turn
 * dispatches and whether Turn returns true. Several tests call Turn again from inside a callback,
 * to pin down how a nested turn treats the running watcher or timer and readiness the outer turn
 * already collected. The last tests inject a clock whose WaitFor records each budget and moves its
 * own time, so long waits cost no real time.
 */
#include "engine/os/event_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/os/system_call.h"
#include "formlet/error.h"

namespace formlet {
namespace {

constexpr unsigned kR = EventLoop::kReadable;
constexpr unsigned kW = EventLoop::kWritable;

// A short or failed write fails the test; ASSERT_EQ in a void helper returns only from Put, so the
// caller keeps running.
void Put(int fd, std::string_view bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Both ends are nonblocking, so a write to a full pipe or a read from an empty one never stalls
// the test; the constructor throws because gtest assertions cannot be used to abort a constructor.
struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        readEnd.Reset(fds[0]);
        writeEnd.Reset(fds[1]);
    }
};

// Unlike a pipe, each end of a stream socket pair can be both read and written, which lets one
// descriptor be watched for kR and kW at once.
struct SocketPair {
    FileDescriptor a;
    FileDescriptor b;
    SocketPair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
            throw std::runtime_error("socketpair");
        }
        a.Reset(fds[0]);
        b.Reset(fds[1]);
    }
};

// One row of the readiness table: putData writes a byte first, closeWriter or closeReader closes
// the other end, watchReadEnd picks which end is watched, and interest is what Watch is given.
struct ReadyCase {
    const char* name;
    bool putData;
    bool closeWriter;
    bool closeReader;
    bool watchReadEnd;
    unsigned interest;
    unsigned expected;  // 0: the watcher must not be dispatched
};

TEST(EventLoopTest, ReadyFlagsFollowKernelStateAndInterest) {
    const ReadyCase cases[] = {
        {"data waiting", true, false, false, true, kR, kR},
        {"room to write", false, false, false, false, kW, kW},
        {"writer gone: hang-up reads as readable", false, true, false, true, kR, kR},
        {"writer gone: hang-up reaches writable interest", false, true, false, true, kW, kW},
        {"reader gone: error reaches writer", false, false, true, false, kW, kW},
        {"nothing ready", false, false, false, true, kR, 0},
        {"no interest", true, false, false, true, 0, 0},
    };
    for (const ReadyCase& c : cases) {
        SCOPED_TRACE(c.name);
        EventLoop loop;
        Pipe pipe;
        if (c.putData) Put(pipe.writeEnd.get(), "x");
        // The watched end is taken out of the Pipe and held by keep, so closing the opposite end
        // through the Pipe never closes the watched descriptor before the iteration ends.
        int watched = c.watchReadEnd ? pipe.readEnd.release() : pipe.writeEnd.release();
        FileDescriptor keep(watched);
        if (c.closeWriter) pipe.writeEnd.Reset();
        if (c.closeReader) pipe.readEnd.Reset();
        unsigned got = 0;
        int calls = 0;
        loop.Watch(watched, c.interest, [&](unsigned ready) {
            got = ready;
            ++calls;
        });
        // kPoll does not wait, so Turn must report true exactly when the callback ran; with
        // interest 0, even pending data must not dispatch.
        EXPECT_EQ(loop.Turn(EventLoop::Wait::kPoll), c.expected != 0);
        EXPECT_EQ(calls, c.expected != 0 ? 1 : 0);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(EventLoopTest, ChangeInterestAndUnwatchControlDispatch) {
    EventLoop loop;
    Pipe pipe;
    int calls = 0;
    // The write end of an empty pipe is always writable, so every poll with kW interest
    // dispatches.
    auto id = loop.Watch(pipe.writeEnd.get(), kW, [&](unsigned) { ++calls; });
    EXPECT_TRUE(loop.Turn(EventLoop::Wait::kPoll));
    // Interest 0 keeps the watch registered but silent; restoring kW resumes dispatch under the
    // same id.
    loop.ChangeInterest(id, 0);
    EXPECT_FALSE(loop.Turn(EventLoop::Wait::kPoll));
    loop.ChangeInterest(id, kW);
    EXPECT_TRUE(loop.Turn(EventLoop::Wait::kPoll));
    EXPECT_EQ(calls, 2);
    loop.Unwatch(id);
    EXPECT_FALSE(loop.Turn(EventLoop::Wait::kPoll));
    EXPECT_EQ(calls, 2);
    // Once unwatched, the id is unknown: ChangeInterest throws Error for it while Unwatch
    // tolerates it; Watch rejects a negative descriptor and AddTimer a 0 ms interval.
    EXPECT_THROW(loop.ChangeInterest(id, kR), Error);
    loop.Unwatch(id);  // unknown ids are ignored
    EXPECT_THROW(loop.Watch(-1, kR, [](unsigned) {}), Error);
    EXPECT_THROW(loop.AddTimer(0, [] {}), Error);
}

TEST(EventLoopTest, RemovedDuringTurnIsNeverCalledAgain) {
    EventLoop loop;
    // Both descriptors are reported by the same wait; whichever runs first removes the
    // other, which must then be skipped even though the kernel reported it.
    Pipe first;
    Pipe second;
    Put(first.writeEnd.get(), "x");
    Put(second.writeEnd.get(), "x");
    int calls = 0;
    // The ids are captured by reference and read only when a callback runs, by which time both
    // Watch calls have assigned them.
    EventLoop::WatchId firstId = 0;
    EventLoop::WatchId secondId = 0;
    firstId = loop.Watch(first.readEnd.get(), kR, [&](unsigned) {
        ++calls;
        loop.Unwatch(secondId);
    });
    secondId = loop.Watch(second.readEnd.get(), kR, [&](unsigned) {
        ++calls;
        loop.Unwatch(firstId);
    });
    EXPECT_TRUE(loop.Turn(EventLoop::Wait::kPoll));
    // Which callback runs first depends on dispatch order, so only the count is checked.
    EXPECT_EQ(calls, 1);
    // One of these ids is already gone; removing both clears the loop before the timer part.
    loop.Unwatch(firstId);
    loop.Unwatch(secondId);

    // Same for two timers due in the same turn.
    int fired = 0;
    EventLoop::TimerId timerA = 0;
    EventLoop::TimerId timerB = 0;
    timerA = loop.AddTimer(1, [&] {
        ++fired;
        loop.RemoveTimer(timerB);
    });
    timerB = loop.AddTimer(1, [&] {
        ++fired;
        loop.RemoveTimer(timerA);
    });
    // Sleeping 5 ms makes both 1 ms timers due in the same poll.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    loop.Turn(EventLoop::Wait::kPoll);
    EXPECT_EQ(fired, 1);
    loop.RemoveTimer(timerA);
    loop.RemoveTimer(timerB);

    // A callback that removes itself keeps running safely on its own captured state.
    Pipe self;
    Put(self.writeEnd.get(), "x");
    std::string seen;
    EventLoop::WatchId selfId = 0;
    // The callback unwatches itself before reading its captured label, so the loop must keep the
    // callable alive until it returns; the 64-character result shows the capture survived.
    selfId = loop.Watch(self.readEnd.get(), kR, [&, label = std::string(64, 'z')](unsigned) {
        loop.Unwatch(selfId);
        seen += label;
    });
    loop.Turn(EventLoop::Wait::kPoll);
    // The byte is never drained, so a remaining watch would dispatch here.
    EXPECT_FALSE(loop.Turn(EventLoop::Wait::kPoll));
    EXPECT_EQ(seen, std::string(64, 'z'));
}

TEST(EventLoopTest, NestedTurnDispatchesOthersButNotTheRunningCallback) {
    EventLoop loop;
    Pipe outer;
    Pipe inner;
    Put(outer.writeEnd.get(), "x");  // never drained: stays readable throughout
    int outerCalls = 0;
    int innerCalls = 0;
    bool nestedDispatched = false;
    loop.Watch(outer.readEnd.get(), kR, [&](unsigned) {
        // Only the first call does the nested work; the second call comes from the last outer
        // turn.
        if (++outerCalls > 1) return;
        Put(inner.writeEnd.get(), "y");
        // The nested poll sees both pipes readable but dispatches only inner, because outer's
        // callback is still running.
        nestedDispatched = loop.Turn(EventLoop::Wait::kPoll);
        EXPECT_EQ(innerCalls, 1);
    });
    loop.Watch(inner.readEnd.get(), kR, [&](unsigned) { ++innerCalls; });
    EXPECT_TRUE(loop.Turn(EventLoop::Wait::kPoll));
    EXPECT_TRUE(nestedDispatched);
    EXPECT_EQ(outerCalls, 1);
    EXPECT_EQ(innerCalls, 1);
    // Once the callback has returned its descriptor is watched normally again.
    EXPECT_TRUE(loop.Turn(EventLoop::Wait::kPoll));
    EXPECT_EQ(outerCalls, 2);
}

TEST(EventLoopTest, ReadinessDeliveredByNestedTurnIsNotRepeatedByOuterTurn) {
    EventLoop loop;
    Pipe a;
    Pipe b;
    Put(a.writeEnd.get(), "x");
    Put(b.writeEnd.get(), "x");
    int callsA = 0;
    int callsB = 0;
    bool nested = false;
    // Both pipes are reported by the outer wait; whichever callback runs first starts a single
    // nested poll, which dispatches the other, and the outer turn must then skip it, leaving each
    // count at 1.
    auto runNestedOnce = [&] {
        if (nested) return;
        nested = true;
        loop.Turn(EventLoop::Wait::kPoll);
    };
    loop.Watch(a.readEnd.get(), kR, [&](unsigned) {
        ++callsA;
        runNestedOnce();
    });
    loop.Watch(b.readEnd.get(), kR, [&](unsigned) {
        ++callsB;
        runNestedOnce();
    });
    loop.Turn(EventLoop::Wait::kPoll);
    EXPECT_EQ(callsA, 1);
    EXPECT_EQ(callsB, 1);
}

TEST(EventLoopTest, NestedTurnWithholdsOnlyTheRunningReadiness) {
    EventLoop loop;
    SocketPair pair;
    unsigned nestedReady = 0;
    int calls = 0;
    // A fresh socket has room to write and no input, so the first dispatch carries kW alone; the
    // nested turn then reports the new input as kR, withholding only the kW being handled.
    loop.Watch(pair.a.get(), kR | kW, [&](unsigned ready) {
        ++calls;
        if (ready != kW) {
            nestedReady = ready;
            return;
        }
        // Running for writability: a nested turn still reports new input to us.
        Put(pair.b.get(), "x");
        loop.Turn(EventLoop::Wait::kPoll);
    });
    loop.Turn(EventLoop::Wait::kPoll);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(nestedReady, kR);
}

TEST(EventLoopTest, RepeatingTimerFiresUntilRemoved) {
    EventLoop loop;
    int fired = 0;
    auto id = loop.AddTimer(2, [&] { ++fired; });
    // Each turn ends when the 2 ms timer is due; the cap of 100 turns keeps a broken timer from
    // hanging the test.
    for (int turns = 0; fired < 3 && turns < 100; ++turns)
        loop.Turn(std::chrono::milliseconds(1000));
    EXPECT_EQ(fired, 3);
    loop.RemoveTimer(id);
    // With the only timer removed, a 10 ms wait dispatches nothing and returns false.
    EXPECT_FALSE(loop.Turn(std::chrono::milliseconds(10)));
    EXPECT_EQ(fired, 3);
}

TEST(EventLoopTest, RunningTimerIsNotReenteredByNestedTurns) {
    EventLoop loop;
    int depth = 0;
    int maxDepth = 0;
    int slowFired = 0;
    int otherFired = 0;
    // depth counts calls in progress, so maxDepth above 1 would mean the timer ran inside itself.
    auto slow = loop.AddTimer(1, [&] {
        maxDepth = std::max(maxDepth, ++depth);
        if (depth > 1) {  // re-entered: record it, but do not recurse further
            --depth;
            return;
        }
        ++slowFired;
        // The nested turns outlast this timer's interval several times over.
        for (int i = 0; i < 5; ++i) loop.Turn(std::chrono::milliseconds(5));
        --depth;
    });
    loop.AddTimer(2, [&] { ++otherFired; });
    for (int turns = 0; slowFired < 2 && turns < 100; ++turns)
        loop.Turn(std::chrono::milliseconds(1000));
    loop.RemoveTimer(slow);
    EXPECT_EQ(slowFired, 2);
    // A second slow firing only after the first returned, never inside it.
    EXPECT_EQ(maxDepth, 1);
    EXPECT_GT(otherFired, 0);
}

TEST(EventLoopTest, TurnPollsWithZeroAndOtherwiseSleepsInTheKernel) {
    EventLoop loop;
    Pipe pipe;
    int calls = 0;
    loop.Watch(pipe.readEnd.get(), kR, [&](unsigned) { ++calls; });
    // Nothing has been written, so the poll returns at once without dispatching.
    EXPECT_FALSE(loop.Turn(EventLoop::Wait::kPoll));

    // An idle wait returns without dispatching, and spends its time asleep.
    auto wallStart = std::chrono::steady_clock::now();
    // std::clock counts process CPU time; a wait that spun instead of sleeping would use most of
    // the wall time.
    std::clock_t cpuStart = std::clock();
    EXPECT_FALSE(loop.Turn(std::chrono::milliseconds(60)));
    double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    auto wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart)
            .count();
    // 50 rather than 60 leaves slack for coarse timers.
    EXPECT_GE(wallMs, 50.0);
    EXPECT_LT(cpuMs, wallMs / 2);

    // A long wait ends when a descriptor becomes ready.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Put(pipe.writeEnd.get(), "x");
    });
    EXPECT_TRUE(loop.Turn(std::chrono::milliseconds(10000)));
    writer.join();
    EXPECT_EQ(calls, 1);

    // An unbounded wait ends when a timer is due.
    EventLoop timerLoop;
    int fired = 0;
    timerLoop.AddTimer(10, [&] { ++fired; });
    // With no descriptors, an unbounded turn can only end through the 10 ms timer, and firing it
    // counts as a dispatch.
    EXPECT_TRUE(timerLoop.Turn(EventLoop::Wait::kForever));
    EXPECT_EQ(fired, 1);
}

// Hooks run before every wait, nested turns included, in the order they were added, until
// they are removed.
TEST(EventLoopTest, BeforeWaitHooksRunAheadOfEveryWaitUntilRemoved) {
    EventLoop loop;
    std::vector<std::string> calls;
    const EventLoop::HookId first = loop.AddBeforeWaitHook([&] { calls.push_back("first"); });
    loop.AddBeforeWaitHook([&] { calls.push_back("second"); });
    Pipe pipe;
    int nestedTurns = 0;
    loop.Watch(pipe.readEnd.get(), kR, [&](unsigned) {
        char byte;
        // Draining the byte keeps the nested poll from dispatching this watcher, so the hooks are
        // the only thing it adds.
        ASSERT_EQ(::read(pipe.readEnd.get(), &byte, 1), 1);
        calls.push_back("callback");
        loop.Turn(EventLoop::Wait::kPoll);
        ++nestedTurns;
    });
    Put(pipe.writeEnd.get(), "x");
    loop.Turn(std::chrono::milliseconds(1000));
    ASSERT_EQ(nestedTurns, 1);
    // The hooks ran once before the outer wait and again before the nested poll, each time in the
    // order they were added.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "callback", "first", "second"}));

    loop.RemoveBeforeWaitHook(first);
    loop.RemoveBeforeWaitHook(9999);  // unknown ids are ignored
    calls.clear();
    loop.Turn(EventLoop::Wait::kPoll);
    // A poll still runs the remaining hook.
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
}

TEST(EventLoopTest, RunTurnsUntilStopped) {
    EventLoop loop;
    int fired = 0;
    bool runningInside = false;
    loop.AddTimer(1, [&] {
        runningInside = loop.IsRunning();
        // Stop is called from inside a callback; IsRunning is true only while Run is active.
        if (++fired == 3) loop.Stop();
    });
    EXPECT_FALSE(loop.IsRunning());
    loop.Run();
    EXPECT_EQ(fired, 3);
    EXPECT_TRUE(runningInside);
    EXPECT_FALSE(loop.IsRunning());
}

// A clock of the test's own that decides the loop's waits, as the test kit's clock does: every
// wait moves its time instead of passing.
class DecidingClock : public LoopClock {
  public:
    std::chrono::steady_clock::time_point SteadyNow() const override { return now; }
    bool DecidesWaits() const override { return true; }
    // Each budget is recorded; only a positive one moves the clock, so -1 for an unbounded wait
    // leaves the time as it was.
    int WaitFor(int budgetMs) override {
        budgets.push_back(budgetMs);
        if (budgetMs > 0) now += std::chrono::milliseconds(budgetMs);
        return 0;
    }
    // Starts at the real time and afterwards moves only through WaitFor.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    std::vector<int> budgets;
};

TEST(EventLoopTest, AClockThatDecidesWaitsIsAskedInsteadOfWaiting) {
    DecidingClock clock;
    EventLoop loop(&clock);
    int ticks = 0;
    // Each unbounded turn asks for exactly the 500 ms until the timer is due; the clock jumps by
    // that amount, so the timer fires, and four turns cover 2000 ms of simulated time.
    loop.AddTimer(500, [&] { ++ticks; });
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(loop.Turn(EventLoop::Wait::kForever));
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(clock.budgets, (std::vector<int>{500, 500, 500, 500}));
    EXPECT_EQ(loop.Now(), clock.now);
    // Well under the simulated two seconds of real time shows that the loop never slept itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400))
        << "two seconds of timers took no real time";

    // A wait shorter than the timer's is all the clock is asked for; a poll asks nothing.
    loop.Turn(std::chrono::milliseconds(200));
    EXPECT_EQ(clock.budgets.back(), 200);
    const std::size_t asked = clock.budgets.size();
    loop.Turn(EventLoop::Wait::kPoll);
    EXPECT_EQ(clock.budgets.size(), asked);
}

TEST(EventLoopTest, EachFormOfWaitAsksTheClockForItsBudget) {
    // No timer: the budget is the turn's own (-1: without limit; none asked: a poll).
    struct Case {
        std::string what;
        std::function<bool(EventLoop&)> turn;
        std::vector<int> asked;
    };
    // 0 ms and negative bounds act as a poll; 30 days is 2,592,000,000 ms, above the 2,147,483,647
    // an int holds, so the budget is clamped to the int maximum.
    const std::vector<Case> cases = {
        {"poll", [](EventLoop& loop) { return loop.Turn(EventLoop::Wait::kPoll); }, {}},
        {"forever", [](EventLoop& loop) { return loop.Turn(EventLoop::Wait::kForever); }, {-1}},
        {"0 ms", [](EventLoop& loop) { return loop.Turn(std::chrono::milliseconds(0)); }, {}},
        {"1 ms", [](EventLoop& loop) { return loop.Turn(std::chrono::milliseconds(1)); }, {1}},
        {"negative", [](EventLoop& loop) { return loop.Turn(std::chrono::milliseconds(-5)); }, {}},
        {"longer than an int",
         [](EventLoop& loop) { return loop.Turn(std::chrono::hours(24 * 30)); },
         {std::numeric_limits<int>::max()}},
    };
    for (const Case& c : cases) {
        DecidingClock clock;
        EventLoop loop(&clock);
        // With no timers or descriptors, no form of wait dispatches anything.
        EXPECT_FALSE(c.turn(loop)) << c.what;
        EXPECT_EQ(clock.budgets, c.asked) << c.what;
    }
}

TEST(EventLoopTest, AReadyDescriptorIsDispatchedWithoutAskingTheClock) {
    DecidingClock clock;
    EventLoop loop(&clock);
    Pipe pipe;
    int reads = 0;
    // Reads until the nonblocking pipe is empty, so both bytes are taken in one dispatch.
    loop.Watch(pipe.readEnd.get(), kR, [&](unsigned) {
        char byte;
        while (::read(pipe.readEnd.get(), &byte, 1) == 1) ++reads;
    });
    Put(pipe.writeEnd.get(), "ab");
    EXPECT_TRUE(loop.Turn(EventLoop::Wait::kForever));
    EXPECT_EQ(reads, 2);
    // Readiness the kernel already reports is dispatched without asking the clock, even for an
    // unbounded wait.
    EXPECT_TRUE(clock.budgets.empty());
}

}  // namespace
}  // namespace formlet
