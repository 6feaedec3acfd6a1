#include "formlet/formlet_control.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>

#include "engine/interaction/msgbox_form.h"
#include "engine/server/utilities.h"
#include "formlet/controls.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/server_fixture.h"

namespace formlet {
namespace {

using testing::LoopbackClient;
using testing::ScopedEnvironment;

class FormletControl : public testing::ServerFixture {};

TEST_F(FormletControl, PropertiesStartAtTheirDefaultsAndAreSharedByEveryInstance) {
    EXPECT_EQ(server.HTTPPort(), 0);
    EXPECT_EQ(server.HTMLPageDirectory(), "");
    EXPECT_FALSE(server.GUIUser());
    EXPECT_EQ(server.aspName(), "");
    EXPECT_EQ(server.SolutionName(), "");
    EXPECT_EQ(server.ClientType(), 0);

    Form other("Other");
    auto& second = other.Add<Formlet>("Formlet2", Rect{}, engine);
    server.HTTPPort(8123);
    server.SolutionName("FMC1shared");
    EXPECT_EQ(second.HTTPPort(), 8123);
    EXPECT_EQ(second.SolutionName(), "FMC1shared");
    second.Set("ClientType", Value(3));
    EXPECT_EQ(server.Get("clienttype").ToInt(), 3);
}

// A 16-bit property set by name takes the whole range and refuses what lies beyond it with
// an error naming the range, leaving the property as it was; nothing wraps round.
TEST_F(FormletControl, SixteenBitPropertiesRefuseValuesOutsideTheirRange) {
    for (const char* property :
         {"httpPortHang", "httpHeaderTimeout", "httpTimeoutSeconds", "ClientType"}) {
        for (const Value& fits : {Value(32767), Value(-32768), Value(-32768.4), Value("12")}) {
            EXPECT_NO_THROW(server.Set(property, fits)) << property << " " << fits.Describe();
        }
        server.Set(property, Value(7));
        for (const Value& beyond : {Value(32768), Value(-32769), Value(65537), Value(32767.5),
                                    Value("40000"), Value(1e10)}) {
            try {
                server.Set(property, beyond);
                ADD_FAILURE() << property << " took " << beyond.Describe();
            } catch (const HostError& error) {
                EXPECT_NE(std::string(error.what()).find("16-bit range -32768 to 32767"),
                          std::string::npos)
                    << error.what();
            }
        }
    }
    const Settings& s = engine.settings();
    EXPECT_EQ(s.httpPortHang, 7);
    EXPECT_EQ(s.httpHeaderTimeout, 7);
    EXPECT_EQ(s.httpTimeoutSeconds, 7);
    EXPECT_EQ(s.ClientType, 7);
}

TEST_F(FormletControl, TheFaceShowsStatusLabelsAndStartServerRewritesTwo) {
    EXPECT_EQ(server.face().Find<Frame>("Frame1").caption(), "Server Statistics:");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(server.StatusText(i), "Initializing...");
    StartServer();
    EXPECT_EQ(server.StatusText(0), "Port: " + std::to_string(port));
    EXPECT_EQ(server.StatusText(3), "Dir: " + pages.path());
    EXPECT_EQ(server.StatusText(1), "Initializing...");
}

TEST_F(FormletControl, TheSelfTestButtonAppliesSevenSettingsAndNothingElse) {
    server.GUIUser(true);
    server.aspName("keep.asp");
    server.SessionID("keep");
    server.face().Call("TestRoutine1_Click");
    const Settings& s = engine.settings();
    EXPECT_EQ(s.HTTPPort, 8000);
    EXPECT_EQ(s.HTMLPageDirectory, "C:\\inetpub\\wwwroot\\ZorvHome\\Formcast");
    EXPECT_EQ(s.SolutionName, "WebSite1");
    EXPECT_EQ(s.ClientType, 1);
    EXPECT_EQ(s.htmlHeader, "zorvHeader.htm");
    EXPECT_EQ(s.htmlFooter, "zorvFooter.htm");
    EXPECT_EQ(s.httpTimeoutSeconds, 10);
    EXPECT_TRUE(s.GUIUser);
    EXPECT_EQ(s.aspName, "keep.asp");
    EXPECT_EQ(s.SessionID, "keep");
    EXPECT_EQ(s.httpPortHang, 0);
    EXPECT_TRUE(engine.TestForm().visible());
    EXPECT_EQ(engine.TestForm().caption(), "Tester Form");
    EXPECT_EQ(engine.sockets().State(0), SocketState::kClosed)
        << "the self test does not start the server";
}

TEST_F(FormletControl, SessionIdentifiersAreTwentyHexDigitsWithoutAZeroPair) {
    std::string previous;
    for (int i = 0; i < 200; ++i) {
        const std::string id = server.GenSessionID();
        ASSERT_EQ(id.size(), 20u);
        for (std::size_t at = 0; at < id.size(); at += 2) {
            EXPECT_NE(id.substr(at, 2), "00") << id;
        }
        EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
        EXPECT_NE(id, previous);
        previous = id;
    }
}

TEST_F(FormletControl, ReadValReadsTrimmedKeysFromTheConfigFile) {
    engine.ConfigDirectory = pages.path();
    WritePage("config.txt",
              "  PORT = 80  \r\nurl=a=b\r\nname=first\r\nNAME=second\r\n\r\nno equals here\n");
    struct Case {
        std::string key;
        Value expected;
    };
    const Case cases[] = {
        {"port", Value("80")}, {"Name", Value("first")}, {"url", Value()},
        {" port", Value()},    {"missing", Value()},
    };
    for (const Case& c : cases) EXPECT_EQ(server.ReadVal(c.key), c.expected) << c.key;
    engine.ConfigDirectory = pages.File("nowhere");
    EXPECT_EQ(server.ReadVal("port"), Value());
}

TEST_F(FormletControl, ReadValBoxSecondsIsFiveUntilSetInCodeOrByName) {
    EXPECT_EQ(server.ReadValBoxSeconds(), 5);
    server.ReadValBoxSeconds(0.5);
    EXPECT_EQ(server.Get("ReadValBoxSeconds"), Value(0.5));
    server.Set("ReadValBoxSeconds", Value(2));
    EXPECT_EQ(server.ReadValBoxSeconds(), 2);
}

TEST_F(FormletControl, PauseWaitsWhileSocketEventsRun) {
    WritePage("p.txt", "paused");
    StartServer();
    LoopbackClient client(port);
    client.Send("GET /p.txt HTTP/1.1\r\n\r\n");
    const auto start = std::chrono::steady_clock::now();
    server.pause(Value(0.3));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_TRUE(client.ReadAvailable().ends_with("paused"))
        << "the request was answered during the pause";
    const auto before = std::chrono::steady_clock::now();
    server.pause(Value(0));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
}

double ProcessCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST_F(FormletControl, PauseSleepsInTheLoopRatherThanSpinning) {
    StartServer();
    const double cpuBefore = ProcessCpuSeconds();
    server.pause(Value(0.5));
    const double cpuSpent = ProcessCpuSeconds() - cpuBefore;
    EXPECT_LT(cpuSpent, 0.15) << "half a second of pause took " << cpuSpent << " s of CPU time";
}

TEST_F(FormletControl, StartServerShowsTheStartFormExactlyWhenGUIUserIsSet) {
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "GUIUser set" : "GUIUser not set");
        mainForm.SetVisible(!shown);
        server.GUIUser(shown);
        StartServer();
        EXPECT_EQ(mainForm.visible(), shown);
        server.StopServer();
    }
}

TEST_F(FormletControl, ShellExecBStartsProgramsAndReportsFailures) {
    EXPECT_GT(server.ShellExecB(Value("/bin/true"), Value("1")), 0);
    EXPECT_THROW(server.ShellExecB(Value("/no/such/program-xyz"), Value(1)), Error);
}

TEST_F(FormletControl, APageDirectoryThatIsNoDirectoryIsReportedOnceAndServingGoesOn) {
    server.SessionID("S1D");  // an empty one is reported too
    mainForm.Add<Label>("Label1", {100, 100, 2000, 300}).Caption("served");
    WritePage("plain-file", "not a directory");
    struct Case {
        std::string directory;
        std::string reason;  // empty: nothing to report
    };
    const Case cases[] = {
        {pages.path(), ""},
        {pages.File("plain-file"), "is not a directory"},
        {pages.File("later"), "does not exist"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        StartServer(c.directory);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(engine.sockets().State(0), SocketState::kListening) << c.directory;
        if (c.reason.empty()) {
            EXPECT_EQ(said, "") << c.directory;
            continue;
        }
        EXPECT_EQ(said, "Formlet: the page directory \"" + c.directory + "\" " + c.reason +
                            "; serving starts anyway, and page requests fail until it is there\n");
        EXPECT_TRUE(Get("/FMC1test").starts_with("HTTP/1.1 500 ")) << "no page file can be written";
    }
    // The last server is still the one serving: once its directory exists, pages come.
    ASSERT_TRUE(std::filesystem::create_directory(pages.File("later")));
    const std::string page = Get("/FMC1test");
    EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\n")) << page.substr(0, 200);
    EXPECT_NE(page.find("served"), std::string::npos);
}

// Handlers are found by name, so a misspelt one would silently never run: StartServer names
// every handler of every form that no event matches, one line each, and is quiet otherwise.
TEST_F(FormletControl, HandlersThatNoEventMatchesAreReportedAtStart) {
    server.SessionID("S1D");  // an empty one is reported too
    mainForm.Add<CommandButton>("Command1");
    mainForm.AddMember<CommandButton>("Digit", 3);
    mainForm.Add<Timer>("Clock");
    for (const char* name : {"Command1_Click", "Clock_Timer", "Form_Load"}) {
        mainForm.On(name, [] {});
    }
    mainForm.On("Digit_Click", Form::HandlerWithArgument([](const Value&) {}));
    ::testing::internal::CaptureStderr();
    StartServer();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "every name matches an event";

    Form other("Other");
    other.Add<CommandButton>("Command1").OnClick([] {});
    mainForm.On("Comand1_Click", [] {});
    other.On("Command1_DblClick", [] {});
    ::testing::internal::CaptureStderr();
    server.StartServer();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Formlet: form Main has a handler \"Comand1_Click\" that no event of the form or of "
              "its controls matches, so it is never called\n"
              "Formlet: form Other has a handler \"Command1_DblClick\" that no event of the form "
              "or of its controls matches, so it is never called\n");
    EXPECT_TRUE(server.Listening()) << "a warning only";
}

// A port something else listens on cannot be bound: StartServer says so in one line naming the
// port and the reason, traced or not, and Listening() tells the host. Freed, it is taken again.
TEST_F(FormletControl, APortThatCannotBeBoundIsReportedAndListeningSaysSo) {
    server.SessionID("S1D");
    FileDescriptor holder(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder.get(), 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(holder.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int held = ntohs(address.sin_port);

    StartServer();
    ASSERT_TRUE(server.Listening());
    server.HTTPPort(held);
    ::testing::internal::CaptureStderr();
    server.StartServer();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Formlet: cannot listen on port " + std::to_string(held) +
                  ": Address already in use; no visitor can reach this program (Listening() is "
                  "false)\n");
    EXPECT_FALSE(server.Listening());

    holder = FileDescriptor();
    ::testing::internal::CaptureStderr();
    server.StartServer();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(server.Listening());
}

// Every property of the control as late-bound host code reaches it, by name: its default when
// it can be read (a write-only one cannot), and a value written by name lands in its setting.
TEST_F(FormletControl, EveryPropertyByNameHasItsDefaultAndReachesItsSetting) {
    const Settings& settings = engine.settings();
    struct Case {
        const char* name;
        std::optional<Value> readDefault;  // nullopt: write only
        Value written;
        std::function<bool()> landed;
    };
    const Case cases[] = {
        {"HTTPPort", Value(0), Value(8123), [&] { return settings.HTTPPort == 8123; }},
        {"HTMLPageDirectory", Value(""), Value("/srv/p"),
         [&] { return settings.HTMLPageDirectory == "/srv/p"; }},
        {"htmlHeader", std::nullopt, Value("h.inc"),
         [&] { return settings.htmlHeader == "h.inc"; }},
        {"httpPortHang", std::nullopt, Value(7), [&] { return settings.httpPortHang == 7; }},
        {"httpHeaderTimeout", std::nullopt, Value(9),
         [&] { return settings.httpHeaderTimeout == 9; }},
        {"GUIUser", Value(false), Value(false), [&] { return !settings.GUIUser; }},
        {"SessionID", std::nullopt, Value("S1D"), [&] { return settings.SessionID == "S1D"; }},
        {"httpTimeoutSeconds", std::nullopt, Value(30),
         [&] { return settings.httpTimeoutSeconds == 30; }},
        {"htmlFooter", std::nullopt, Value("f.inc"),
         [&] { return settings.htmlFooter == "f.inc"; }},
        {"aspName", Value(""), Value("p1"), [&] { return settings.aspName == "p1"; }},
        {"SolutionName", Value(""), Value("FMC1x"),
         [&] { return settings.SolutionName == "FMC1x"; }},
        {"ClientType", Value(0), Value(1), [&] { return settings.ClientType == 1; }},
        {"pageFileMode", Value(0600), Value(0640), [&] { return settings.pageFileMode == 0640; }},
        {"ReadValBoxSeconds", Value(5.0), Value(2.5),
         [&] { return settings.ReadValBoxSeconds == 2.5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.readDefault) {
            EXPECT_EQ(server.Get(c.name).ToText(), c.readDefault->ToText());
        } else {
            EXPECT_ANY_THROW(server.Get(c.name));
        }
        server.Set(c.name, c.written);
        EXPECT_TRUE(c.landed());
        if (c.readDefault) {
            EXPECT_EQ(server.Get(c.name).ToText(), c.written.ToText());
        }
    }
}

// Only paths with "FMC" build a page, so a solution name without it would leave the host's
// own address without one: StartServer says so in one line, and only then.
TEST_F(FormletControl, ASolutionNameWithoutThePageMarkerIsReportedAtStart) {
    server.SessionID("S1D");  // an empty one is reported too
    StartServer();
    for (const char* name : {"FMC1test", "xFMCx", "hello", "fmc1lower", ""}) {
        server.SolutionName(name);
        ::testing::internal::CaptureStderr();
        server.StartServer();
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (std::string_view(name).find("FMC") != std::string_view::npos) {
            EXPECT_EQ(said, "") << name;
            continue;
        }
        EXPECT_EQ(said, "Formlet: SolutionName \"" + std::string(name) +
                            "\" does not contain \"FMC\", so its address /" + name +
                            " gets no page; only paths containing \"FMC\" build a page\n");
        ::testing::internal::CaptureStderr();
        Get("/" + std::string(name));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing more per request";
    }
}

// A host that leaves SessionID empty accepts every post, with a sid or without: StartServer
// says so in one line, and nothing once one is set.
TEST_F(FormletControl, AnEmptySessionIdentifierIsReportedAtStart) {
    ::testing::internal::CaptureStderr();
    StartServer();
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "Formlet: SessionID is empty, so every post is applied, with a sid or without; set "
              "one before StartServer with SessionID(GenSessionID())\n");
    server.SessionID(server.GenSessionID());
    ::testing::internal::CaptureStderr();
    server.StartServer();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The visitor's answer to a message box goes to the asking form's MsgBoxReply: a form without
// one is named in one line when it shows a box, and one with it passes quietly.
TEST_F(FormletControl, AMessageBoxOfAFormWithoutAReplyHandlerIsReported) {
    server.SessionID("S1D");
    StartServer();
    ::testing::internal::CaptureStderr();
    server.WebMsgBox(Value("Sure?"), Value(static_cast<std::int16_t>(4)));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Formlet: form Main shows a message box but has no MsgBoxReply handler, so the "
              "visitor's answer goes nowhere and the box stays (wire one with OnMsgBoxReply)\n");
    server.SetCurrentForm(Value(mainForm));
    mainForm.OnMsgBoxReply([](int) {});
    ::testing::internal::CaptureStderr();
    server.WebMsgBox(Value("Sure?"), Value(static_cast<std::int16_t>(4)));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The directory a control makes for its pages: private, under $TMPDIR (here the fixture's own
// directory), the same on a second call, served from, and gone with everything in it once the
// control is destroyed: the page the server wrote, a file of the host's and a link to a file
// outside, which stays as it was. The setting no longer names it then.
TEST_F(FormletControl, ATemporaryPageDirectoryIsPrivateServedAndRemovedWithTheControl) {
    const ScopedEnvironment tmpdir("TMPDIR", pages.path().c_str());
    WritePage("secret", "outside");
    std::string made;
    {
        Form host("Host");
        auto& own = host.Add<Formlet>("Formlet2", Rect{}, engine);
        made = own.UseTemporaryPageDirectory();
        EXPECT_EQ(own.UseTemporaryPageDirectory(), made) << "a second call keeps the first";
        EXPECT_EQ(server.HTMLPageDirectory(), made);
        EXPECT_EQ(std::filesystem::path(made).parent_path(), pages.path());
        struct stat status {};
        ASSERT_EQ(::lstat(made.c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0700U);

        WriteWholeFile(made + "/hosts.txt", "the host's file");
        std::filesystem::create_symlink(pages.File("secret"), made + "/link");
        StartServer(server.HTMLPageDirectory());
        EXPECT_TRUE(Get("/FMC1test").starts_with("HTTP/1.1 200 OK\r\n"));
        EXPECT_TRUE(IsRegularFile(made + "/FMC1test.html")) << "the page is written there";
        EXPECT_NE(Get("/hosts.txt").find("the host's file"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(made)));
    EXPECT_EQ(ReadWholeFile(pages.File("secret")), "outside");
    EXPECT_EQ(server.HTMLPageDirectory(), "");
}

// Each control's directory is its own and goes with that control only; a directory the host
// set afterwards stays the setting.
TEST_F(FormletControl, ATemporaryPageDirectoryGoesWithItsOwnControlOnly) {
    const ScopedEnvironment tmpdir("TMPDIR", pages.path().c_str());
    const std::string kept = server.UseTemporaryPageDirectory();
    std::string gone;
    {
        Form host("Host");
        auto& own = host.Add<Formlet>("Formlet2", Rect{}, engine);
        gone = own.UseTemporaryPageDirectory();
        EXPECT_NE(gone, kept);
        own.HTMLPageDirectory(pages.path());
    }
    EXPECT_FALSE(IsDirectory(gone));
    EXPECT_TRUE(IsDirectory(kept));
    EXPECT_EQ(server.HTMLPageDirectory(), pages.path());
}

// Directories whose controls were never destroyed go with the engine, as the process's engine
// goes when the program exits.
TEST_F(FormletControl, TemporaryPageDirectoriesLeftGoWithTheEngine) {
    const ScopedEnvironment tmpdir("TMPDIR", pages.path().c_str());
    std::string made;
    {
        Engine other(loop, clock);
        made = other.TemporaryPageDirectory(server);
        EXPECT_TRUE(IsDirectory(made));
    }
    EXPECT_FALSE(IsDirectory(made));
}

// A form of the program's is named as itself: SetCurrentForm serves it quietly, Redirect shows
// it (Form_Load the first time, Form_Activate every time) and makes the old one the previous.
TEST_F(FormletControl, FormsAreNamedAsThemselves) {
    Form next("Next");
    int loads = 0;
    int activations = 0;
    next.OnLoad([&] { ++loads; }).OnActivate([&] { ++activations; });
    mainForm.OnLoad([] { ADD_FAILURE() << "SetCurrentForm runs no handler"; });
    server.SetCurrentForm(mainForm);
    EXPECT_EQ(engine.navigation().CurrentForm, &mainForm);
    server.Redirect(next);
    EXPECT_EQ(engine.navigation().CurrentForm, &next);
    EXPECT_EQ(engine.navigation().PreviousForm, &mainForm);
    server.Redirect(next);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(activations, 2);
}

TEST_F(FormletControl, StartServerWithoutAPortServesTheMessageBoxForm) {
    // Port 0 means the default port 8000, which a site on this machine may be using. It is
    // held here (bound, not listening, without address reuse), so that this test never
    // listens on it; when something else already holds it, the server cannot listen either.
    const FileDescriptor holder(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(8000);
    const bool held =
        ::bind(holder.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    RecordProperty("default_port_held_here", held ? 1 : 0);

    StartServer();
    server.HTTPPort(0);
    server.StartServer();  // port 0 means 8000 and the message box form becomes current
    EXPECT_EQ(server.HTTPPort(), 8000);
    EXPECT_EQ(engine.navigation().CurrentForm, &engine.MessageBoxForm());
    EXPECT_EQ(engine.navigation().StartForm, &engine.MessageBoxForm());
    EXPECT_EQ(engine.sockets().State(0), SocketState::kClosed) << "the server listens on 8000";
    server.StopServer();
}

}  // namespace
}  // namespace formlet
