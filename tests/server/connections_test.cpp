/*
 * Checks how the server engine takes connections over loopback sockets and serves them. Each
 * connection gets a numbered member in engine.connections, counted by ConnectionCount, and members
 * are reused once freed. When all 100 are taken, a newcomer pushes out the oldest stalled
 * connection. The ServerFixture supplies the engine, its loop, the port, the server control and
 * the main form, and the tests step the loop until a condition holds. Other cases check body
 * waiting, the 413 refusal, a taken port, range checks on TerminateConnection, stopping and
 * restarting, and an in-memory mode that takes socket-pair ends instead of listening.
 */
#include "engine/server/connections.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <memory>
#include <vector>

#include "formlet/controls.h"
#include "tests/support/server_fixture.h"

namespace formlet {
namespace {

using testing::LoopbackClient;
using testing::TurnUntil;

class Connections : public testing::ServerFixture {
  protected:
    void SetUp() override {
        // The page is written before the server starts, so the first request can find it.
        WritePage("hello.txt", "hello");
        StartServer();
    }
};

TEST_F(Connections, AConnectionLivesOnMemberOneAndIsCountedUpAndDown) {
    LoopbackClient client(port);
    ASSERT_TRUE(TurnUntil(loop, [&] { return engine.ConnectionCount == 1; }));
    EXPECT_TRUE(engine.connections[1].open);
    EXPECT_EQ(engine.sockets().State(1), SocketState::kConnected);

    // The server answers and then closes, which frees member 1 and brings the count back to 0.
    client.Send("GET /hello.txt HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string answer = client.ReadUntilClosed(loop);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
    EXPECT_TRUE(answer.ends_with("\r\n\r\nhello")) << answer;
    EXPECT_EQ(engine.ConnectionCount, 0);
    EXPECT_FALSE(engine.connections[1].open);
}

TEST_F(Connections, ABodyArrivingInALaterBlockIsWaitedFor) {
    std::string posted;
    mainForm.On("ASPRequest", [&](const Value& data) { posted = data.ToText(); });
    // ASPRequest goes to the previous form, which a form switch sets.
    server.Redirect(Value(mainForm));

    LoopbackClient client(port);
    // Content-Length is 11 but only "first" (5 bytes) is sent, so the request is incomplete.
    const std::string head = "POST /hello.txt HTTP/1.1\r\nContent-Length: 11\r\n\r\nfirst";
    client.Send(head);
    ASSERT_TRUE(
        TurnUntil(loop, [&] { return engine.connections[1].received.size() == head.size(); }));
    EXPECT_FALSE(engine.connections[1].answered) << "answered before the body was complete";
    client.Send("&second");
    const std::string answer = client.ReadUntilClosed(loop);
    EXPECT_TRUE(answer.ends_with("hello")) << answer;
    // "&second" brings 12 body bytes, so the 11 declared ones give "first&secon".
    EXPECT_EQ(posted, "first&secon");
}

TEST_F(Connections, InterleavedConnectionsDoNotMixTheirBytes) {
    WritePage("a.txt", "AAAA");
    WritePage("b.txt", "BBBB");
    LoopbackClient first(port);
    LoopbackClient second(port);
    ASSERT_TRUE(TurnUntil(loop, [&] { return engine.ConnectionCount == 2; }));
    // Each client sends 8 bytes that split the path, to see whether the buffers stay apart.
    first.Send("GET /a.t");
    second.Send("GET /b.t");
    ASSERT_TRUE(TurnUntil(loop, [&] {
        return engine.connections[1].received.size() == 8 &&
               engine.connections[2].received.size() == 8;
    }));
    first.Send("xt HTTP/1.1\r\n\r\n");
    second.Send("xt HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(first.ReadUntilClosed(loop).ends_with("\r\n\r\nAAAA"));
    EXPECT_TRUE(second.ReadUntilClosed(loop).ends_with("\r\n\r\nBBBB"));
    EXPECT_EQ(engine.ConnectionCount, 0);
}

TEST_F(Connections, AnAnswerThatOutlivesItsConnectionNeverReachesTheNextClientOfItsMember) {
    mainForm.Add<CommandButton>("Command1", {100, 600, 1200, 400}).Caption("Go");
    // The click request carries sid=S1D so it matches this session.
    server.SessionID("S1D");
    std::unique_ptr<LoopbackClient> newcomer;
    bool handlerDone = false;
    // The handler closes the clicking connection and waits; meanwhile a new visitor is accepted
    // on the member it had.
    mainForm.On("Command1_Click", [&] {
        // Closes the clicker's member from inside its own handler. Then up to 100 pauses of 0.01 s
        // let the loop accept the newcomer on the freed member 1.
        server.TerminateConnection(Value(1));
        newcomer = std::make_unique<LoopbackClient>(port);
        for (int i = 0; i < 100 && !(engine.connections[1].open && engine.ConnectionCount == 1);
             ++i) {
            server.pause(Value(0.01));
        }
        handlerDone = true;
    });
    LoopbackClient clicker(port);
    clicker.Send("GET /FMC1test?MENU=Main.COMMANDBUTTON.Command1.click&sid=S1D HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(TurnUntil(loop, [&] { return handlerDone; }));
    ASSERT_TRUE(newcomer);
    ASSERT_TRUE(engine.connections[1].open) << "the newcomer was not accepted on member 1";
    // The clicker gets nothing before the close.
    EXPECT_EQ(clicker.ReadUntilClosed(loop, 2000), "") << "closed by the host, unanswered";

    newcomer->Send("GET /hello.txt HTTP/1.1\r\n\r\n");
    const std::string answer = newcomer->ReadUntilClosed(loop);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer.substr(0, 300);
    EXPECT_TRUE(answer.ends_with("\r\n\r\nhello")) << answer.substr(0, 300);
    // The clicker's page would start with <HTML>; the newcomer must get only hello.txt.
    EXPECT_EQ(answer.find("<HTML>"), std::string::npos) << "the newcomer got the clicker's page";
    EXPECT_EQ(engine.ConnectionCount, 0);
}

TEST_F(Connections, ARequestOverOneMebibyteIsRefusedWith413) {
    LoopbackClient client(port);
    // 2097152 bytes is 2 MiB, twice the limit.
    client.Send("POST /hello.txt HTTP/1.1\r\nContent-Length: 2097152\r\n\r\n");
    client.Send(std::string(2 * 1024 * 1024, 'x'));
    const std::string answer = client.ReadUntilClosed(loop);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 413 Payload Too Large\r\n")) << answer.substr(0, 80);
    EXPECT_TRUE(TurnUntil(loop, [&] { return engine.ConnectionCount == 0; }));
    // The refusal closes only that connection; a new request is still served.
    EXPECT_TRUE(Get("/hello.txt").ends_with("hello")) << "the server goes on serving";
}

TEST_F(Connections, TheHundredAndFirstConnectionTakesTheMemberOfTheOldestStalledOne) {
    std::vector<std::unique_ptr<LoopbackClient>> stalled;
    for (int i = 0; i < 100; ++i) {
        stalled.push_back(std::make_unique<LoopbackClient>(port));
        // One at a time, so that client i holds member i + 1.
        ASSERT_TRUE(TurnUntil(loop, [&] { return engine.ConnectionCount == i + 1; }));
    }
    // The stalled one on member 1 came first; member 2's has sent part of its request, which
    // does not make it any younger.
    stalled[1]->Send("GET /hel");
    LoopbackClient extra(port);
    // All 100 are taken, so the extra client pushes out the oldest stalled one, member 1, and the
    // count stays at 100.
    EXPECT_TRUE(stalled[0]->WaitForClose(loop, 2000)) << "the oldest stalled connection stays";
    EXPECT_EQ(engine.ConnectionCount, 100);
    extra.Send("GET /hello.txt HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(extra.ReadUntilClosed(loop, 2000).ends_with("hello")) << "on member 1";
    EXPECT_EQ(engine.ConnectionCount, 99);
    LoopbackClient second(port);
    EXPECT_TRUE(TurnUntil(loop, [&] { return engine.ConnectionCount == 100; }));
    // Member 1 is free after extra closes, so second takes it and stalled[1] stays.
    EXPECT_TRUE(engine.connections[1].open) << "the free member is taken before any is pushed out";
    EXPECT_FALSE(stalled[1]->closedByPeer());

    // With all taken again, the next newcomer pushes out member 2's.
    LoopbackClient third(port);
    // Member 2's client sent part of a request but still counts as older than the rest, so it goes
    // next.
    EXPECT_TRUE(stalled[1]->WaitForClose(loop, 2000));
    EXPECT_EQ(engine.ConnectionCount, 100);

    // Freeing one member makes room again, on the member that was freed.
    server.TerminateConnection(Value(37));
    EXPECT_EQ(engine.ConnectionCount, 99);
    LoopbackClient next(port);
    ASSERT_TRUE(TurnUntil(loop, [&] { return engine.ConnectionCount == 100; }));
    EXPECT_TRUE(engine.connections[37].open);
    EXPECT_FALSE(stalled[2]->closedByPeer());
}

TEST_F(Connections, StartServerOnATakenPortReturnsNormallyAndShowsThePort) {
    Form otherForm("Other");
    auto& second = otherForm.Add<Formlet>("Formlet2", Rect{}, engine);
    // A second Formlet on the same engine and port starts without error.
    second.StartServer();  // the same port again: the listener is already ours
    // A rival engine on the same loop and clock finds the port taken. It does not throw, shows the
    // port in its status text and leaves socket 0 closed.
    Engine rival(loop, clock);
    Form rivalForm("Rival");
    auto& rivalServer = rivalForm.Add<Formlet>("Formlet3", Rect{}, rival);
    rivalServer.HTTPPort(port);
    EXPECT_NO_THROW(rivalServer.StartServer());
    EXPECT_EQ(rivalServer.StatusText(0), "Port: " + std::to_string(port));
    EXPECT_EQ(rival.sockets().State(0), SocketState::kClosed) << "nothing listens on a taken port";
    EXPECT_TRUE(Get("/hello.txt").ends_with("hello"));
}

// A member number beyond 16 bits is refused; wrapped round it would close another member
// (65537 reads as 1).
TEST_F(Connections, TerminateConnectionRefusesNumbersBeyondSixteenBits) {
    LoopbackClient client(port);
    ASSERT_TRUE(TurnUntil(loop, [&] { return engine.ConnectionCount == 1; }));
    ASSERT_TRUE(engine.connections[1].open);
    // 65537 and -65535 would both read as 1 in 16 bits, and 32768 and the text "65537" are refused
    // as well.
    for (const Value& beyond : {Value(65537), Value(-65535), Value(32768), Value("65537")}) {
        EXPECT_THROW(server.TerminateConnection(beyond), HostError) << beyond.Describe();
    }
    // Text that is not a number is ignored and closes nothing.
    EXPECT_NO_THROW(server.TerminateConnection(Value("not a member")));
    EXPECT_TRUE(engine.connections[1].open);
    EXPECT_EQ(engine.ConnectionCount, 1);
    server.TerminateConnection(Value(1));
    EXPECT_FALSE(engine.connections[1].open);
    EXPECT_TRUE(client.WaitForClose(loop, 2000));
}

TEST_F(Connections, StopServerClosesEverythingAndStartServerListensAgain) {
    LoopbackClient client(port);
    ASSERT_TRUE(TurnUntil(loop, [&] { return engine.ConnectionCount == 1; }));
    // Stopping closes the open client and frees its member before the restart listens again.
    server.StopServer();
    EXPECT_TRUE(client.WaitForClose(loop, 2000));
    EXPECT_EQ(engine.ConnectionCount, 0);
    server.StartServer();
    EXPECT_TRUE(Get("/hello.txt").ends_with("hello"));
}

// The test kit's way in: nothing listens, and a socket pair's end is taken as a connection.
class InMemoryConnections : public testing::ServerFixture {
  protected:
    void SetUp() override {
        WritePage("hello.txt", "hello");
        // Must be set before StartServer, which then listens on nothing.
        engine.inMemoryOnly = true;
        StartServer();
    }
};

TEST_F(InMemoryConnections, NothingListensAndAHandedSocketIsServedAsABrowsersConnection) {
    // Socket 0 is not listening, yet the server reports itself as listening.
    EXPECT_FALSE(engine.sockets().State(0) == SocketState::kListening);
    EXPECT_TRUE(server.Listening()) << "the kit reaches it";
    EXPECT_EQ(server.StatusText(0), "Port: none (test kit)");

    int ends[2];
    // Non-blocking ends, so the recv loop below never blocks the loop it steps.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
    FileDescriptor visitorEnd(ends[0]);
    // The engine takes over the other end's descriptor and serves it as member 1.
    ASSERT_TRUE(AcceptInMemoryConnection(engine, FileDescriptor(ends[1])));
    EXPECT_EQ(engine.ConnectionCount, 1);
    EXPECT_TRUE(engine.connections[1].open);
    const std::string request = "GET /hello.txt HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::send(visitorEnd.get(), request.data(), request.size(), 0),
              static_cast<ssize_t>(request.size()));
    std::string answer;
    ASSERT_TRUE(TurnUntil(loop, [&] {
        char buffer[4096];
        // recv returns -1 while no data has arrived and 0 once the server has closed its end,
        // which ends the wait.
        const ssize_t got = ::recv(visitorEnd.get(), buffer, sizeof buffer, 0);
        if (got > 0) answer.append(buffer, static_cast<std::size_t>(got));
        return got == 0;
    }));
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
    EXPECT_TRUE(answer.ends_with("\r\n\r\nhello")) << answer;
    EXPECT_EQ(engine.ConnectionCount, 0);

    // Stopping also ends the listening state the kit reported.
    server.StopServer();
    EXPECT_FALSE(server.Listening());
}

}  // namespace
}  // namespace formlet
