#include "engine/os/socket_array.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/os/event_loop.h"
#include "engine/os/system_call.h"
#include "formlet/error.h"

namespace formlet {
namespace {

// A plain blocking loopback client; reads give up after a few seconds so a fault
// cannot hang the test.
FileDescriptor ConnectClient(int port, int receiveBuffer = 0) {
    FileDescriptor client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!client.valid()) throw std::runtime_error("socket");
    timeval timeout{5, 0};
    ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (receiveBuffer > 0) {
        ::setsockopt(client.get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("connect");
    }
    return client;
}

void ClientSend(const FileDescriptor& client, std::string_view bytes) {
    ASSERT_EQ(::send(client.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
}

// Reads until `count` bytes arrived, EOF, or the receive timeout.
std::string ClientReceive(const FileDescriptor& client, std::size_t count) {
    std::string data;
    char buffer[16 * 1024];
    while (data.size() < count) {
        ssize_t got = ::recv(client.get(), buffer, sizeof buffer, 0);
        if (got <= 0) break;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    return data;
}

// True when the server closed the connection: recv reports EOF (0) rather than timing out.
bool ClientSeesEndOfStream(const FileDescriptor& client) {
    char byte;
    return ::recv(client.get(), &byte, 1, 0) == 0;
}

class SocketArrayTest : public ::testing::Test {
  protected:
    // Turns the loop until `done` holds, for at most ten seconds.
    bool Pump(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            loop_.Turn(std::chrono::milliseconds(20));
        }
        return true;
    }

    int ListenOnFreePort() {
        array_.Create(0);
        array_.SetLocalPort(0, 0);
        array_.Listen(0);
        return array_.LocalPort(0);
    }

    // Connects a client and accepts it into `member`, created on demand.
    FileDescriptor ConnectAndAccept(int port, int member, int receiveBuffer = 0) {
        bool accepted = false;
        array_.onConnectionRequest = [&](int, std::int32_t requestId) {
            if (!array_.Exists(member)) array_.Create(member);
            array_.Accept(member, requestId);
            accepted = true;
        };
        FileDescriptor client = ConnectClient(port, receiveBuffer);
        EXPECT_TRUE(Pump([&] { return accepted; }));
        array_.onConnectionRequest = nullptr;
        return client;
    }

    EventLoop loop_;
    SocketArray array_{loop_};
};

TEST_F(SocketArrayTest, ListensAcceptsAndReceives) {
    int port = ListenOnFreePort();
    EXPECT_GT(port, 0);
    EXPECT_EQ(array_.State(0), SocketState::kListening);

    std::vector<std::pair<int, std::int32_t>> requests;
    array_.onConnectionRequest = [&](int index, std::int32_t requestId) {
        requests.emplace_back(index, requestId);
        array_.Create(1);
        array_.Accept(1, requestId);
    };
    std::int64_t arrived = 0;
    array_.onDataArrival = [&](int index, std::int64_t count) {
        EXPECT_EQ(index, 1);
        arrived += count;
    };
    FileDescriptor client = ConnectClient(port);
    ASSERT_TRUE(Pump([&] { return !requests.empty(); }));
    EXPECT_EQ(requests[0].first, 0);
    EXPECT_EQ(array_.State(1), SocketState::kConnected);
    EXPECT_EQ(array_.LocalPort(1), port);
    EXPECT_EQ(array_.ConnectedCount(), 1u);

    ClientSend(client, "hello");
    ASSERT_TRUE(Pump([&] { return arrived == 5; }));
    EXPECT_EQ(array_.GetData(1), "hello");
    EXPECT_EQ(array_.GetData(1), "");

    // The connection is reported closed by the peer once it finishes sending.
    ::shutdown(client.get(), SHUT_WR);
    ASSERT_TRUE(Pump([&] { return array_.State(1) == SocketState::kPeerClosed; }));
    EXPECT_EQ(array_.ConnectedCount(), 1u);
    EXPECT_FALSE(
        loop_.Turn(EventLoop::Wait::kPoll));  // a hung-up member must not keep waking the loop
    array_.Close(1);
    EXPECT_EQ(array_.State(1), SocketState::kClosed);
    EXPECT_EQ(array_.ConnectedCount(), 0u);
    EXPECT_TRUE(ClientSeesEndOfStream(client));
}

TEST_F(SocketArrayTest, EveryWaitingConnectionGetsItsOwnRequest) {
    int port = ListenOnFreePort();
    std::vector<FileDescriptor> clients;
    for (int i = 0; i < 3; ++i) clients.push_back(ConnectClient(port));

    std::set<std::int32_t> ids;
    int nextMember = 1;
    array_.onConnectionRequest = [&](int, std::int32_t requestId) {
        ids.insert(requestId);
        array_.Create(nextMember);
        array_.Accept(nextMember++, requestId);
    };
    ASSERT_TRUE(Pump([&] { return ids.size() == 3; }));
    EXPECT_EQ(array_.ConnectedCount(), 3u);

    // Each member carries its own connection: a reply sent on it reaches one client.
    int completions = 0;
    array_.onSendComplete = [&](int) { ++completions; };
    for (int member = 1; member <= 3; ++member) {
        array_.SendData(member, "member" + std::to_string(member));
    }
    ASSERT_TRUE(Pump([&] { return completions == 3; }));
    std::set<std::string> replies;
    for (auto& client : clients) replies.insert(ClientReceive(client, 7));
    EXPECT_EQ(replies, (std::set<std::string>{"member1", "member2", "member3"}));
}

TEST_F(SocketArrayTest, ConnectionNotAcceptedByTheHandlerIsClosed) {
    int port = ListenOnFreePort();
    std::int32_t refused = 0;
    array_.onConnectionRequest = [&](int, std::int32_t requestId) { refused = requestId; };
    FileDescriptor client = ConnectClient(port);
    ASSERT_TRUE(Pump([&] { return refused != 0; }));
    EXPECT_TRUE(ClientSeesEndOfStream(client));
    array_.Create(1);
    EXPECT_THROW(array_.Accept(1, refused), Error);
    EXPECT_EQ(array_.ConnectedCount(), 0u);
    EXPECT_EQ(array_.State(0), SocketState::kListening);
}

TEST_F(SocketArrayTest, LargeSendToSlowReaderArrivesIntactWithOneCompletion) {
    int port = ListenOnFreePort();
    FileDescriptor client = ConnectAndAccept(port, 1, 16 * 1024);
    int completions = 0;
    array_.onSendComplete = [&](int index) {
        EXPECT_EQ(index, 1);
        ++completions;
    };

    std::string payload(4 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
    }
    std::string_view view(payload);
    // Queued in uneven pieces, including many small ones, to exercise piece boundaries.
    array_.SendData(1, view.substr(0, 1000000));
    for (std::size_t at = 1000000; at < 1100000; at += 1000) {
        array_.SendData(1, view.substr(at, 1000));
    }
    array_.SendData(1, view.substr(1100000));
    EXPECT_EQ(completions, 0);  // never raised from inside SendData

    std::string received;
    std::thread reader([&] {
        char buffer[8 * 1024];
        while (received.size() < payload.size()) {
            ssize_t got = ::recv(client.get(), buffer, sizeof buffer, 0);
            if (got <= 0) break;
            received.append(buffer, static_cast<std::size_t>(got));
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    bool done = Pump([&] { return completions > 0; });
    reader.join();
    ASSERT_TRUE(done);
    EXPECT_TRUE(received == payload);
    for (int i = 0; i < 5; ++i) loop_.Turn(std::chrono::milliseconds(5));
    EXPECT_EQ(completions, 1);
}

TEST_F(SocketArrayTest, EmptySendCompletesFromTheLoop) {
    int port = ListenOnFreePort();
    FileDescriptor client = ConnectAndAccept(port, 1);
    int completions = 0;
    array_.onSendComplete = [&](int) { ++completions; };
    array_.SendData(1, "");
    EXPECT_EQ(completions, 0);
    ASSERT_TRUE(Pump([&] { return completions == 1; }));
}

TEST_F(SocketArrayTest, PeerThatStoppedSendingStillGetsTheReply) {
    int port = ListenOnFreePort();
    FileDescriptor client = ConnectAndAccept(port, 1);
    std::vector<std::int64_t> arrivals;
    array_.onDataArrival = [&](int, std::int64_t count) { arrivals.push_back(count); };
    bool sent = false;
    array_.onSendComplete = [&](int) { sent = true; };

    ClientSend(client, "request");
    ::shutdown(client.get(), SHUT_WR);
    ASSERT_TRUE(Pump([&] { return array_.State(1) == SocketState::kPeerClosed; }));
    EXPECT_EQ(array_.GetData(1), "request");
    EXPECT_EQ(arrivals.back(), 0);  // end of stream is announced with a zero count

    array_.SendData(1, "reply");
    ASSERT_TRUE(Pump([&] { return sent; }));
    EXPECT_EQ(ClientReceive(client, 5), "reply");
}

TEST_F(SocketArrayTest, WritingToVanishedPeerEndsInErrorStateWithoutSignal) {
    int port = ListenOnFreePort();
    FileDescriptor client = ConnectAndAccept(port, 1);
    int completions = 0;
    array_.onSendComplete = [&](int) { ++completions; };
    client.Reset();
    ASSERT_TRUE(Pump([&] { return array_.State(1) != SocketState::kConnected; }));

    // The peer's reset arrives after the first write; a later write then fails. Were
    // SIGPIPE raised, the test program would die here.
    int sends = 0;
    std::string chunk(64 * 1024, 'q');
    while (array_.State(1) != SocketState::kError && sends < 50) {
        array_.SendData(1, chunk);
        ++sends;
        ASSERT_TRUE(Pump([&] { return completions == sends; }));
    }
    EXPECT_EQ(array_.State(1), SocketState::kError);
    EXPECT_EQ(completions, sends);
    EXPECT_EQ(array_.ConnectedCount(), 0u);
    EXPECT_THROW(array_.SendData(1, "more"), Error);
}

TEST_F(SocketArrayTest, HandlerCanRemoveTheMemberBeingDispatched) {
    struct Case {
        const char* name;
        bool destroy;
    };
    for (Case c : {Case{"destroy", true}, Case{"close", false}}) {
        SCOPED_TRACE(c.name);
        SocketArray array(loop_);
        array.Create(0);
        array.Listen(0);
        array.onConnectionRequest = [&](int, std::int32_t requestId) {
            array.Create(1);
            array.Accept(1, requestId);
        };
        int arrivals = 0;
        array.onDataArrival = [&](int index, std::int64_t) {
            ++arrivals;
            // Data queued for sending makes the member writable in the same dispatch.
            array.SendData(index, "unsent");
            if (c.destroy) {
                array.Destroy(index);
            } else {
                array.Close(index);
            }
        };
        int completions = 0;
        array.onSendComplete = [&](int) { ++completions; };
        FileDescriptor client = ConnectClient(array.LocalPort(0));
        ClientSend(client, "first");
        ASSERT_TRUE(Pump([&] { return arrivals > 0; }));
        EXPECT_TRUE(ClientSeesEndOfStream(client));
        for (int i = 0; i < 5; ++i) loop_.Turn(std::chrono::milliseconds(5));
        EXPECT_EQ(arrivals, 1);
        EXPECT_EQ(completions, 0);
        EXPECT_EQ(array.Exists(1), !c.destroy);
        if (!c.destroy) {
            EXPECT_EQ(array.State(1), SocketState::kClosed);
        }
    }
}

TEST_F(SocketArrayTest, NestedTurnInsideHandlerCompletesASendOnTheSameMember) {
    int port = ListenOnFreePort();
    FileDescriptor client = ConnectAndAccept(port, 1);
    bool completed = false;
    bool completedInside = false;
    int arrivals = 0;
    array_.onSendComplete = [&](int) { completed = true; };
    array_.onDataArrival = [&](int index, std::int64_t) {
        ++arrivals;
        array_.SendData(index, "pong:" + array_.GetData(index));
        // Waits for the reply to leave without returning to the outer loop.
        for (int i = 0; i < 100 && !completed; ++i) loop_.Turn(std::chrono::milliseconds(20));
        completedInside = completed;
    };
    ClientSend(client, "ping");
    ASSERT_TRUE(Pump([&] { return completed; }));
    EXPECT_TRUE(completedInside) << "the nested turns must complete the send themselves";
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(ClientReceive(client, 9), "pong:ping");
}

// An answer queued by the member's own data-arrival handler leaves in that same dispatch: the
// turn that delivers the request also writes the answer and reports its completion.
TEST_F(SocketArrayTest, AnswerQueuedWhileItsRequestArrivesLeavesInTheSameTurn) {
    int port = ListenOnFreePort();
    FileDescriptor client = ConnectAndAccept(port, 1);
    struct Step {
        int turn;
        std::string event;
    };
    std::vector<Step> steps;
    int turn = 0;
    array_.onDataArrival = [&](int index, std::int64_t) {
        steps.push_back({turn, "arrival"});
        array_.SendData(index, "pong:");
        array_.SendData(index, array_.GetData(index));
        steps.push_back({turn, "queued"});
    };
    array_.onSendComplete = [&](int) { steps.push_back({turn, "complete"}); };
    ClientSend(client, "ping");
    for (; turn < 500 && steps.size() < 3; ++turn) loop_.Turn(std::chrono::milliseconds(20));
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].event, "arrival");
    EXPECT_EQ(steps[1].event, "queued");
    EXPECT_EQ(steps[2].event, "complete");
    EXPECT_EQ(steps[2].turn, steps[0].turn);
    EXPECT_EQ(ClientReceive(client, 9), "pong:ping");
    // Nothing is left for a later turn to report.
    for (int i = 0; i < 3; ++i) loop_.Turn(std::chrono::milliseconds(5));
    EXPECT_EQ(steps.size(), 3u);
}

// Answers larger than the socket takes at once, sent one after another on connections that
// reuse the same room for their queued pieces, arrive whole and in order, with nothing of an
// earlier answer in a later one.
TEST_F(SocketArrayTest, SuccessiveAnswersOfManySizesArriveIntact) {
    int port = ListenOnFreePort();
    const std::size_t sizes[] = {200 * 1024, 50 * 1024, 17, 70 * 1024, 1000, 0, 300 * 1024};
    char fill = 'a';
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        FileDescriptor client = ConnectAndAccept(port, 1, 8 * 1024);
        int completions = 0;
        array_.onSendComplete = [&](int) { ++completions; };
        std::string expected;
        // Queued as an answer is: a header, then the body in pieces of 1000 bytes.
        const std::string header = "header " + std::to_string(size) + "\r\n";
        array_.SendData(1, header);
        expected += header;
        const std::string body(size, fill);
        for (std::size_t at = 0; at < body.size(); at += 1000) {
            array_.SendData(1, std::string_view(body).substr(at, 1000));
        }
        expected += body;
        std::string received;
        std::thread reader([&] { received = ClientReceive(client, expected.size()); });
        const bool done = Pump([&] { return completions == 1; });
        reader.join();
        ASSERT_TRUE(done);
        EXPECT_EQ(received.size(), expected.size());
        EXPECT_TRUE(received == expected);
        array_.Close(1);
        fill = fill == 'z' ? 'a' : static_cast<char>(fill + 1);
    }
}

// Out of descriptors, a waiting connection cannot be accepted: the listener rests for a moment
// instead of waking every turn, and the connection is accepted once descriptors are free.
TEST_F(SocketArrayTest, OutOfDescriptorsTheListenerRestsAndAcceptsLater) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens descriptors of its own to check a pointer (a pipe), and
    // reports a false fault when none can be made; the plain build runs this test.
    GTEST_SKIP() << "needs a process where no descriptor can be made, which the sanitizers' "
                    "runtime does not bear";
#endif
    const int port = ListenOnFreePort();
    bool accepted = false;
    array_.onConnectionRequest = [&](int, std::int32_t requestId) {
        array_.Create(1);
        array_.Accept(1, requestId);
        accepted = true;
    };
    FileDescriptor client = ConnectClient(port);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // The lowest free descriptor number becomes the limit: no new descriptor can be made.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit tight = before;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const bool firstTurnRan =
        loop_.Turn(std::chrono::milliseconds(1000));  // the accept fails: EMFILE
    const bool secondTurnRan =
        loop_.Turn(EventLoop::Wait::kPoll);  // the listener is not watched meanwhile
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    EXPECT_TRUE(firstTurnRan);
    EXPECT_FALSE(secondTurnRan);
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(Pump([&] { return accepted; }));
}

TEST_F(SocketArrayTest, ListenOnTakenPortThrows) {
    int port = ListenOnFreePort();
    SocketArray other(loop_);
    other.Create(0);
    other.SetLocalPort(0, port);
    EXPECT_THROW(other.Listen(0), SystemError);
    EXPECT_EQ(other.State(0), SocketState::kClosed);
    EXPECT_EQ(other.LocalPort(0), port);
}

TEST_F(SocketArrayTest, MisuseOfMembersThrows) {
    array_.Create(1);
    array_.Close(1);  // closing a closed member is harmless
    array_.Destroy(7);
    EXPECT_FALSE(array_.Exists(7));
    ListenOnFreePort();
    const std::pair<const char*, std::function<void()>> misuses[] = {
        {"create existing", [&] { array_.Create(1); }},
        {"create negative", [&] { array_.Create(-1); }},
        {"close absent", [&] { array_.Close(5); }},
        {"state absent", [&] { array_.State(5); }},
        {"local port absent", [&] { array_.LocalPort(5); }},
        {"get data absent", [&] { array_.GetData(5); }},
        {"port out of range", [&] { array_.SetLocalPort(1, 65536); }},
        {"send on closed member", [&] { array_.SendData(1, "x"); }},
        {"send on listener", [&] { array_.SendData(0, "x"); }},
        {"listen twice", [&] { array_.Listen(0); }},
        {"accept unknown request", [&] { array_.Accept(1, 12345); }},
    };
    for (const auto& [name, misuse] : misuses) {
        SCOPED_TRACE(name);
        EXPECT_THROW(misuse(), Error);
    }
}

}  // namespace
}  // namespace formlet
