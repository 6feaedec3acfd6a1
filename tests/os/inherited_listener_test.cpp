/*
 * Tests TakeInheritedListener, which takes a listening socket passed through the LISTEN_PID,
 * LISTEN_FDS and LISTEN_FDNAMES variables, and ListeningAddress, which names such a socket. Each
 * test sets the variables with HandTo, and TearDown removes them so no case leaks into the next.
 * In these tests the variables are cleared after every call, whether a socket was taken, skipped
 * or refused. A taken socket keeps its number and comes back non-blocking and close-on-exec.
 */
#include "engine/os/inherited_listener.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/os/files.h"
#include "formlet/error.h"

namespace formlet {
namespace {

// The port stays zero from value-initialisation, so the kernel picks a free loopback port and
// parallel runs do not collide.
FileDescriptor ListeningTcpSocket() {
    FileDescriptor socket(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(socket.get(), 8), 0);
    return socket;
}

FileDescriptor ListeningUnixSocket(const std::string& path) {
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most size minus one bytes are copied, and the zeroed address keeps the terminator, so a
    // longer path is cut rather than overrun.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(socket.get(), 8), 0);
    return socket;
}

// The name is always "web"; only the pid and count vary between cases.
void HandTo(const std::string& pid, const std::string& count) {
    ::setenv("LISTEN_PID", pid.c_str(), 1);
    ::setenv("LISTEN_FDS", count.c_str(), 1);
    ::setenv("LISTEN_FDNAMES", "web", 1);
}

bool VariablesGone() {
    return std::getenv("LISTEN_PID") == nullptr && std::getenv("LISTEN_FDS") == nullptr &&
           std::getenv("LISTEN_FDNAMES") == nullptr;
}

std::string OurPid() { return std::to_string(::getpid()); }

class InheritedListenerTest : public ::testing::Test {
  protected:
    void TearDown() override {
        ::unsetenv("LISTEN_PID");
        ::unsetenv("LISTEN_FDS");
        ::unsetenv("LISTEN_FDNAMES");
    }
};

TEST_F(InheritedListenerTest, WithoutTheVariablesNothingIsTakenAndTheDescriptorIsLeftAlone) {
    FileDescriptor listener = ListeningTcpSocket();
    ASSERT_TRUE(VariablesGone());
    EXPECT_FALSE(TakeInheritedListener(listener.get()).has_value());
    // A clear O_NONBLOCK flag shows the refused descriptor was not modified.
    EXPECT_EQ(::fcntl(listener.get(), F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(InheritedListenerTest, VariablesNotMeantForThisProcessAreIgnoredButCleared) {
    FileDescriptor listener = ListeningTcpSocket();
    struct Case {
        std::string pid;
        std::string count;
    };
    // The first five cases fail on the pid (another process, empty, zero, not a number, trailing
    // text) and the rest fail on the count (zero, negative, empty, trailing text, overflow).
    const Case cases[] = {
        {std::to_string(::getpid() + 1), "1"},  // another process's
        {"", "1"},
        {"0", "1"},
        {"abc", "1"},
        {OurPid() + "x", "1"},
        {OurPid(), "0"},
        {OurPid(), "-1"},
        {OurPid(), ""},
        {OurPid(), "1x"},
        {OurPid(), "99999999999999999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("LISTEN_PID=" + c.pid + " LISTEN_FDS=" + c.count);
        HandTo(c.pid, c.count);
        EXPECT_FALSE(TakeInheritedListener(listener.get()).has_value());
        EXPECT_TRUE(VariablesGone());
    }
    ::setenv("LISTEN_FDS", "1", 1);  // only one of the two
    EXPECT_FALSE(TakeInheritedListener(listener.get()).has_value());
    EXPECT_TRUE(VariablesGone());
}

TEST_F(InheritedListenerTest, TakesAListeningTcpOrUnixSocketNonBlockingAndClosedOnExec) {
    TemporaryDirectory directory;
    FileDescriptor tcp = ListeningTcpSocket();
    FileDescriptor unixSocket = ListeningUnixSocket(directory.File("s.sock"));
    for (FileDescriptor* handed : {&tcp, &unixSocket}) {
        HandTo(OurPid(), "1");
        std::optional<FileDescriptor> taken = TakeInheritedListener(handed->get());
        ASSERT_TRUE(taken.has_value());
        EXPECT_TRUE(VariablesGone());
        EXPECT_EQ(taken->get(), handed->get());
        EXPECT_NE(::fcntl(taken->get(), F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl(taken->get(), F_GETFD) & FD_CLOEXEC, 0);
        // Releasing the test's handle leaves `taken` as the only owner, so the number is closed
        // once.
        handed->release();  // now owned by `taken`
    }
}

TEST_F(InheritedListenerTest, FurtherHandedDescriptorsAreClosedOnExec) {
    FileDescriptor first = ListeningTcpSocket();
    // F_DUPFD returns the lowest free number at or above first + 1. A count of 2 means the two
    // numbers must be consecutive, so the assertion guards that.
    FileDescriptor second(::fcntl(first.get(), F_DUPFD, first.get() + 1));
    ASSERT_EQ(second.get(), first.get() + 1) << "the next descriptor number was taken";
    ::fcntl(second.get(), F_SETFD, 0);
    HandTo(OurPid(), "2");
    std::optional<FileDescriptor> taken = TakeInheritedListener(first.get());
    ASSERT_TRUE(taken.has_value());
    first.release();
    EXPECT_NE(::fcntl(second.get(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(InheritedListenerTest, ADescriptorThatIsNoListeningStreamSocketIsRefused) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    FileDescriptor connected(pair[0]), peer(pair[1]);
    FileDescriptor datagram(::socket(AF_INET, SOCK_DGRAM, 0));
    FileDescriptor unbound(::socket(AF_INET, SOCK_STREAM, 0));
    TemporaryDirectory directory;
    WriteWholeFile(directory.File("plain"), "x");
    FileDescriptor file(::open(directory.File("plain").c_str(), O_RDONLY));
    // Duplicating and then resetting yields a number known to be closed, which must also be
    // refused.
    FileDescriptor closed(::dup(file.get()));
    const int closedNumber = closed.get();
    closed.Reset();
    for (int fd : {connected.get(), datagram.get(), unbound.get(), file.get(), closedNumber}) {
        SCOPED_TRACE("descriptor kind " + std::to_string(fd));
        HandTo(OurPid(), "1");
        EXPECT_THROW(TakeInheritedListener(fd), Error);
        EXPECT_TRUE(VariablesGone());
    }
}

TEST_F(InheritedListenerTest, ListeningAddressNamesThePortOrThePath) {
    TemporaryDirectory directory;
    FileDescriptor unixSocket = ListeningUnixSocket(directory.File("s.sock"));
    EXPECT_EQ(ListeningAddress(unixSocket), "unix:" + directory.File("s.sock"));
    FileDescriptor tcp = ListeningTcpSocket();
    EXPECT_TRUE(ListeningAddress(tcp).starts_with("port "));
    // The kernel assigned a port at bind, so the reported number is never zero.
    EXPECT_NE(ListeningAddress(tcp), "port 0");
}

}  // namespace
}  // namespace formlet
