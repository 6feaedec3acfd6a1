// Timer controls on the engine's loop: which are armed as their controls change, and what a
// tick raises, under the same rule as a posted click (handlers never nest).

#include "engine/server/control_timers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formlet/controls.h"
#include "tests/support/server_fixture.h"

namespace formlet {
namespace {

class ControlTimersTest : public testing::ServerFixture {
  protected:
    // Lets the arming follow the edits made so far (it does before every wait of the loop).
    std::optional<int> ArmedAfterTurn(const Timer& timer) {
        // A poll turn waits for nothing, so the check returns at once instead of blocking on an
        // idle loop.
        loop.Turn(EventLoop::Wait::kPoll);
        return timers().ArmedInterval(timer);
    }
    ControlTimers& timers() { return engine.controlTimers(); }
};

TEST_F(ControlTimersTest, EnabledTimersWithAnIntervalAreArmedAndFollowTheirEdits) {
    auto& running = mainForm.Add<Timer>("Running").Interval(100);
    auto& noInterval = mainForm.Add<Timer>("NoInterval");
    auto& disabled = mainForm.Add<Timer>("Disabled").Interval(50).Enabled(false);
    auto& member = mainForm.AddMember<Timer>("Tick", 2).Interval(30);
    EXPECT_EQ(ArmedAfterTurn(running), 100);
    EXPECT_EQ(timers().ArmedInterval(noInterval), std::nullopt);
    EXPECT_EQ(timers().ArmedInterval(disabled), std::nullopt);
    EXPECT_EQ(timers().ArmedInterval(member), 30);
    EXPECT_EQ(timers().ArmedCount(), 2u);

    struct Case {
        const char* what;
        std::function<void()> edit;
        const Timer& timer;
        std::optional<int> armed;
    };
    // The edits accumulate over the cases, so "a new interval is armed anew" relies on Disabled
    // having been enabled by the third case. Afterwards Running and Tick are stopped while
    // NoInterval (20) and Disabled (75) are armed, which gives the count of two checked below.
    const Case cases[] = {
        {"interval 0 stops", [&] { running.SetInterval(0); }, running, std::nullopt},
        {"an interval by name starts", [&] { noInterval.Set("Interval", Value(20)); }, noInterval,
         20},
        {"enabled by name starts", [&] { disabled.Set("Enabled", Value(true)); }, disabled, 50},
        {"disabled stops", [&] { member.Enabled(false); }, member, std::nullopt},
        {"a new interval is armed anew", [&] { disabled.Interval(75); }, disabled, 75},
    };
    for (const Case& c : cases) {
        c.edit();
        EXPECT_EQ(ArmedAfterTurn(c.timer), c.armed) << c.what;
    }
    EXPECT_EQ(timers().ArmedCount(), 2u);

    {
        // The form lives only in this block, so its timer's disarming can be checked once it is
        // destroyed; while it lives, Brief raises the count to three.
        Form passing("Passing");
        auto& brief = passing.Add<Timer>("Brief").Interval(10);
        EXPECT_EQ(ArmedAfterTurn(brief), 10);
        EXPECT_EQ(timers().ArmedCount(), 3u);
        // Loose is added to no form, so it stays unarmed despite its interval.
        Timer loose("Loose");
        loose.Interval(10);
        EXPECT_EQ(ArmedAfterTurn(loose), std::nullopt) << "a timer on no form never ticks";
    }
    // The turn lets the arming notice that Passing is gone before the count is read.
    loop.Turn(EventLoop::Wait::kPoll);
    EXPECT_EQ(timers().ArmedCount(), 2u) << "a destroyed form's timer is disarmed";
}

// Tick takes the form, the timer and the interval it was armed with; passing each timer's own
// interval makes these ticks current. The member's handler is registered as "poll_timer" and still
// receives the tick of the member named Poll, with its index 3.
TEST_F(ControlTimersTest, ATickRaisesTheTimerHandlerInsideTheHandlerScopeWithAMembersIndex) {
    auto& single = mainForm.Add<Timer>("Clock").Interval(1000);
    auto& member = mainForm.AddMember<Timer>("Poll", 3).Interval(500);
    std::vector<std::string> seen;
    single.OnTimer([&] {
        seen.push_back(engine.state().HostHandlerRunning ? "Clock in scope" : "Clock unguarded");
    });
    mainForm.On("poll_timer",
                [&](const Value& index) { seen.push_back("Poll " + index.ToText()); });
    timers().Tick(mainForm, single, 1000);
    timers().Tick(mainForm, member, 500);
    EXPECT_EQ(seen, (std::vector<std::string>{"Clock in scope", "Poll 3"}));
    EXPECT_FALSE(engine.state().HostHandlerRunning);

    // A handler by name for Clock that throws must be absorbed by Tick, and the handler scope must
    // still end.
    mainForm.On("Clock_Timer", [] { throw std::runtime_error("the host's own failure"); });
    EXPECT_NO_THROW(timers().Tick(mainForm, single, 1000));
    EXPECT_FALSE(engine.state().HostHandlerRunning);
}

// A tick is raised only when no host handler runs, the timer is still enabled and the interval
// passed matches the one the timer has now.
TEST_F(ControlTimersTest, NoTickWhileAHandlerRunsNorAfterTheTimerStopsOrChanges) {
    auto& timer = mainForm.Add<Timer>("Clock").Interval(1000);
    int ticks = 0;
    timer.OnTimer([&] { ++ticks; });
    {
        // Holding a HostHandlerScope marks a handler as running, as a click's handler would.
        HostHandlerScope clickRunning(engine.state());
        timers().Tick(mainForm, timer, 1000);
    }
    EXPECT_EQ(ticks, 0) << "a handler is running";
    // 250 differs from the timer's 1000, so this tick counts as stale.
    timers().Tick(mainForm, timer, 250);
    EXPECT_EQ(ticks, 0) << "armed with another interval than the timer has now";
    timer.Enabled(false);
    timers().Tick(mainForm, timer, 1000);
    EXPECT_EQ(ticks, 0) << "disabled since it was armed";
    timer.Enabled(true);
    // Re-enabled with its interval unchanged at 1000, the same tick is current again and raises
    // the handler once.
    timers().Tick(mainForm, timer, 1000);
    EXPECT_EQ(ticks, 1);
}

// A tick's handler that lets the loop turn (as pause does) sees a visitor's click served
// meanwhile, but the click applies nothing and raises nothing, as during a click's handler.
TEST_F(ControlTimersTest, AClickPostedWhileATickRunsAppliesNothing) {
    auto& box = mainForm.Add<TextBox>("Text1");
    // If Command1's handler ever runs, the test fails, which shows the posted click is not raised
    // during the tick.
    mainForm.Add<CommandButton>("Command1").OnClick([] { FAIL() << "a handler nested"; });
    auto& timer = mainForm.Add<Timer>("Clock").Interval(1000);
    std::string answer;
    // Inside the tick's handler the test posts an edit of Text1 and a click of Command1; Exchange
    // turns the loop, so the server answers while the handler is still running.
    timer.OnTimer([&] {
        const std::string body =
            "Main.TEXTBOX.Text1.text=typed&Main.COMMANDBUTTON.Command1.click=Go";
        answer = testing::Exchange(loop, port,
                                   "POST /FMC1test HTTP/1.1\r\nContent-Length: " +
                                       std::to_string(body.size()) + "\r\n\r\n" + body);
    });
    StartServer();
    timers().Tick(mainForm, timer, 1000);
    // The request is still answered 200, but Text1 stays empty because nothing posted during a
    // handler is applied.
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK")) << answer.substr(0, 200);
    EXPECT_EQ(box.text(), "");
}

TEST_F(ControlTimersTest, TheLoopRaisesAnArmedTimersHandlerWhileItTurns) {
    int ticks = 0;
    // A one-millisecond interval lets the real loop arm the timer and fire it at least twice;
    // TurnUntil reports false if that never happens.
    mainForm.Add<Timer>("Clock").Interval(1).OnTimer([&] { ++ticks; });
    EXPECT_TRUE(testing::TurnUntil(loop, [&] { return ticks >= 2; }));
}

}  // namespace
}  // namespace formlet
