#include "engine/server/housekeeping.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/server/housekeeping_schedule.h"
#include "formlet/controls.h"
#include "formlet/error.h"
#include "formlet/progress_bar.h"
#include "tests/support/server_fixture.h"
#include "tests/support/trace_lines.h"

namespace formlet {
namespace {

using testing::LoopbackClient;
using testing::TraceLinesOf;
using testing::TurnUntil;

class Housekeeping : public testing::ServerFixture {};

// The README's progress handler, on an engine whose clock is the real one, so that the
// once-a-second housekeeping runs while the handler waits, with the port hang at its default 0.
// The click is answered (303) once the handler ends, and the handler runs once.
class HousekeepingOnTheRealClock : public testing::BasicServerFixture<SystemClock> {};

TEST_F(HousekeepingOnTheRealClock, AClickWhoseHandlerWaitsInPauseIsAnsweredOnce) {
    mainForm.Add<CommandButton>("Pack", {240, 600, 1200, 400}).Caption("Pack");
    auto& bar = mainForm.Add<ProgressBar>("Bar1", {240, 1500, 4000, 300});
    int runs = 0;
    mainForm.On("Pack_Click", [&] {
        ++runs;
        for (int step = 1; step <= 5; ++step) {
            bar.SetValue(step * 20);
            server.WebPB(Value(bar), 1, true);  // the bar's page reloads every second
            server.pause(Value(0.5));           // and the server answers meanwhile
        }
    });
    StartServer();  // httpPortHang stays at its default, 0

    LoopbackClient client(port);
    const std::string body = "Main.COMMANDBUTTON.Pack.click=Pack";
    client.Send("POST /FMC1test HTTP/1.1\r\nHost: localhost\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
    const std::string answer = client.ReadUntilClosed(loop, 10000);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 303 See Other\r\n")) << answer.substr(0, 200);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(bar.value(), 100);
}

// An idle program sleeps until its idle time-out instead of waking every second. A connection
// wakes housekeeping, which watches it every second and sleeps again once it is gone; a shorter
// time-out is not slept past, and past it the start form is asked every second as before.
TEST_F(HousekeepingOnTheRealClock, AnIdleProgramSleepsUntilItsTimeOut) {
    int heard = 0;
    mainForm.OnQueryUnload([&] { ++heard; });
    server.httpTimeoutSeconds(30);
    StartServer();
    const HousekeepingSchedule& schedule = engine.housekeeping();
    EXPECT_EQ(schedule.ArmedMs(), 1000);
    ASSERT_TRUE(TurnUntil(
        loop, [&] { return schedule.ArmedMs() != 1000; }, 3000));
    EXPECT_GE(schedule.ArmedMs(), 29000);
    EXPECT_LE(schedule.ArmedMs(), 30000);

    const int asleep = schedule.ArmedMs();
    LoopbackClient client(port);
    ASSERT_TRUE(TurnUntil(loop, [&] { return schedule.ArmedMs() == 1000; }))
        << "an open connection is watched every second";
    EXPECT_EQ(engine.ConnectionCount, 1);
    client.Send("GET /nothing.txt HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_TRUE(client.ReadUntilClosed(loop, 3000).starts_with("HTTP/1.1 404 "));
    // Asleep again as soon as the connection is gone, before any tick could come.
    ASSERT_TRUE(TurnUntil(
        loop, [&] { return schedule.ArmedMs() > 1000; }, 900));
    EXPECT_LE(schedule.ArmedMs(), asleep);
    EXPECT_EQ(engine.ConnectionCount, 0);
    EXPECT_EQ(heard, 0);

    server.httpTimeoutSeconds(1);
    EXPECT_EQ(schedule.ArmedMs(), 1000) << "the old time-out would be slept past";
    ASSERT_TRUE(TurnUntil(
        loop, [&] { return heard >= 2; }, 5000));
    EXPECT_EQ(schedule.ArmedMs(), 1000);
}

// How long housekeeping may sleep: a second while a connection is open or the program is idle
// past (or within a second of) its time-out, else until the first whole second after it.
TEST_F(Housekeeping, TheNextTickFollowsOpenConnectionsAndTheIdleTimeOut) {
    struct Case {
        std::int16_t timeOut;
        double idleSeconds;
        int expectedMs;
    };
    const Case cases[] = {
        {10, 0, 11000}, {10, 3.2, 7000}, {10, 8.9, 2000}, {10, 9.5, 1000}, {10, 12, 1000},
        {0, 0, 1000},   {-5, 0, 1000},   {1, 0.5, 1000},  {2, 0, 3000},    {32767, 0, 32768000},
    };
    StartServer();
    for (const Case& c : cases) {
        server.httpTimeoutSeconds(c.timeOut);
        engine.state().LastRequestTime = engine.Now();
        clock.AdvanceSeconds(c.idleSeconds);
        EXPECT_EQ(HousekeepingSchedule::NextTickMs(engine), c.expectedMs)
            << c.timeOut << " s time-out, idle " << c.idleSeconds << " s";
    }
    server.httpTimeoutSeconds(10);
    engine.state().LastRequestTime = engine.Now();
    LoopbackClient client(port);
    ASSERT_TRUE(TurnUntil(loop, [&] { return engine.ConnectionCount == 1; }));
    EXPECT_EQ(HousekeepingSchedule::NextTickMs(engine), 1000);
}

// Housekeeping runs while any control holds it: unloading one of two leaves it running, the
// last one stops it.
TEST_F(Housekeeping, RunsUntilTheLastControlIsUnloaded) {
    EXPECT_EQ(engine.housekeeping().ArmedMs(), 1000);
    {
        Form other("Other");
        other.Add<Formlet>("Formlet2", Rect{}, engine);
        other.SetVisible(false);  // loads the form, so that it can be unloaded
        other.Unload();
        EXPECT_EQ(engine.housekeeping().ArmedMs(), 1000);
    }
    mainForm.SetVisible(false);
    mainForm.Unload();
    EXPECT_EQ(engine.housekeeping().ArmedMs(), 0);
    engine.housekeeping().Wake();
    EXPECT_EQ(engine.housekeeping().ArmedMs(), 0) << "nothing holds it";
}

TEST_F(Housekeeping, ConnectionsOlderThanThePortHangAreClosedStrictlyAfterIt) {
    server.httpPortHang(35);
    server.httpHeaderTimeout(40);  // so that the silent connection lives to the port hang
    server.httpTimeoutSeconds(1000);
    StartServer();
    LoopbackClient client(port);
    ASSERT_TRUE(TurnUntil(loop, [&] { return engine.ConnectionCount == 1; }));

    clock.AdvanceSeconds(35);
    server.Timer1_Timer();
    EXPECT_EQ(engine.ConnectionCount, 1) << "exactly 35 seconds is not too old";
    EXPECT_TRUE(engine.connections[1].open);

    clock.AdvanceSeconds(0.5);
    server.Timer1_Timer();
    EXPECT_EQ(engine.ConnectionCount, 0);
    EXPECT_TRUE(client.WaitForClose(loop, 2000));

    server.Timer1_Timer();
    EXPECT_EQ(engine.ConnectionCount, 0) << "a closed connection is counted down once";
}

TEST_F(Housekeeping, ConnectionsThatDoNotCompleteTheirRequestGoAtTheHeaderTimeout) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"nothing", ""},
        {"part of a request line", "GET /x"},
        {"a header block without its end", "GET /x.txt HTTP/1.1\r\nHost: a\r\n"},
        {"a body shorter than announced",
         "POST /x.txt HTTP/1.1\r\nContent-Length: 100\r\n\r\nonly ten.."},
    };
    server.httpPortHang(100);
    server.httpTimeoutSeconds(1000);
    StartServer();
    WritePage("big.bin", std::string(4 * 1024 * 1024, 'b'));
    // A slow reader has completed its request: only the port hang ends it.
    LoopbackClient reader(port, 4096);
    reader.Send("GET /big.bin HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(TurnUntil(loop, [&] { return engine.connections[1].answered; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackClient client(port);
        client.Send(c.bytes);
        ASSERT_TRUE(TurnUntil(loop, [&] { return engine.ConnectionCount == 2; }));

        clock.AdvanceSeconds(10);
        server.Timer1_Timer();
        EXPECT_EQ(engine.ConnectionCount, 2) << "exactly the header time-out is not too long";
        clock.AdvanceSeconds(0.5);
        server.Timer1_Timer();
        EXPECT_EQ(engine.ConnectionCount, 1);
        EXPECT_TRUE(client.WaitForClose(loop, 2000));
        EXPECT_FALSE(reader.closedByPeer());
    }
    server.httpHeaderTimeout(3);  // a host's own time-out
    LoopbackClient client(port);
    ASSERT_TRUE(TurnUntil(loop, [&] { return engine.ConnectionCount == 2; }));
    clock.AdvanceSeconds(3.5);
    server.Timer1_Timer();
    EXPECT_EQ(engine.ConnectionCount, 1);

    EXPECT_FALSE(reader.closedByPeer());
    clock.AdvanceSeconds(100 - 4 * 10.5 - 3.5);
    server.Timer1_Timer();
    EXPECT_EQ(engine.ConnectionCount, 1) << "the reader is not yet too old";
    clock.AdvanceSeconds(0.5);
    server.Timer1_Timer();
    EXPECT_EQ(engine.ConnectionCount, 0) << "the reader goes at the port hang";
}

// One member's check takes the indices 0 to 100 and refuses each index past either end, naming
// it in one fixed sentence.
TEST_F(Housekeeping, OneMembersCheckTakesIndicesZeroToAHundred) {
    server.httpPortHang(1000);  // nothing is old enough to close
    StartServer();
    // Member 0 (the listener) is checked under each index: no member of those indices is open,
    // so nothing is closed and nothing counted.
    for (const std::int16_t index : {0, 1, 100}) {
        EXPECT_NO_THROW(GarbageCollection(engine, 0, index)) << index;
    }
    EXPECT_EQ(engine.ConnectionCount, 0);
    for (const std::int16_t index : {-1, 101, -32768, 32767}) {
        try {
            GarbageCollection(engine, 1, index);
            ADD_FAILURE() << index << " was taken";
        } catch (const Error& failure) {
            EXPECT_EQ(std::string(failure.what()), std::string("connection index ")
                                                       .append(std::to_string(index))
                                                       .append(" is outside 0 to 100"));
        }
    }
}

TEST_F(Housekeeping, TheStartFormHearsQueryUnloadOnEveryTickOnceIdle) {
    int calls = 0;
    mainForm.On("Queryunload", [&] { ++calls; });
    server.httpTimeoutSeconds(100);
    StartServer();

    clock.AdvanceSeconds(100);
    server.Timer1_Timer();
    EXPECT_EQ(calls, 0) << "100 idle seconds are not more than 100";
    clock.AdvanceSeconds(0.5);
    server.Timer1_Timer();
    server.Timer1_Timer();
    EXPECT_EQ(calls, 2);

    // A routed request resets the idle time.
    WritePage("x.txt", "x");
    Get("/x.txt");
    server.Timer1_Timer();
    EXPECT_EQ(calls, 2);
}

TEST_F(Housekeeping, EachConnectionAgesFromItsOwnAcceptTime) {
    server.httpPortHang(35);
    server.httpHeaderTimeout(40);
    server.httpTimeoutSeconds(1000);
    StartServer();
    LoopbackClient first(port);
    ASSERT_TRUE(TurnUntil(loop, [&] { return engine.ConnectionCount == 1; }));
    clock.AdvanceSeconds(20);
    LoopbackClient second(port);
    ASSERT_TRUE(TurnUntil(loop, [&] { return engine.ConnectionCount == 2; }));

    clock.AdvanceSeconds(16);  // the first is 36 seconds old, the second 16
    server.Timer1_Timer();
    EXPECT_TRUE(first.WaitForClose(loop, 2000));
    EXPECT_FALSE(engine.connections[1].open);
    EXPECT_TRUE(engine.connections[2].open) << "the younger connection went with the older";
    EXPECT_EQ(engine.ConnectionCount, 1);

    // A member taken again ages from the new accept, not from its previous connection's.
    LoopbackClient third(port);
    ASSERT_TRUE(TurnUntil(loop, [&] { return engine.ConnectionCount == 2; }));
    ASSERT_TRUE(engine.connections[1].open);
    clock.AdvanceSeconds(20);  // the second is 36, the third 20
    server.Timer1_Timer();
    EXPECT_TRUE(second.WaitForClose(loop, 2000));
    EXPECT_TRUE(engine.connections[1].open) << "the third connection aged from an older accept";
    EXPECT_EQ(engine.ConnectionCount, 1);
}

TEST_F(Housekeeping, TheIdleQueryUnloadGoesToTheStartFormAfterTheVisitorSwitchedForms) {
    Form other("Other");
    int startCalls = 0;
    int otherCalls = 0;
    mainForm.On("QueryUnload", [&] { ++startCalls; });
    other.On("QueryUnload", [&] { ++otherCalls; });
    server.httpTimeoutSeconds(10);
    StartServer();
    server.SetCurrentForm(Value(other));
    ASSERT_EQ(engine.navigation().CurrentForm, &other);

    clock.AdvanceSeconds(11);
    server.Timer1_Timer();
    EXPECT_EQ(startCalls, 1);
    EXPECT_EQ(otherCalls, 0);
}

// QueryUnload is the host's to take or leave: an idle start form without it traces nothing on
// the ticks that offer it, while one whose QueryUnload fails is traced on each.
TEST_F(Housekeeping, OnlyAFailingQueryUnloadIsTraced) {
    server.httpTimeoutSeconds(1);
    StartServer();
    clock.AdvanceSeconds(5);
    const auto twoTicks = [&] {
        server.Timer1_Timer();
        server.Timer1_Timer();
    };
    EXPECT_EQ(TraceLinesOf(twoTicks), std::vector<std::string>{});
    mainForm.On("QueryUnload", [] { throw std::runtime_error("cannot unload"); });
    const std::vector<std::string> lines = TraceLinesOf(twoTicks);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with("): cannot unload")) << lines[1];
}

TEST_F(Housekeeping, WithoutAStartFormTheIdleTimeCallsNothing) {
    // A current form but no start: the server was never started.
    int calls = 0;
    mainForm.On("QueryUnload", [&] { ++calls; });
    server.httpTimeoutSeconds(1);
    server.SetCurrentForm(Value(mainForm));
    clock.AdvanceSeconds(5);
    server.Timer1_Timer();
    server.Timer1_Timer();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(server.ReturnFirstPort(8000), Value());
}

TEST_F(Housekeeping, TheControlsOwnTimerRunsHousekeepingEverySecond) {
    // Nothing here calls the timer's handler: only the loop turns, as a host's would.
    std::vector<std::chrono::steady_clock::time_point> heard;
    mainForm.On("QueryUnload", [&] { heard.push_back(std::chrono::steady_clock::now()); });
    server.httpPortHang(5);
    server.httpTimeoutSeconds(5);
    StartServer();
    LoopbackClient client(port);
    ASSERT_TRUE(TurnUntil(loop, [&] { return engine.ConnectionCount == 1; }));

    clock.AdvanceSeconds(6);
    EXPECT_TRUE(client.WaitForClose(loop, 1500)) << "no tick closed the old connection";
    EXPECT_EQ(engine.ConnectionCount, 0);
    // The loop's timer runs on real time: the bounds leave room for a machine busy with other
    // work, and still tell a one-second tick from none or from the five-second limits above.
    ASSERT_TRUE(TurnUntil(
        loop, [&] { return heard.size() >= 2; }, 4000));
    const auto between = heard[1] - heard[0];
    EXPECT_GE(between, std::chrono::milliseconds(900));
    EXPECT_LE(between, std::chrono::milliseconds(2900));
}

TEST_F(Housekeeping, StalePageFilesArePurgedAtStart) {
    struct Case {
        const char* name;
        double ageSeconds;
        bool deleted;
    };
    const Case cases[] = {
        {"fmc1abc.html", 301, true},  {"FMC1xyz.HTML", 1000, true}, {"FMC1new.html", 299, false},
        {"FMC1abc.htm", 1000, false}, {"page.html", 1000, false},   {"PBpb1.html", 1000, false},
    };
    for (const Case& c : cases) {
        WritePage(c.name, "old");
        SetModificationTime(pages.File(c.name), AddSeconds(clock.Now(), -c.ageSeconds));
    }
    StartServer();
    for (const Case& c : cases) EXPECT_EQ(!IsRegularFile(pages.File(c.name)), c.deleted) << c.name;
}

TEST_F(Housekeeping, AMissingPageDirectoryDeletesNothingAndStartsNormally) {
    port = testing::FreePort();
    server.HTTPPort(port);
    server.HTMLPageDirectory(pages.File("missing"));
    EXPECT_NO_THROW(server.StartServer());
    EXPECT_EQ(engine.sockets().State(0), SocketState::kListening);
}

}  // namespace
}  // namespace formlet
