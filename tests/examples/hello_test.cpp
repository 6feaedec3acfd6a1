// The hello example as a visitor meets it: the program started on a free port, its page
// fetched, a name posted with the button's click, and the greeting read back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "engine/os/event_loop.h"
#include "engine/os/files.h"
#include "tests/support/free_port.h"
#include "tests/support/loopback_client.h"

extern char** environ;

namespace formlet {
namespace {

using testing::Exchange;
using testing::FreePort;

// The example program, started with `arguments`; its standard output comes through a pipe.
// Its temporary directory is placed inside a directory of the test's own, so that nothing is
// left behind when the program is ended without its clean-up.
class HelloProgram {
  public:
    explicit HelloProgram(const std::vector<std::string>& arguments) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        output_ = out[0];
        std::vector<std::string> words = {HELLO_PROGRAM};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = {"TMPDIR=" + temporary_.path()};
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (!std::string_view(*entry).starts_with("TMPDIR=")) environment.push_back(*entry);
        }
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const int failed =
            posix_spawn(&pid_, HELLO_PROGRAM, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (failed != 0) throw std::runtime_error("cannot start " HELLO_PROGRAM);
    }
    ~HelloProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(output_);
    }

    // The first line the program prints, without its line feed; empty when none comes in time.
    std::string FirstLine(int timeoutMs = 20000) {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (line.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd ready{output_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return {};
            }
            char buffer[256];
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got <= 0) return {};
            line.append(buffer, static_cast<std::size_t>(got));
        }
        return line.substr(0, line.find('\n'));
    }

    // The exit status once the program has ended by itself; -1 when it ended otherwise.
    int ExitStatus() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The exit status once the program has ended by itself within `seconds`; -1 when it ended
    // otherwise or is still running then.
    int ExitStatusWithin(int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::usleep(100'000);
        }
        return -1;
    }

    // What the program left in the temporary directory it was given.
    std::vector<DirectoryEntry> LeftBehind() const { return ListDirectory(temporary_.path()); }

  private:
    TemporaryDirectory temporary_;
    pid_t pid_ = 0;
    int output_ = -1;
};

std::string Body(const std::string& response) {
    const auto end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}

TEST(HelloExample, GreetsTheNamePostedWithTheButtonAndTheSessionIdentifier) {
    const int port = FreePort();
    HelloProgram hello({std::to_string(port)});
    ASSERT_EQ(hello.FirstLine(), "http://localhost:" + std::to_string(port) + "/FMC1hello");

    EventLoop idle;  // the server runs in the other process; the client only waits on it
    const std::string page = Exchange(idle, port, "GET /FMC1hello HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\n")) << page.substr(0, 200);
    EXPECT_NE(page.find("Who are you?"), std::string::npos);
    std::smatch sid;
    ASSERT_TRUE(std::regex_search(page, sid, std::regex("name=\"sid\" value=\"([0-9A-F]{20})\"")))
        << "the page carries a generated session identifier";

    const auto post = [&](const std::string& name, const std::string& session) {
        const std::string body = "Form1.TEXTBOX.Text1.text=" + name +
                                 "&Form1.COMMANDBUTTON.Command1.click=Greet&sid=" + session;
        return Exchange(idle, port,
                        "POST /FMC1hello HTTP/1.1\r\n"
                        "Content-Type: application/x-www-form-urlencoded\r\n"
                        "Content-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body);
    };
    const std::string stranger = post("Mallory", "0123456789ABCDEF0123");
    EXPECT_TRUE(stranger.starts_with("HTTP/1.1 200 OK\r\n")) << "answered with the page";
    EXPECT_NE(Body(stranger).find("Who are you?"), std::string::npos);
    EXPECT_EQ(stranger.find("Hello,"), std::string::npos) << "a wrong identifier clicks nothing";

    // The click is answered with a redirect to the page, which the browser then fetches.
    const std::string clicked = post("Ada+%3Cb%3ELovelace%3C%2Fb%3E", sid[1]);
    EXPECT_TRUE(clicked.starts_with("HTTP/1.1 303 See Other\r\nLocation: ./FMC1hello\r\n"))
        << clicked.substr(0, 200);
    // Typed markup is shown as typed, not taken for HTML.
    const std::string greeted = Body(Exchange(idle, port, "GET /FMC1hello HTTP/1.1\r\n\r\n"));
    EXPECT_NE(greeted.find("Hello, Ada &lt;b&gt;Lovelace&lt;/b&gt;!"), std::string::npos)
        << greeted;
    EXPECT_EQ(greeted.find("<b>Lovelace"), std::string::npos);
}

// The example's promise to end after its idle time, kept, with an idle time of two seconds.
TEST(HelloExample, EndsByItselfAfterItsIdleTimeAndRemovesItsPageDirectory) {
    const int port = FreePort();
    HelloProgram hello({std::to_string(port), "2"});
    ASSERT_FALSE(hello.FirstLine().empty());
    EventLoop idle;
    ASSERT_TRUE(
        Exchange(idle, port, "GET /FMC1hello HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 200"));
    EXPECT_FALSE(hello.LeftBehind().empty()) << "the page directory exists while serving";

    const auto served = std::chrono::steady_clock::now();
    EXPECT_EQ(hello.ExitStatusWithin(15), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - served, std::chrono::seconds(2))
        << "ended before it was idle for its time";
    EXPECT_TRUE(hello.LeftBehind().empty());
}

TEST(HelloExample, RefusesACommandLineWithoutAUsablePort) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{},
                                                      {"port"},
                                                      {"0"},
                                                      {"70000"},
                                                      {"8000", "extra"},
                                                      {"8000", "0"},
                                                      {"8000", "40000"},
                                                      {"8000", "2", "extra"}}) {
        HelloProgram hello(arguments);
        EXPECT_EQ(hello.FirstLine(), "") << "nothing is served";
        EXPECT_EQ(hello.ExitStatus(), 2) << ::testing::PrintToString(arguments);
    }
}

}  // namespace
}  // namespace formlet
