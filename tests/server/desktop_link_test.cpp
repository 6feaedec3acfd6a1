/*
 * Tests how DesktopLink loads a desktop face and drives it from the engine's event loop, using
 * RecordingFace, which counts what it is asked to do and offers a pipe as its display connection.
 * The fixture builds the link lazily through Link(), whose loader records the DesktopUser and
 * either fails with a message or hands out a fresh RecordingFace kept in `face`. ShowOnDesktop
 * sets GUIUser, shows the form and turns once so that the face loads. Later turns show when the
 * link synchronizes windows, handles connection input, raises queued clicks and waits on messages,
 * with clicks held to the same no-nesting rule as request handlers.
 */
#include "engine/server/desktop_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>

#include "engine/os/clock.h"
#include "formlet/controls.h"
#include "formlet/form.h"
#include "formlet/option_button.h"

namespace formlet {
namespace {

// A face that records what the link asks of it; its "display connection" is a pipe the test
// writes into.
class RecordingFace : public DesktopFace {
  public:
    // The pipe is non-blocking so that HandleEvents can drain it until read returns nothing,
    // without stalling the loop.
    RecordingFace() {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        readEnd_ = FileDescriptor(fds[0]);
        writeEnd = FileDescriptor(fds[1]);
    }
    int ConnectionDescriptor() const override { return readEnd_.get(); }
    // Draining every byte clears the readable state, so the loop does not report the connection
    // again; `handled` counts calls, not bytes.
    void HandleEvents() override {
        char buffer[64];
        while (::read(readEnd_.get(), buffer, sizeof buffer) > 0) {
        }
        ++handled;
        if (onEvents) onEvents();
    }
    bool Busy() const override { return busy; }
    bool Lost() const override { return lost; }
    bool EventsQueued() const override { return queued; }
    void Synchronize() override { ++synchronized; }
    void OpenMessage(const std::string& text, const std::string& title) override {
        messages.push_back(title + ": " + text);
        messageOpen = true;
    }
    bool MessageOpen() const override { return messageOpen; }
    // Counts only messages closed while still open, so a message answered by clearing messageOpen
    // directly leaves this at zero.
    void CloseMessage() override {
        messageOpen = false;
        ++closedUnanswered;
    }

    FileDescriptor writeEnd;
    int handled = 0;
    int synchronized = 0;
    bool queued = false;
    bool busy = false;
    bool lost = false;
    bool messageOpen = false;
    int closedUnanswered = 0;
    std::vector<std::string> messages;
    std::function<void()> onEvents;  // what the person at the desktop does meanwhile

  private:
    FileDescriptor readEnd_;
};

class DesktopLinkTest : public ::testing::Test {
  protected:
    // A link whose loader hands out `face_` (or fails when `loadFails` is set).
    DesktopLink& Link() {
        // The link is made once and then kept; the loader runs only when the link decides to load
        // a face, and each run is counted in `loads`.
        if (!link_) {
            link_ = std::make_unique<DesktopLink>(
                loop, state,
                [this](DesktopUser& user, std::string& failure) -> std::unique_ptr<DesktopFace> {
                    ++loads;
                    user_ = &user;
                    // On failure the loader fills `failure` and returns null, and the link turns
                    // that text into its warning line.
                    if (loadFails) {
                        failure = "no display (DISPLAY is not set)";
                        return nullptr;
                    }
                    auto made = std::make_unique<RecordingFace>();
                    face = made.get();
                    return made;
                },
                &warnings);
        }
        return *link_;
    }
    // Turns the loop until `done` holds, for at most a second.
    template <typename Done>
    bool TurnUntil(Done done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        // Each turn waits at most 20 ms; done() is checked once more at the end so that a
        // condition met on the last turn still counts.
        while (!done() && std::chrono::steady_clock::now() < end)
            loop.Turn(std::chrono::milliseconds(20));
        return done();
    }
    // One poll turn after the link exists loads the face, and that load synchronizes once, which
    // the next tests start from.
    void ShowOnDesktop() {
        state.settings.GUIUser = true;
        form.Show();
        Link();
        loop.Turn(EventLoop::Wait::kPoll);
        ASSERT_NE(face, nullptr);
    }

    ManualClock clock;
    EventLoop loop;
    EngineState state{clock};
    Form form{"Form1", "First form"};
    CommandButton& button = form.Add<CommandButton>("Command1", {}).Caption("Go");
    std::ostringstream warnings;
    int loads = 0;
    bool loadFails = false;
    RecordingFace* face = nullptr;

  private:
    DesktopUser* user_ = nullptr;
    std::unique_ptr<DesktopLink> link_;
};

// Each case has its own loop, state and form so that loads never carry over from one case to the
// next. The loader always refuses, so even the loading case leaves the link unloaded, and only the
// load count shows whether it was tried.
TEST_F(DesktopLinkTest, TheFaceIsLoadedOnlyForAVisibleFormWithGUIUser) {
    struct Case {
        const char* what;
        bool guiUser;
        bool formVisible;
        int loads;
    };
    const Case cases[] = {
        {"GUIUser false, a form visible", false, true, 0},
        {"GUIUser true, no form visible", true, false, 0},
        {"GUIUser true, a form visible", true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EventLoop caseLoop;
        EngineState caseState{clock};
        caseState.settings.GUIUser = c.guiUser;
        Form caseForm{"Case"};
        caseForm.SetVisible(c.formVisible);
        int caseLoads = 0;
        std::ostringstream caseWarnings;
        DesktopLink link(
            caseLoop, caseState,
            [&](DesktopUser&, std::string& failure) {
                ++caseLoads;
                failure = "refused";
                return std::unique_ptr<DesktopFace>();
            },
            &caseWarnings);
        // The form visible and hidden again within one turn, as a switch with GUIUser false
        // does, loads nothing either.
        Form passing{"Passing"};
        passing.Show();
        passing.SetVisible(false);
        // Three turns give the link every chance to load more than once; the expected count is
        // still at most one.
        for (int i = 0; i < 3; ++i) caseLoop.Turn(EventLoop::Wait::kPoll);
        EXPECT_EQ(caseLoads, c.loads);
        EXPECT_FALSE(link.loaded());
    }
}

// After the failed load, further turns and a newly shown form never call the loader again, and
// ShowMessage returns false while there is no face.
TEST_F(DesktopLinkTest, AFaceThatCannotLoadGivesOneWarningLineAndIsNotTriedAgain) {
    loadFails = true;
    state.settings.GUIUser = true;
    form.Show();
    Link();
    for (int i = 0; i < 3; ++i) loop.Turn(EventLoop::Wait::kPoll);
    Form another{"Form2"};
    another.Show();
    loop.Turn(EventLoop::Wait::kPoll);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(warnings.str(),
              "Formlet: forms are not shown on the desktop: no display (DISPLAY is not set)\n");
    EXPECT_FALSE(Link().ShowMessage("text", "title", 1));
}

// The first synchronize comes with the load. An idle turn adds none, a caption set by name adds
// one, and WantSynchronize asks for one directly.
TEST_F(DesktopLinkTest, WindowsFollowTheFormsOnlyWhenSomethingWasEdited) {
    ShowOnDesktop();
    EXPECT_EQ(face->synchronized, 1);
    loop.Turn(EventLoop::Wait::kPoll);
    loop.Turn(EventLoop::Wait::kPoll);
    EXPECT_EQ(face->synchronized, 1) << "nothing was edited";
    button.Set("Caption", Value("Stop"));
    loop.Turn(EventLoop::Wait::kPoll);
    EXPECT_EQ(face->synchronized, 2);
    Link().WantSynchronize();
    loop.Turn(EventLoop::Wait::kPoll);
    EXPECT_EQ(face->synchronized, 3);
}

TEST_F(DesktopLinkTest, TheDisplayConnectionIsHandledWhenReadableAndItsQueueBeforeEachWait) {
    ShowOnDesktop();
    EXPECT_EQ(face->handled, 0);
    // The written byte makes the connection readable, and a 100 ms turn lets the loop see it and
    // call HandleEvents once.
    ASSERT_EQ(::write(face->writeEnd.get(), "x", 1), 1);
    loop.Turn(std::chrono::milliseconds(100));
    EXPECT_EQ(face->handled, 1);
    loop.Turn(EventLoop::Wait::kPoll);
    EXPECT_EQ(face->handled, 1) << "nothing more arrived";
    face->queued = true;  // read from the connection already, where epoll cannot see it
    loop.Turn(EventLoop::Wait::kPoll);
    // At least two, because `queued` stays true and may be handled again on each turn.
    EXPECT_GE(face->handled, 2);
}

// The two Option1 members, indexes 3 and 7, share one handler by name, which receives the index of
// the member clicked.
TEST_F(DesktopLinkTest, AClickRaisesTheHandlerByNameFromTheLoopWithTheMembersIndex) {
    int clicks = 0;
    Value optionIndex;
    form.On("Command1_Click", [&] { ++clicks; });
    auto& first = form.AddMember<OptionButton>("Option1", 3, {}).Caption("A").Selected();
    auto& second = form.AddMember<OptionButton>("Option1", 7, {}).Caption("B");
    form.On("Option1_Click", [&](const Value& index) { optionIndex = index; });
    ShowOnDesktop();

    // Click returns true when the click is accepted and queued; the handler runs later, from a
    // turn of the loop.
    EXPECT_TRUE(Link().Click(button));
    EXPECT_EQ(clicks, 0) << "the handler runs from the loop, not from the face's own dispatch";
    EXPECT_TRUE(TurnUntil([&] { return clicks == 1; }));

    EXPECT_TRUE(Link().Click(second));
    EXPECT_TRUE(TurnUntil([&] { return !optionIndex.IsEmpty(); }));
    EXPECT_EQ(optionIndex.ToInt(), 7);
    EXPECT_TRUE(second.value());
    EXPECT_FALSE(first.value()) << "the others of the container clear";
    EXPECT_FALSE(state.HostHandlerRunning);
}

// The handler clicks again while it turns the loop; that click is refused, and `deepest` stays at
// one.
TEST_F(DesktopLinkTest, ClicksAreRefusedWhileAHandlerRunsSoHandlersNeverNest) {
    int clicks = 0;
    int depth = 0;
    int deepest = 0;
    form.On("Command1_Click", [&] {
        ++clicks;
        ++depth;
        deepest = std::max(deepest, depth);
        // The person clicks again while the handler waits in the loop, as pause does.
        EXPECT_FALSE(Link().Click(button));
        for (int i = 0; i < 5; ++i) loop.Turn(std::chrono::milliseconds(5));
        --depth;
    });
    ShowOnDesktop();
    EXPECT_TRUE(Link().Click(button));
    TurnUntil([&] { return clicks == 1; });
    for (int i = 0; i < 5; ++i) loop.Turn(std::chrono::milliseconds(5));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(deepest, 1);

    // A request's handler that starts before a queued click is raised drops the click.
    const int before = face->synchronized;
    EXPECT_TRUE(Link().Click(button));
    {
        // The scope opens before any turn could raise the queued click, so the loop turns while a
        // handler is running.
        HostHandlerScope request(state);
        for (int i = 0; i < 5; ++i) loop.Turn(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(clicks, 1);
    EXPECT_GT(face->synchronized, before) << "the widgets show the controls as they are again";
}

// While the click's handler waits in the loop, a byte written to the display pipe is still
// handled; the handler allows up to five 20 ms turns for that.
TEST_F(DesktopLinkTest, DesktopInputDuringAHandlersWaitIsHandled) {
    bool handledWhileWaiting = false;
    form.On("Command1_Click", [&] {
        const int before = face->handled;
        ASSERT_EQ(::write(face->writeEnd.get(), "x", 1), 1);
        for (int i = 0; i < 5 && face->handled == before; ++i)
            loop.Turn(std::chrono::milliseconds(20));
        handledWhileWaiting = face->handled > before;
    });
    ShowOnDesktop();
    Link().Click(button);
    TurnUntil([&] { return handledWhileWaiting; });
    EXPECT_TRUE(handledWhileWaiting);
}

// The click is accepted while Gone exists, but the form is destroyed before any turn, so the
// queued click finds no control and its handler never runs.
TEST_F(DesktopLinkTest, AClickOnAControlOfAFormDestroyedMeanwhileIsDropped) {
    ShowOnDesktop();
    int clicks = 0;
    {
        Form gone{"Gone"};
        auto& goneButton = gone.Add<CommandButton>("Command1", {});
        gone.On("Command1_Click", [&] { ++clicks; });
        EXPECT_TRUE(Link().Click(goneButton));
    }
    for (int i = 0; i < 5; ++i) loop.Turn(std::chrono::milliseconds(5));
    EXPECT_EQ(clicks, 0);
}

TEST_F(DesktopLinkTest, AMessageWaitsForItsAnswerWhileTheLoopTurns) {
    ShowOnDesktop();
    // The answer comes from a timer of the loop: the wait turns it.
    int ticks = 0;
    // The loop timer fires every 5 ms and closes the message on its third tick. ShowMessage keeps
    // turning the loop until then and returns true, so `ticks` is exactly three and nothing is
    // closed unanswered.
    const EventLoop::TimerId answer = loop.AddTimer(5, [&] {
        if (++ticks == 3) face->messageOpen = false;
    });
    EXPECT_TRUE(Link().ShowMessage("Cannot locate Key url", "Formlet", 60));
    // Removing the timer keeps it from ticking in later turns.
    loop.RemoveTimer(answer);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(face->messages, std::vector<std::string>{"Formlet: Cannot locate Key url"});
    EXPECT_EQ(face->closedUnanswered, 0);
}

TEST_F(DesktopLinkTest, AMessageNotAnsweredInTimeIsClosed) {
    ShowOnDesktop();
    // With a wait of 0 the message is opened and closed again unanswered, and ShowMessage still
    // returns true.
    EXPECT_TRUE(Link().ShowMessage("Cannot locate Key url", "Formlet", 0));
    EXPECT_EQ(face->messages.size(), 1u);
    EXPECT_EQ(face->closedUnanswered, 1);
    EXPECT_FALSE(face->messageOpen);
}

// The lost display is noticed on a turn: the face is dropped with one warning line and is not
// reloaded while GUIUser stays true. A turn with GUIUser false, then one with it true again, makes
// the link load a second face.
TEST_F(DesktopLinkTest, ALostDisplayDropsTheFaceWithOneLineAndAGUIUserSwitchTriesAgain) {
    ShowOnDesktop();
    face->lost = true;
    loop.Turn(EventLoop::Wait::kPoll);
    loop.Turn(EventLoop::Wait::kPoll);
    EXPECT_FALSE(Link().loaded());
    EXPECT_EQ(warnings.str(),
              "Formlet: the desktop face is closed: the connection to the display was lost\n");
    EXPECT_FALSE(Link().ShowMessage("text", "title", 1));
    EXPECT_EQ(loads, 1) << "not tried again while GUIUser stays true";
    state.settings.GUIUser = false;
    loop.Turn(EventLoop::Wait::kPoll);
    state.settings.GUIUser = true;
    loop.Turn(EventLoop::Wait::kPoll);
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(Link().loaded());
}

// While the face is busy, neither TurnLoop nor a loop turn synchronizes or handles queued input,
// though a caption was edited and input is queued. Once busy clears, the next turn does both.
TEST_F(DesktopLinkTest, WhileTheFaceIsBusyItsWindowsAreLeftAlone) {
    ShowOnDesktop();
    face->busy = true;
    face->queued = true;
    button.Set("Caption", Value("Stop"));
    Link().TurnLoop();
    loop.Turn(EventLoop::Wait::kPoll);
    EXPECT_EQ(face->synchronized, 1);
    EXPECT_EQ(face->handled, 0);
    face->busy = false;
    loop.Turn(EventLoop::Wait::kPoll);
    EXPECT_EQ(face->synchronized, 2);
    EXPECT_GE(face->handled, 1);
}

// LoopDescriptor hands out the loop's own descriptor. NoteActivity and Click each set
// LastRequestTime to the clock's current time, here 30 and then 60 seconds on.
TEST_F(DesktopLinkTest, DesktopUseCountsAsActivity) {
    ShowOnDesktop();
    EXPECT_EQ(Link().LoopDescriptor(), loop.Descriptor());
    clock.AdvanceSeconds(30);
    Link().NoteActivity();
    EXPECT_EQ(state.LastRequestTime, clock.Now());
    clock.AdvanceSeconds(30);
    Link().Click(button);
    EXPECT_EQ(state.LastRequestTime, clock.Now());
}

}  // namespace
}  // namespace formlet
