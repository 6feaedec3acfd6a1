// Faults around the server, over real loopback sockets: the page directory taken away or
// unwritable while serving, a picture that cannot be saved, host handlers that throw, and
// a port that is taken at start. Each request is answered, and serving resumes once the
// fault is gone.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/os/system_call.h"
#include "formlet/controls.h"
#include "formlet/error.h"
#include "formlet/image.h"
#include "formlet/option_button.h"
#include "formlet/picture.h"
#include "formlet/progress_bar.h"
#include "tests/support/server_fixture.h"

namespace formlet {
namespace {

namespace fs = std::filesystem;

std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// The page directory is "site" inside the fixture's temporary directory, so that it can be
// taken away and brought back while the fixture's directory stays.
class Faults : public testing::ServerFixture {
  protected:
    void SetUp() override {
        site = pages.File("site");
        MakeSite();
        mainForm.Add<Label>("Label1", {100, 100, 2000, 300}).Caption("served");
        mainForm.Add<CommandButton>("Command1", {100, 600, 1200, 400}).Caption("Go");
        server.SessionID("S1D");
        StartServer(site);
    }
    void MakeSite() {
        fs::create_directory(site);
        WriteWholeFile(site + "/hello.txt", "hello");
        WriteWholeFile(site + "/404b.html", "<p>not found</p>");
    }
    std::string Page() { return Get("/FMC1test"); }
    void ExpectServing(const std::string& when) {
        const std::string page = Page();
        EXPECT_EQ(StatusLine(page), "HTTP/1.1 200 OK") << when;
        EXPECT_NE(page.find("served"), std::string::npos) << when;
        EXPECT_TRUE(Get("/hello.txt").ends_with("\r\n\r\nhello")) << when;
        EXPECT_EQ(engine.ConnectionCount, 0) << when;
    }

    std::string site;
};

// Permission bits do not stop the superuser; the test command runs these cases again as an
// unprivileged user.
bool PermissionBitsApply() { return ::geteuid() != 0; }

TEST_F(Faults, APageDirectoryTakenAwayAnswers500AndServingResumesWhenItIsBack) {
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        bool byPermissions = false;
    };
    const Case cases[] = {
        {"deleted", [&] { fs::remove_all(site); }},
        {"replaced by a file",
         [&] {
             fs::remove_all(site);
             WriteWholeFile(site, "not a directory");
         }},
        {"its page file replaced by a directory",
         [&] {
             fs::remove(site + "/FMC1test.html");
             fs::create_directory(site + "/FMC1test.html");
         }},
        {"made read-only",
         [&] {
             fs::remove(site + "/FMC1test.html");
             fs::permissions(site, fs::perms::owner_read | fs::perms::owner_exec);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.byPermissions && !PermissionBitsApply()) continue;
        ExpectServing("before");
        c.breakIt();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(StatusLine(Page()), "HTTP/1.1 500 Internal Server Error");
            const std::string file = Get("/hello.txt");
            EXPECT_TRUE(file.starts_with("HTTP/1.1 200") || file.starts_with("HTTP/1.1 404"))
                << file;
        }
        std::error_code ignored;  // the directory may be gone or a file by now
        fs::permissions(site, fs::perms::owner_all, ignored);
        fs::remove_all(site);
        MakeSite();
        ExpectServing("after");
    }
}

TEST_F(Faults, AnExistingFileThatCannotBeReadAnswers500AndServingGoesOn) {
    if (!PermissionBitsApply()) GTEST_SKIP() << "the superuser reads any file";
    WriteWholeFile(site + "/locked.txt", "locked");
    fs::permissions(site + "/locked.txt", fs::perms::none);
    for (int i = 0; i < 2; ++i) {
        const std::string answer = Get("/locked.txt");
        EXPECT_EQ(StatusLine(answer), "HTTP/1.1 500 Internal Server Error") << answer;
        ExpectServing("after the unreadable file");
    }
    fs::permissions(site + "/locked.txt", fs::perms::owner_read);
    EXPECT_TRUE(Get("/locked.txt").ends_with("\r\n\r\nlocked"));
}

TEST_F(Faults, APictureThatCannotBeSavedAnswers500AndServingGoesOn) {
    mainForm.Add<Image>("Image1", {3000, 100, 600, 600})
        .SetPicture(Picture::FromPixels(1, 1, {10, 20, 30}));
    fs::create_directory(site + "/Image1.bmp");  // where the picture's file must go
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(StatusLine(Page()), "HTTP/1.1 500 Internal Server Error");
        EXPECT_TRUE(Get("/hello.txt").ends_with("\r\n\r\nhello"));
    }
    fs::remove(site + "/Image1.bmp");
    ExpectServing("once the picture can be saved");
    const std::string picture = Get("/Image1.bmp");
    EXPECT_EQ(StatusLine(picture), "HTTP/1.1 200 OK");
    EXPECT_NE(picture.find("\r\n\r\nBM"), std::string::npos);
}

// A link or a FIFO placed at the name of a file the server writes into the page directory
// (the page, an image's bitmap, a progress page) is neither written through nor waited on:
// the page request is answered 500, the link's target keeps its bytes, and serving resumes
// once the name is free again.
TEST_F(Faults, LinksAndFifosAtTheNamesOfWrittenFilesAreNeitherFollowedNorWaitedOn) {
    mainForm.Add<Image>("Image1", {3000, 100, 600, 600})
        .SetPicture(Picture::FromPixels(1, 1, {10, 20, 30}));
    auto& bar = mainForm.Add<ProgressBar>("ProgressBar1", {100, 1200, 2000, 300});
    const std::string target = pages.File("outside.txt");  // beside the page directory
    WriteWholeFile(target, "untouched");
    struct Case {
        const char* what;
        std::string name;
        bool link;  // a link to `target`, else a FIFO
    };
    const Case cases[] = {
        {"a link at the page's name", "FMC1test.html", true},
        {"a FIFO at the page's name", "FMC1test.html", false},
        {"a link at the bitmap's name", "Image1.bmp", true},
        {"a FIFO at the bitmap's name", "Image1.bmp", false},
        {"a link at the progress page's name", "PBProgressBar1.html", true},
        {"a FIFO at the progress page's name", "PBProgressBar1.html", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectServing("before");
        const std::string name = site + "/" + c.name;
        fs::remove(name);
        if (c.link) {
            ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
        } else {
            ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
        }
        const bool progressPage = c.name.starts_with("PB");
        if (progressPage) {
            // The progress page's text is still returned; its write is skipped.
            EXPECT_NE(server.WebPB(Value(bar), 3, true).ToText().find("</html>"),
                      std::string::npos);
        } else {
            EXPECT_EQ(StatusLine(Page()), "HTTP/1.1 500 Internal Server Error");
        }
        EXPECT_EQ(ReadWholeFile(target), "untouched");
        fs::remove(name);
        ExpectServing("after");
    }
}

TEST_F(Faults, WrittenFilesAreTheOwnersOnlyUnlessTheHostAsksOtherwise) {
    mainForm.Add<Image>("Image1", {3000, 100, 600, 600})
        .SetPicture(Picture::FromPixels(1, 1, {10, 20, 30}));
    auto& bar = mainForm.Add<ProgressBar>("ProgressBar1", {100, 1200, 2000, 300});
    const auto permissions = [&](const std::string& name) {
        struct stat status {};
        EXPECT_EQ(::lstat((site + "/" + name).c_str(), &status), 0) << name;
        return status.st_mode & 07777;
    };
    const mode_t umask = ::umask(022);
    for (const unsigned mode : {0600U, 0640U}) {
        SCOPED_TRACE(mode);
        if (mode != 0600U) server.pageFileMode(static_cast<std::int32_t>(mode));
        for (const char* name : {"FMC1test.html", "Image1.bmp", "PBProgressBar1.html"}) {
            fs::remove(site + "/" + name);
        }
        ExpectServing("a fresh page and bitmap");
        server.WebPB(Value(bar), 3, true);
        for (const char* name : {"FMC1test.html", "Image1.bmp", "PBProgressBar1.html"}) {
            EXPECT_EQ(permissions(name), mode) << name;
        }
    }
    ::umask(umask);
}

TEST_F(Faults, HostHandlersThatThrowStillGetTheirPage) {
    auto& option = mainForm.AddMember<OptionButton>("Option1", 0, {100, 1200, 2000, 300});
    option.Caption("Pick");
    mainForm.Add<Menu>("mnuFile").Caption("File");
    mainForm.Add<Menu>("mnuGo").Caption("Go");

    using Thrower = std::function<void()>;
    const std::vector<std::pair<const char*, Thrower>> failures = {
        {"std::runtime_error", [] { throw std::runtime_error("host failure"); }},
        {"HostError", [] { throw HostError("no such member"); }},
        {"an int", [] { throw 42; }},
    };
    struct Case {
        std::string handler;
        bool onTheNextForm;  // raised on the form a click switches to
        std::string request;
        const char* pageShows;
    };
    const std::string click = "Main.COMMANDBUTTON.Command1.click=Go&sid=S1D";
    const std::string toNext = "GET /FMC1test?MENU=Main.MENU.mnuGo.click&sid=S1D HTTP/1.1\r\n\r\n";
    const std::vector<Case> cases = {
        {"Command1_Click", false,
         "POST /FMC1test HTTP/1.1\r\nContent-Length: " + std::to_string(click.size()) + "\r\n\r\n" +
             click,
         "served"},
        {"Option1_Click", false,
         "GET /FMC1test?Main.OPTIONBUTTON.Option1.option=Pick&sid=S1D HTTP/1.1\r\n\r\n", "served"},
        {"mnuFile_Click", false,
         "GET /FMC1test?MENU=Main.MENU.mnuFile.click&sid=S1D HTTP/1.1\r\n\r\n", "served"},
        {"ASPRequest", false, "GET /FMC1test?a=b HTTP/1.1\r\n\r\n", "served"},
        {"Form_Load", true, toNext, "next page"},
        {"Form_Activate", true, toNext, "next page"},
    };

    for (const auto& failure : failures) {
        const char* failureName = failure.first;
        const auto& thrower = failure.second;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.handler + " throwing " + failureName);
            // A fresh form to switch to, so that its loading runs again in every case.
            Form next("Next");
            next.Add<Label>("Label1", {100, 100, 2000, 300}).Caption("next page");
            mainForm.On("mnuGo_Click", [&] { server.Redirect(Value(next)); });
            Form& owner = c.onTheNextForm ? next : mainForm;
            owner.On(c.handler, [&thrower](const Value&) { thrower(); });
            server.Redirect(Value(mainForm));  // the main form is current and previous
            option.Selected(false);

            // A request that raised a handler is sent on to the page, which shows the outcome.
            std::string answer = testing::Exchange(loop, port, c.request);
            if (c.handler != "ASPRequest") {
                EXPECT_EQ(StatusLine(answer), "HTTP/1.1 303 See Other") << answer.substr(0, 200);
                answer = Get("/FMC1test");
            }
            EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK") << answer.substr(0, 200);
            EXPECT_NE(answer.find(c.pageShows), std::string::npos);
            if (c.handler == "Option1_Click") {
                EXPECT_TRUE(option.value()) << "the selection stands despite its handler";
            }

            owner.On(c.handler, [](const Value&) {});
            server.Redirect(Value(mainForm));
            server.Redirect(Value(mainForm));  // the next form is forgotten before it goes
            ExpectServing("after the failing handler");
        }
    }
}

TEST_F(Faults, APortTakenAtStartLeavesNothingListeningUntilStartedAgain) {
    const int taken = testing::FreePort();
    FileDescriptor rival(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<std::uint16_t>(taken));
    ASSERT_EQ(::bind(rival.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(rival.get(), 4), 0);

    server.StopServer();
    server.HTTPPort(taken);
    EXPECT_NO_THROW(server.StartServer());
    EXPECT_EQ(engine.sockets().State(0), SocketState::kClosed) << "nothing of ours listens";
    EXPECT_EQ(server.StatusText(0), "Port: " + std::to_string(taken));

    rival.Reset();
    server.StartServer();
    port = taken;
    EXPECT_EQ(engine.sockets().State(0), SocketState::kListening);
    ExpectServing("once the port is free");
}

}  // namespace
}  // namespace formlet
