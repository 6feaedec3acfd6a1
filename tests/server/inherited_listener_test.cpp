// The control serving a listening socket handed to the process at start instead of HTTPPort.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "engine/os/desktop.h"
#include "formlet/controls.h"
#include "tests/support/server_fixture.h"

namespace formlet {
namespace {

using testing::Exchange;
using testing::FreePort;
using testing::TurnUntil;

// Sends one request over a Unix-domain socket and returns the whole answer, turning the
// server's loop while it waits.
std::string ExchangeOverUnixSocket(EventLoop& loop, const std::string& path,
                                   const std::string& request, int timeoutMs = 3000) {
    // The client is non-blocking because this same thread must keep turning the server's loop. A
    // blocking read would wait on a server that never gets to run.
    FileDescriptor client(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most one byte less than the field leaves its last byte zero from the
    // value-initialized address, so the path stays terminated. A longer path is cut short.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // A failed connect gives a text that no test expects, so the failure shows up in the assertion
    // message rather than ending the test.
    if (::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return "connect failed";
    }
    EXPECT_EQ(::write(client.get(), request.data(), request.size()),
              static_cast<ssize_t>(request.size()));
    std::string answer;
    bool closed = false;
    // The answer counts as whole only once the server closes the connection. TurnUntil's result is
    // not checked, so after the timeout whatever has arrived is returned, possibly nothing.
    TurnUntil(
        loop,
        [&] {
            char buffer[4096];
            ssize_t count;
            // Reads until the socket is drained: read gives -1 when no bytes wait on the
            // non-blocking socket, and 0 only at the server's close.
            while ((count = ::read(client.get(), buffer, sizeof buffer)) > 0)
                answer.append(buffer, count);
            // Only end of stream (0) stops the wait. A -1 for an empty socket means the loop turns
            // and reading is tried again.
            closed = count == 0;
            return closed;
        },
        timeoutMs);
    return answer;
}

// Each test picks its own socket and HTTPPort before StartServer, so SetUp builds the form but
// starts nothing.
class InheritedListener : public testing::ServerFixture {
  protected:
    void SetUp() override {
        // This caption is the marker each test looks for in an answer, proving the host's form was
        // served.
        mainForm.Add<Label>("Label1", {240, 240, 2400, 255})
            .Caption("served over the handed socket");
        server.HTMLPageDirectory(pages.path());
        server.SolutionName("FMC1test");
        server.aspName("FMC1test");
        server.SetCurrentForm(Value(mainForm));
    }
    // Both variables are removed after every test, so that variables StartServer did not consume
    // cannot reach the next test in the same process.
    void TearDown() override {
        ::unsetenv("LISTEN_PID");
        ::unsetenv("LISTEN_FDS");
    }
    // Hands `socket` to the engine the way a starting process finds it.
    void Hand(FileDescriptor socket) {
        // The engine takes the number from inheritedDescriptor, so the test can hand whatever
        // number socket() returned. The variables name this process and one descriptor.
        engine.inheritedDescriptor = socket.get();
        ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
        ::setenv("LISTEN_FDS", "1", 1);
        // release keeps the FileDescriptor from closing the socket at scope end, because the
        // engine now serves it. handed_ keeps the number so tests can look for it in a child or
        // close it themselves.
        handed_ = socket.release();
    }
    FileDescriptor ListeningUnixSocket() {
        FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(socket.get(), 16), 0);
        return socket;
    }
    FileDescriptor ListeningTcpSocket(int tcpPort) {
        FileDescriptor socket(::socket(AF_INET, SOCK_STREAM, 0));
        // SO_REUSEADDR lets bind succeed on a port that still has connections in TIME_WAIT.
        int on = 1;
        ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(tcpPort));
        EXPECT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(socket.get(), 16), 0);
        return socket;
    }
    std::string PageOverUnixSocket(int timeoutMs = 3000) {
        return ExchangeOverUnixSocket(loop, socketPath, "GET /FMC1test HTTP/1.1\r\nHost: x\r\n\r\n",
                                      timeoutMs);
    }

    TemporaryDirectory sockets;
    std::string socketPath = sockets.File("session.sock");
    // Stays -1 until Hand runs.
    int handed_ = -1;
};

TEST_F(InheritedListener, AUnixSocketIsServedWithPortZeroAndTheVariablesAreCleared) {
    Hand(ListeningUnixSocket());
    // Port 0 opens no TCP port, so the handed socket is the only listener. StartServer must remove
    // both variables.
    server.HTTPPort(0);
    server.StartServer();
    EXPECT_EQ(std::getenv("LISTEN_PID"), nullptr);
    EXPECT_EQ(std::getenv("LISTEN_FDS"), nullptr);

    const std::string answer = PageOverUnixSocket();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer.substr(0, 200);
    EXPECT_NE(answer.find("served over the handed socket"), std::string::npos);
    // Port 0 with a handed socket is not the self-test fallback: the host's form is served.
    EXPECT_EQ(engine.navigation().CurrentForm, &mainForm);
    EXPECT_EQ(server.HTTPPort(), 0);
    // The status line names the socket by its path after "unix:".
    EXPECT_EQ(server.StatusText(0), "Port: unix:" + socketPath);
}

TEST_F(InheritedListener, ATcpSocketIsServedAndHTTPPortIsNotBound) {
    // Two different free ports are used: the handed socket listens on one and HTTPPort names the
    // other. A Get on HTTPPort then shows whether the engine bound it too.
    const int handedPort = FreePort();
    Hand(ListeningTcpSocket(handedPort));
    port = FreePort();
    server.HTTPPort(port);
    server.StartServer();

    const std::string answer =
        Exchange(loop, handedPort, "GET /FMC1test HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_NE(answer.find("served over the handed socket"), std::string::npos);
    // Nothing listens on HTTPPort.
    EXPECT_ANY_THROW(Get("/FMC1test"));
}

TEST_F(InheritedListener, WithoutTheVariablesHTTPPortIsServedAsAlways) {
    // The socket exists at the chosen descriptor but was not handed: it is not taken.
    FileDescriptor notHanded = ListeningUnixSocket();
    // The descriptor is set but neither variable is, so the engine must leave the socket alone and
    // bind HTTPPort.
    engine.inheritedDescriptor = notHanded.get();
    port = FreePort();
    server.HTTPPort(port);
    server.StartServer();
    EXPECT_NE(Get("/FMC1test").find("served over the handed socket"), std::string::npos);
    // The socket listens but nobody accepts on it. The connection is queued, no byte comes back,
    // and the short 300 ms wait ends with an empty answer.
    EXPECT_EQ(PageOverUnixSocket(300), "") << "a socket nobody handed was served";
}

TEST_F(InheritedListener, VariablesForAnotherProcessLeaveHTTPPortServedAndAreCleared) {
    FileDescriptor other = ListeningUnixSocket();
    // LISTEN_PID names getpid() + 1, a process other than this one. StartServer still removes the
    // variable while binding HTTPPort as usual.
    engine.inheritedDescriptor = other.get();
    ::setenv("LISTEN_PID", std::to_string(::getpid() + 1).c_str(), 1);
    ::setenv("LISTEN_FDS", "1", 1);
    port = FreePort();
    server.HTTPPort(port);
    server.StartServer();
    EXPECT_EQ(std::getenv("LISTEN_PID"), nullptr);
    EXPECT_NE(Get("/FMC1test").find("served over the handed socket"), std::string::npos);
}

TEST_F(InheritedListener, ADescriptorThatDoesNotListenFallsBackToHTTPPort) {
    int pair[2];
    // A socketpair end is a connected stream socket, not a listening one, so the engine must
    // refuse it.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    FileDescriptor peer(pair[1]);
    Hand(FileDescriptor(pair[0]));
    port = FreePort();
    server.HTTPPort(port);
    server.SessionID("S1D");  // an empty one is reported too
    ::testing::internal::CaptureStderr();
    server.StartServer();
    // The warning names the handed descriptor and is the only stderr output of the start.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Formlet: the handed descriptor " + std::to_string(handed_) +
                  " is no listening stream socket; serving on HTTPPort instead\n");
    EXPECT_NE(Get("/FMC1test").find("served over the handed socket"), std::string::npos);
    FileDescriptor stillOurs(handed_);  // not taken by the engine: the test closes it
}

TEST_F(InheritedListener, TheHandedSocketIsServedAgainAfterStopAndStart) {
    // StopServer must keep the handed socket. The first start already removed the variables, so
    // the second start serves the same socket without them.
    Hand(ListeningUnixSocket());
    server.HTTPPort(0);
    server.StartServer();
    EXPECT_TRUE(PageOverUnixSocket().starts_with("HTTP/1.1 200"));
    server.StopServer();
    server.StartServer();
    EXPECT_TRUE(PageOverUnixSocket().starts_with("HTTP/1.1 200"));
}

TEST_F(InheritedListener, ProgramsStartedAfterwardsDoNotInheritTheVariablesOrTheSocket) {
    Hand(ListeningUnixSocket());
    server.HTTPPort(0);
    server.StartServer();
    // The child writes a .part file and renames it, so IsRegularFile sees the report only once it
    // is complete.
    const std::string report = pages.File("child.txt");
    // The child writes what it found: the variables, and whether the descriptor is open in it.
    server.ShellExecB(
        Value("sh -c \"if test -e /proc/self/fd/" + std::to_string(handed_) +
              "; then o=open; else o=closed; fi; echo pid=$LISTEN_PID " + "fds=$LISTEN_FDS $o > " +
              report + ".part && mv " + report + ".part " + report + "\""),
        Value(0));
    // Turns the loop for up to 5000 ms while the child runs. The ASSERT ends the test if no report
    // appears.
    ASSERT_TRUE(TurnUntil(
        loop, [&] { return IsRegularFile(report); }, 5000));
    // The empty values after pid= and fds= show that both variables are unset in the child.
    // "closed" shows the handed number is not open there.
    EXPECT_EQ(ReadWholeFile(report).value_or(""), "pid= fds= closed\n");
}

}  // namespace
}  // namespace formlet
