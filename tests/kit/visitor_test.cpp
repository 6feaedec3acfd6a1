// The test kit's visitor on a form of the test's own, served by the process's engine as a host
// program's is: what it sends, what it reads of the pages, its clock, and how it fails.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/os/system_call.h"
#include "formlet/combo_box.h"
#include "formlet/controls.h"
#include "formlet/formlet_control.h"
#include "formlet/option_button.h"
#include "formlet/progress_bar.h"
#include "formlet/testing.h"
#include "tests/support/free_port.h"

namespace formlet {
namespace {

using formlet::testing::TestFailure;
using formlet::testing::Visitor;

// The message of the TestFailure `step` throws; fails the test when it throws none.
template <typename Step>
std::string FailureOf(Step step) {
    // Only a TestFailure is caught; any other exception leaves the helper and fails the test on
    // its own.
    try {
        step();
    } catch (const TestFailure& failure) {
        return failure.what();
    }
    ADD_FAILURE() << "the step did not fail";
    // The empty result also makes any later Contains check on a part that is not empty fail.
    return "";
}

bool Contains(const std::string& text, const std::string& part) {
    // An empty part is found in any text.
    return text.find(part) != std::string::npos;
}

// A listening socket of the test's own on a port of the system's choosing: the server is given
// the same port, which it could not bind if it tried.
struct TakenPort {
    // The address is zeroed, so the port is 0 and the system chooses one. getsockname then reads
    // back the port it chose. listen keeps the port occupied for as long as the socket is open,
    // and SOCK_CLOEXEC keeps the socket out of any program started with exec. Any failure throws,
    // which fails the fixture before a test runs.
    TakenPort() : socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(socket.get(), 1) != 0 ||
            ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no port for the test");
        }
        // sin_port is in network byte order; ntohs turns it into a plain number.
        port = ntohs(address.sin_port);
    }
    FileDescriptor socket;
    int port = 0;
};

// An order form served by the process's engine. The visitor is made after the forms (so that it
// ends before them) and before StartServer (so that the server binds no port).
class VisitorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Text1 accepts 12 characters. The typing tests use exactly 12, and then 16, which are cut
        // back to 12.
        name.MaxLength(12);
        for (int i = 0; i < 3; ++i) {
            const char* sizes[] = {"Small", "Medium", "Large"};
            // Three members, 0 to 2, of one control array "Size", 300 twips apart: member 2 has
            // its top at 1200 + 600 = 1800.
            form.AddMember<OptionButton>("Size", i, {240, 1200.0 + 300 * i, 1800, 255})
                .Caption(sizes[i]);
        }
        // The click event of the array receives the member's index.
        form.On("Size_Click", [&](const Value& index) { sizeChosen = index.ToInt(); });
        greet.OnClick([&] {
            // The typed text is escaped before it becomes a caption, so the page shows the
            // characters themselves and the visitor reads back exactly what was typed.
            greeting.SetCaption("Hello, " + EscapeHtml(name.text()) + "!");
            // The tests expect the line ends of the area to read as single spaces in this caption.
            notes.SetCaption(EscapeHtml(area.text()));
        });
        combo.AddItem("Tea");
        // The "&" checks that item text comes back unescaped.
        combo.AddItem("Coffee & cream");
        // Counts clicks on the combo box itself, which the tests call its FIND button.
        combo.OnDropDown([&] { ++dropDowns; });
        for (int i = 0; i < 2; ++i) {
            // A menu control array "mnu": member 0 is "File" and member 1 is "Help".
            form.AddMember<Menu>("mnu", i).Caption(i == 0 ? "File" : "Help");
        }
        form.On("mnu_Click", [&](const Value& index) { menuClicked = index.ToInt(); });
        form.Add<CommandButton>("Ask", {2760, 4000, 1200, 375}).Caption("Ask").OnClick([&] {
            // The visitor reads this text as "Sure & certain?", with tags removed and the entity
            // decoded.
            server.WebMsgBox(Value("Sure &amp; <b>certain</b>?"));  // HTML
        });
        // The answer is recorded, and a redirect brings the visitor back from the message box to
        // the order form.
        form.OnMsgBoxReply([&](int answer) {
            reply = answer;
            server.Redirect(form);
        });
        form.Add<CommandButton>("Away", {2760, 4500, 1200, 375}).Caption("Away").OnClick([&] {
            // The visitor does not follow this redirect; RedirectedTo reports it and the page
            // stays.
            server.Redirect(Value("https://example.org/help"));
        });
        form.Add<CommandButton>("Next", {2760, 5000, 1200, 375}).Caption("Next").OnClick([&] {
            server.Redirect(second);
        });
        // The tags are part of the caption; the visitor's Text leaves them out.
        second.Add<Label>("Title", {240, 240, 2400, 255}).Caption("Second <i>form</i>");
        second.Add<CommandButton>("Back", {240, 700, 1200, 375}).Caption("Back").OnClick([&] {
            server.Redirect(form);
        });
        form.Add<CommandButton>("Work", {2760, 5500, 1200, 375}).Caption("Work").OnClick([&] {
            greeting.SetCaption("working");
            // 50 of 100 is half the bar; the visitor later counts 13 of 25 cells for this value.
            bar.SetMax(100);
            bar.SetValue(50);
            server.WebPB(Value(bar), 1, true);
            // Ten seconds on the visitor's clock. The click stays loading until Advance has
            // covered them, and then "done" is shown.
            server.pause(Value(10));
            greeting.SetCaption("done");
        });
        // Called once the idle timeout has passed, and every second after that while idle;
        // idleCalls counts the calls.
        form.OnQueryUnload([&] { ++idleCalls; });

        // The port is the one TakenPort holds. With a visitor present the server listens all the
        // same and reports no port.
        server.HTTPPort(taken.port);
        // The directory is kept so that a test can compare the written FMC1kit.html with the page
        // the visitor holds.
        pages = server.UseTemporaryPageDirectory();
        server.SolutionName("FMC1kit");
        server.aspName("FMC1kit");
        server.SessionID("KIT1SESSION");
        // Long enough that no test reaches it unless it sets a shorter timeout, as the idle test
        // does with 5.
        server.httpTimeoutSeconds(300);
        server.SetCurrentForm(form);
        server.StartServer();
        // The first page is fetched here, so every test starts on the order form.
        visitor.Open();
    }

    // Declared first, so the port is taken before the server is set up and released only after
    // everything else is destroyed.
    TakenPort taken;
    Form form{"Order", "Order"};
    Form second{"Second", "Second"};
    // Members are initialised in declaration order, so form already exists here. Each reference
    // stays valid for as long as the form that holds the control.
    TextBox& name = form.Add<TextBox>("Text1", {240, 240, 2400, 285});
    TextBox& area = form.Add<TextBox>("Area1", {240, 600, 4400, 1455}).MultiLine();
    CommandButton& greet =
        form.Add<CommandButton>("Command1", {2760, 200, 1200, 375}).Caption("Greet");
    Label& greeting = form.Add<Label>("Label1", {5000, 240, 4800, 255}).Caption("Who?");
    Label& notes = form.Add<Label>("Notes", {5000, 700, 4800, 900}).Caption("none");
    ComboBox& combo = form.Add<ComboBox>("Combo1", {240, 2400, 2400, 315}).Text("pick one");
    ProgressBar& bar = form.Add<ProgressBar>("Bar1", {240, 3000, 4000, 300});
    Formlet& server = form.Add<Formlet>("Formlet1");
    std::string pages;
    // -1 means the event has not fired yet.
    int sizeChosen = -1;
    int dropDowns = 0;
    int menuClicked = -1;
    int reply = -1;
    int idleCalls = 0;
    Visitor visitor;
};

TEST_F(VisitorTest, TheServerBindsNoPortAndListensForTheVisitorAlone) {
    // The port is the test's own: binding it would have failed, and Listening() said false.
    EXPECT_TRUE(server.Listening());
    EXPECT_EQ(visitor.FormName(), "Order");
    EXPECT_EQ(visitor.Address(), "/FMC1kit");
    EXPECT_EQ(server.StatusText(0), "Port: none (test kit)");
}

TEST_F(VisitorTest, TypedTextGoesWithTheClickAsABrowserSendsIt) {
    // The characters must be encoded for the form post and escaped in the page, and all must
    // survive the round trip.
    const std::string typed = "a b&c=+%\"<'>";  // 12 characters, Text1's maximum
    visitor.Type("Text1", typed);
    EXPECT_EQ(visitor.Text("Text1"), typed) << "the field shows what was typed";
    // Typing changes only the page the visitor holds; the program sees the text once a click posts
    // it.
    EXPECT_EQ(name.text(), "") << "typing sends nothing";
    visitor.Click("Command1");
    EXPECT_EQ(name.text(), typed);
    EXPECT_EQ(visitor.Text("Label1"), "Hello, " + typed + "!");
    EXPECT_EQ(visitor.Text("Text1"), typed) << "and comes back in the page";
}

TEST_F(VisitorTest, AOneLineBoxDropsLineEndsAndKeepsItsMaximumATextAreaKeepsLines) {
    // The line ends are dropped first, giving the 16 characters "abcdefghijklmnop", which are then
    // cut to their first 12.
    visitor.Type("Text1", "ab\ncd\r\nefghijklmnop");
    EXPECT_EQ(visitor.Text("Text1"), "abcdefghijkl") << "12 characters at most";
    visitor.Type("Area1", "one\r\ntwo\nthree");
    visitor.Click("Command1");
    EXPECT_EQ(area.text(), "one\r\ntwo\r\nthree") << "a browser sends CR LF";
    // The visitor's own view of the area keeps plain line feeds.
    EXPECT_EQ(visitor.Text("Area1"), "one\ntwo\nthree");
    EXPECT_EQ(visitor.Text("Notes"), "one two three");
}

TEST_F(VisitorTest, OptionsAreChosenByCaptionOrIndexAndGoWithTheNextClick) {
    EXPECT_EQ(visitor.Items("Size"), (std::vector<std::string>{"Small", "Medium", "Large"}));
    EXPECT_EQ(visitor.Text("Size"), "") << "none chosen";
    EXPECT_EQ(visitor.Text("Size", 1), "Medium");
    visitor.Choose("Size", "Large");
    EXPECT_EQ(visitor.Text("Size"), "Large");
    // Choosing posts nothing; the choice travels with the next click.
    EXPECT_EQ(sizeChosen, -1);
    visitor.Click("Command1");
    EXPECT_EQ(sizeChosen, 2);
    // Control names are matched without regard to case, and a member may be chosen by index
    // instead of caption.
    visitor.Choose("size", 0);
    visitor.Click("Command1");
    EXPECT_EQ(sizeChosen, 0);
    EXPECT_EQ(visitor.Text("Size"), "Small") << "the page shows the choice";
    const std::string failure = FailureOf([&] { visitor.Choose("Size", "Huge"); });
    EXPECT_TRUE(Contains(failure,
                         "has no option \"Huge\"; it offers \"Small\", \"Medium\", "
                         "\"Large\""))
        << failure;
    // An index outside the array fails and lists the indices that exist.
    EXPECT_TRUE(Contains(FailureOf([&] { visitor.Choose("Size", 7); }), "its members are 0, 1, 2"));
}

TEST_F(VisitorTest, PickingAnItemSubmitsThePageAndFindRaisesDropDown) {
    EXPECT_EQ(visitor.Items("Combo1"), (std::vector<std::string>{"Tea", "Coffee & cream"}));
    EXPECT_EQ(visitor.Text("Combo1"), "pick one");
    visitor.Pick("Combo1", "Coffee & cream");
    // Picking an item posts at once, with no click needed.
    EXPECT_EQ(combo.text(), "Coffee & cream");
    EXPECT_EQ(visitor.Text("Combo1"), "Coffee & cream");
    EXPECT_EQ(dropDowns, 0);
    visitor.Click("Combo1");
    EXPECT_EQ(dropDowns, 1) << "the FIND button";
    EXPECT_TRUE(Contains(FailureOf([&] { visitor.Pick("Combo1", "Milk"); }),
                         "has no item \"Milk\"; it offers \"Tea\", \"Coffee & cream\""));
}

TEST_F(VisitorTest, MenuItemsFollowTheirLinksWithTheMembersIndex) {
    EXPECT_EQ(visitor.Text("mnu", 1), "Help");
    // A menu item is a link carrying its member index; the program answers with a 303 redirect.
    visitor.Click("mnu", 1);
    EXPECT_EQ(menuClicked, 1);
    EXPECT_EQ(visitor.Address(), "/FMC1kit") << "the 303 leads back to the page";
    // A control array needs an index; without one the failure names the array's kind and lists its
    // indices.
    const std::string failure = FailureOf([&] { visitor.Click("mnu"); });
    EXPECT_TRUE(Contains(failure, "\"mnu\" is a control array of menu items")) << failure;
    EXPECT_TRUE(Contains(failure, "its members are 0, 1")) << failure;
}

TEST_F(VisitorTest, MessageBoxesAreReadAndAnswered) {
    // Answering fails on a page that is no message box.
    EXPECT_TRUE(Contains(FailureOf([&] { visitor.Answer("Retry"); }),
                         "the page of form Order is no message box"));
    visitor.Click("Ask");
    EXPECT_EQ(visitor.FormName(), "MsgBoxForm");
    EXPECT_EQ(visitor.MessageText(), "Sure & certain?");
    EXPECT_TRUE(Contains(FailureOf([&] { visitor.Answer("Maybe"); }),
                         "has no button \"Maybe\"; it has \"Abort\", \"Retry\", \"Ignore\""));
    // Button captions are matched without regard to case. Retry is answer 1, after Abort at 0.
    visitor.Answer("retry");
    EXPECT_EQ(reply, 1);
    EXPECT_EQ(visitor.FormName(), "Order");
}

TEST_F(VisitorTest, FormsSwitchAndARedirectToAnAddressIsReportedNotFollowed) {
    visitor.Click("Next");
    EXPECT_EQ(visitor.FormName(), "Second");
    EXPECT_EQ(visitor.Text("Title"), "Second form") << "tags left out";
    visitor.Click("Back");
    visitor.Click("Away");
    EXPECT_EQ(visitor.RedirectedTo(), "https://example.org/help");
    EXPECT_EQ(visitor.FormName(), "Order") << "the page stays";
    visitor.Click("Command1");
    // The next click clears the reported redirect.
    EXPECT_EQ(visitor.RedirectedTo(), "");
}

TEST_F(VisitorTest, FailuresNameTheControlsThePageHas) {
    const std::string missing = FailureOf([&] { visitor.Click("Command9"); });
    EXPECT_TRUE(Contains(missing,
                         "Click(\"Command9\"): the page of form Order has no control "
                         "named \"Command9\"; it has "))
        << missing;
    for (const char* listed : {"Text1 (text box)", "Area1 (text box)", "Command1 (button)",
                               "Label1 (label)", "Combo1 (combo box)", "Bar1 (progress bar)",
                               "Size(0, 1, 2) (option buttons)", "mnu(0, 1) (menu items)"}) {
        EXPECT_TRUE(Contains(missing, listed)) << listed << " in " << missing;
    }
    EXPECT_TRUE(Contains(FailureOf([&] { visitor.Type("Label1", "x"); }),
                         "Label1 is a label; a visitor types into a text box"));
    EXPECT_TRUE(Contains(FailureOf([&] { visitor.Click("Text1"); }), "Text1 is a text box"));
    EXPECT_TRUE(Contains(FailureOf([&] { visitor.Choose("Text1", "x"); }), "Text1 is a text box"));
    EXPECT_TRUE(Contains(FailureOf([&] { visitor.Pick("Text1", "x"); }), "Text1 is a text box"));
    // The result is discarded; only the failure matters here.
    EXPECT_TRUE(Contains(FailureOf([&] { (void)visitor.MessageText(); }), "no message box"));
    // The page decides: a control of another form is no control of this page.
    visitor.Click("Next");
    EXPECT_TRUE(Contains(FailureOf([&] { visitor.Type("Text1", "x"); }),
                         "the page of form Second has no control named \"Text1\"; it has "
                         "Title (label), Back (button)"));
}

TEST_F(VisitorTest, TimersTickOnTheVisitorsClock) {
    int ticks = 0;
    // Added after SetUp has opened the page. The timer ticks on the visitor's clock, not the real
    // one.
    form.Add<Timer>("Tick1").Interval(500).OnTimer([&] {
        ++ticks;
        greeting.SetCaption("tick " + std::to_string(ticks));
    });
    const auto start = std::chrono::steady_clock::now();
    // With an interval of 500 ms, 1600 ms holds ticks at 500, 1000 and 1500: three in all.
    visitor.Advance(1600);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(visitor.Text("Label1"), "Who?") << "the page shown is not fetched again";
    visitor.Open();
    EXPECT_EQ(visitor.Text("Label1"), "tick 3");
    // Together with the earlier 1600 ms this makes 2000 ms, the fourth tick.
    visitor.Advance(400);
    EXPECT_EQ(ticks, 4);
    // Advancing the clock does not wait in real time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(VisitorTest, AClickWhoseHandlerPausesLoadsUntilTheClockHasPassed) {
    // The server's Now follows the visitor's clock, so the pause can be measured on it.
    const DateTime before = server.Now();
    EXPECT_EQ(visitor.ProgressValue(), 0) << "no progress page written yet";
    visitor.Click("Work");  // the handler sets the bar to 50 %, then pauses 10 s
    EXPECT_TRUE(visitor.Loading());
    EXPECT_EQ(visitor.Text("Label1"), "Who?") << "the page clicked on stays";
    EXPECT_EQ(visitor.ProgressValue(), 13) << "13 of the bar's 25 cells: 50 %";
    // One millisecond short of the 10 s pause, the click is still loading.
    visitor.Advance(9999);
    EXPECT_TRUE(visitor.Loading());
    visitor.Advance(1);
    EXPECT_FALSE(visitor.Loading());
    EXPECT_EQ(visitor.Text("Label1"), "done");
    EXPECT_NEAR(SecondsBetween(before, server.Now()), 10, 1e-3);
}

TEST_F(VisitorTest, NoStepIsTakenWhileThePageLoads) {
    visitor.Click("Work");
    // A click, typing and a fresh Open are each refused while the click is loading.
    for (const auto& step : std::vector<std::function<void()>>{[&] { visitor.Click("Command1"); },
                                                               [&] { visitor.Type("Text1", "x"); },
                                                               [&] { visitor.Open(); }}) {
        const std::string failure = FailureOf(step);
        EXPECT_TRUE(Contains(failure,
                             "the page is still loading: the program has not answered "
                             "/FMC1kit yet"))
            << failure;
    }
    visitor.Advance(10'000);
    visitor.Click("Command1");
    // The name is empty because the refused typing never reached the field.
    EXPECT_EQ(visitor.Text("Label1"), "Hello, !");
}

TEST_F(VisitorTest, TheIdleTimeOutIsHeardAfterItsSeconds) {
    server.httpTimeoutSeconds(5);
    // Exactly 5 s idle does not yet count as timed out.
    visitor.Advance(5000);
    EXPECT_EQ(idleCalls, 0) << "5 s idle are not more than 5";
    visitor.Advance(1000);
    EXPECT_EQ(idleCalls, 1);
    // At 6, 7 and 8 s idle: three calls.
    visitor.Advance(2000);
    EXPECT_EQ(idleCalls, 3) << "asked every second while idle";
    EXPECT_EQ(visitor.ExitStatus(), std::nullopt) << "the loop goes on";
}

TEST_F(VisitorTest, TheHtmlIsThePageTheServerSentAndItsTextWhatAVisitorReads) {
    std::ifstream file(pages + "/FMC1kit.html", std::ios::binary);
    std::ostringstream written;
    written << file.rdbuf();
    // The visitor holds the page byte for byte as the server wrote it to the page directory.
    EXPECT_EQ(visitor.Html(), written.str());
    const std::string text = visitor.VisibleText();
    EXPECT_TRUE(Contains(text, "Who?\n")) << text;
    EXPECT_TRUE(Contains(text, "Small\nMedium\nLarge")) << text;
    EXPECT_FALSE(Contains(text, "Tea")) << "a list's items are no text of the page";
}

TEST_F(VisitorTest, OnlyOneVisitorAtATime) {
    // A second visitor while the fixture's visitor exists is refused.
    const std::string failure = FailureOf([] { Visitor second; });
    EXPECT_TRUE(Contains(failure, "drives this process's server already")) << failure;
}

TEST(VisitorProgramTest, TheVisitorComesBeforeStartServer) {
    Form form("Early", "Early");
    Formlet& server = form.Add<Formlet>("Formlet1");
    server.HTTPPort(testing::FreePort());
    server.UseTemporaryPageDirectory();
    server.SolutionName("FMC1early");
    server.SetCurrentForm(form);
    server.StartServer();
    ASSERT_TRUE(server.Listening());
    // A visitor made after StartServer is refused, because the server is already listening on a
    // real port.
    const std::string failure = FailureOf([] { Visitor late; });
    EXPECT_TRUE(Contains(failure, "must come before StartServer")) << failure;
    server.StopServer();
}

TEST(VisitorProgramTest, AVisitorThatEndsWhileAClickLoadsLetsTheHandlerFinish) {
    Form form("Slow", "Slow");
    Formlet& server = form.Add<Formlet>("Formlet1");
    bool finished = false;
    form.Add<CommandButton>("Work", {240, 240, 1200, 375}).Caption("Work").OnClick([&] {
        server.pause(Value(3600));
        finished = true;
    });
    {
        // Made before StartServer, so the server binds no port and serves this visitor alone.
        Visitor visitor;
        server.UseTemporaryPageDirectory();
        server.SolutionName("FMC1slow");
        server.SetCurrentForm(form);
        server.StartServer();
        visitor.Open();
        visitor.Click("Work");
        EXPECT_TRUE(visitor.Loading());
    }
    EXPECT_TRUE(finished) << "the hour passed on the clock, not for real";
    EXPECT_FALSE(server.Listening()) << "nobody reaches the server once the visitor is gone";
}

TEST(VisitorProgramTest, AProgramThatEndsAtOnceIsReported) {
    // The program is given the arguments as main would be: argc is 2 and argv[2] is null. It
    // returns 2 only when both hold, and 3 otherwise.
    Visitor visitor([](int argc, char** argv) { return argc == 2 && argv[2] == nullptr ? 2 : 3; },
                    {"program", "--bad"});
    EXPECT_EQ(visitor.ExitStatus(), 2);
    const std::string failure = FailureOf([&] { visitor.Open(); });
    // Once the program has ended, Open reports its return value.
    EXPECT_TRUE(Contains(failure, "the program has ended (it returned 2)")) << failure;
}

TEST(VisitorProgramTest, AProgramThatThrowsIsReported) {
    Visitor visitor([](int, char**) -> int { throw std::runtime_error("no config"); }, {"p"});
    // A program that throws has no exit status; Open reports the exception's message instead.
    EXPECT_EQ(visitor.ExitStatus(), std::nullopt);
    const std::string failure = FailureOf([&] { visitor.Open(); });
    EXPECT_TRUE(Contains(failure, "it threw \"no config\"")) << failure;
}

}  // namespace
}  // namespace formlet
