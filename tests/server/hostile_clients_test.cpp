// Clients that misbehave, over real loopback sockets: malformed requests, silent
// connections, a flood of connections, clients that leave early or read slowly. The server
// runs in this thread; every wait is bounded, and time for housekeeping is moved by hand.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/http/request_framing.h"
#include "engine/server/connections.h"
#include "formlet/controls.h"
#include "tests/support/resident_memory.h"
#include "tests/support/server_fixture.h"

namespace formlet {
namespace {

using testing::LoopbackClient;
using testing::ResidentKiB;
using testing::TurnUntil;

constexpr std::string_view kClosedSilently;  // closed without any answer
constexpr std::int16_t kPortHang = 2;

std::string Repeat(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// Bytes from a fixed linear congruential sequence, with the bytes a caller wants kept out
// replaced, so "garbage" is the same on every run.
std::string Garbage(std::size_t size, std::string_view excluded) {
    std::string bytes(size, '\0');
    std::uint32_t x = 12345;
    for (char& byte : bytes) {
        x = x * 1103515245u + 12345u;
        byte = static_cast<char>(x >> 24);
        if (excluded.find(byte) != std::string_view::npos) byte = 'x';
    }
    return bytes;
}

std::string GetLine(std::string_view target) {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
}

std::string Post(std::string_view target, std::string_view lengthLines, std::string_view body) {
    return "POST " + std::string(target) + " HTTP/1.1\r\nHost: localhost\r\n" +
           std::string(lengthLines) + "\r\n" + std::string(body);
}

// Records a measured figure with the test's result and prints it with the test's output.
void Figure(const std::string& key, std::int64_t value) {
    ::testing::Test::RecordProperty(key, std::to_string(value));
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::cout << "[ figure   ] " << test->name() << ": " << key << " = " << value << std::endl;
}

// CPU time this thread has used so far, user and system, in microseconds. The server runs
// in this thread, so the difference over a stretch is what serving cost in it.
std::int64_t ThreadCpuMicroseconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto micros = [](const timeval& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000 + t.tv_usec;
    };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

// True when `answer` is one response whose Content-Length is exactly the bytes after it.
bool IsOneWellFramedResponse(const std::string& answer) {
    const auto headerEnd = answer.find("\r\n\r\n");
    if (!answer.starts_with("HTTP/1.1 ") || headerEnd == std::string::npos) return false;
    const std::string length =
        "\r\nContent-Length: " + std::to_string(answer.size() - headerEnd - 4) + "\r\n";
    return answer.substr(0, headerEnd + 2).find(length) != std::string::npos;
}

// A page directory with a small file, the not-found page and a 4 MiB file; a form with a
// text box; a session identifier; a port hang of two seconds and an idle time-out far away.
class HostileClients : public testing::ServerFixture {
  protected:
    void SetUp() override {
        WritePage("hello.txt", "hello");
        WritePage("404b.html", "<p>not found</p>");
        WritePage("big.bin", Repeat("0123456789abcdef", 256 * 1024));
        mainForm.Add<TextBox>("Text1", {100, 100, 2000, 300});
        server.SessionID("S1D");
        server.httpPortHang(kPortHang);
        server.httpTimeoutSeconds(30000);
        StartServer();
    }

    // Runs housekeeping as its timer would once the port hang has passed.
    void LetThePortHangPass() {
        clock.AdvanceSeconds(kPortHang + 1);
        server.Timer1_Timer();
    }

    void ExpectNormalRequestAnswered(const std::string& after) {
        const std::string answer = Get("/hello.txt");
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << after << ": " << answer;
        EXPECT_TRUE(answer.ends_with("\r\n\r\nhello")) << after;
        EXPECT_TRUE(TurnUntil(
            loop, [&] { return engine.ConnectionCount == 0; }, 1000))
            << after;
    }
};

TEST_F(HostileClients, MalformedRequestsGetAnAnswerOrACloseAndServingGoesOn) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string_view status;  // the expected status line start, or kClosedSilently
        std::string_view bodyEnd{};
        bool oneByteBlocks = false;
        bool thenShutdown = false;
    };
    const std::string hello = GetLine("/hello.txt");
    const std::string nuls(64, '\0');
    const std::vector<Case> cases = {
        {"no target", "GET\r\n\r\n", "HTTP/1.1 400"},
        {"a method and one blank", "GET \r\n\r\n", "HTTP/1.1 400"},
        {"only spaces", std::string(40, ' ') + "\r\n\r\n", "HTTP/1.1 400"},
        {"only the blank line", "\r\n\r\n", "HTTP/1.1 400"},
        {"only line ends", Repeat("\r\n", 100), "HTTP/1.1 400"},
        {"one letter", "G\r\n\r\n", "HTTP/1.1 400"},
        {"a header line of 1.5 MiB",
         "GET /hello.txt HTTP/1.1\r\nX-Pad: " + std::string(1536 * 1024, 'a'), "HTTP/1.1 413"},
        {"a header block of exactly 1 MiB, then a blank line and a request",
         "GET /hello.txt HTTP/1.1\r\nX-Pad: " + std::string(1024 * 1024 - 32, 'a') + "\r\n\r\n" +
             hello,
         "HTTP/1.1 413"},
        {"a header block over 1 MiB",
         "GET /hello.txt HTTP/1.1\r\n" + Repeat("X-Pad: " + std::string(60, 'p') + "\r\n", 20000) +
             "\r\n",
         "HTTP/1.1 413"},
        {"ten thousand short headers",
         "GET /hello.txt HTTP/1.1\r\n" + Repeat("X-A: b\r\n", 10000) + "\r\n", "HTTP/1.1 200",
         "hello"},
        {"a NUL byte in the path", std::string("GET /hello.txt\0.html HTTP/1.1\r\n\r\n", 33),
         "HTTP/1.1 404"},
        {"NUL bytes in a header", "GET /hello.txt HTTP/1.1\r\nX: " + nuls + "\r\n\r\n",
         "HTTP/1.1 200", "hello"},
        {"only NUL bytes", nuls + "\r\n\r\n", "HTTP/1.1 400"},
        {"NUL bytes and no blank line", nuls, kClosedSilently},
        {"Content-Length negative", Post("/hello.txt", "Content-Length: -5\r\n", ""),
         "HTTP/1.1 400"},
        {"Content-Length beyond 64 bits",
         Post("/hello.txt", "Content-Length: 99999999999999999999999\r\n", "a=b"), "HTTP/1.1 413"},
        {"Content-Length just over 1 MiB", Post("/hello.txt", "Content-Length: 1048577\r\n", ""),
         "HTTP/1.1 413"},
        {"Content-Length not a number", Post("/hello.txt", "Content-Length: abc\r\n", "abc"),
         "HTTP/1.1 400"},
        {"Content-Length without a value", Post("/hello.txt", "Content-Length:\r\n", ""),
         "HTTP/1.1 400"},
        {"Content-Length with trailing letters",
         Post("/hello.txt", "Content-Length: 12abc\r\n", "a=b"), "HTTP/1.1 400"},
        {"Content-Length with a plus sign", Post("/hello.txt", "Content-Length: +3\r\n", "a=b"),
         "HTTP/1.1 400"},
        {"Content-Length in hexadecimal", Post("/hello.txt", "Content-Length: 0x3\r\n", "a=b"),
         "HTTP/1.1 400"},
        {"Content-Length as a fraction", Post("/hello.txt", "Content-Length: 3.0\r\n", "a=b"),
         "HTTP/1.1 400"},
        {"Content-Length repeated, equal",
         Post("/hello.txt", "Content-Length: 3\r\nContent-Length: 3\r\n", "a=b"), "HTTP/1.1 200",
         "hello"},
        {"Content-Length repeated, different",
         Post("/hello.txt", "Content-Length: 3\r\nContent-Length: 4\r\n", "a=bc"), "HTTP/1.1 400"},
        {"Content-Length with a blank before the colon",
         Post("/hello.txt", "Content-Length : 3\r\n", "a=b"), "HTTP/1.1 400"},
        {"Content-Length in lower case after a tab",
         Post("/hello.txt", "content-length:\t3\r\n", "a=b"), "HTTP/1.1 200", "hello"},
        {"Content-Length on a GET",
         Post("/hello.txt", "Content-Length: 3\r\n", "a=b").replace(0, 4, "GET"), "HTTP/1.1 200",
         "hello"},
        {"a body shorter than announced, then silence",
         Post("/hello.txt", "Content-Length: 100\r\n", "only ten.."), kClosedSilently},
        {"a header block that never ends", "GET /hello.txt HTTP/1.1\r\nHost: x\r\n",
         kClosedSilently},
        {"half a request, then the sending side closed", "GET /hel", kClosedSilently, "", false,
         true},
        {"a whole request, then the sending side closed", hello, "HTTP/1.1 200", "hello", false,
         true},
        {"binary garbage", Garbage(4096, "\r"), kClosedSilently},
        {"binary garbage without blanks, then a blank line", Garbage(4096, "\r\n ") + "\r\n\r\n",
         "HTTP/1.1 400"},
        {"a request in one-byte blocks", hello, "HTTP/1.1 200", "hello", true},
        {"a post in one-byte blocks", Post("/hello.txt", "Content-Length: 7\r\n", "a=b&c=d"),
         "HTTP/1.1 200", "hello", true},
        {"two pipelined requests", hello + hello, "HTTP/1.1 200", "hello"},
        {"a post pipelined before a get",
         Post("/hello.txt", "Content-Length: 3\r\n", "a=b") + GetLine("/404b.html"), "HTTP/1.1 200",
         "hello"},
        {"an HTTP/0.9 request line", "GET /hello.txt\r\n", kClosedSilently},
        {"an HTTP/0.9 request line and a blank line", "GET /hello.txt\r\n\r\n", "HTTP/1.1 200",
         "hello"},
        {"a path of 64 KiB", GetLine("/" + std::string(64 * 1024, 'a')), "HTTP/1.1 404"},
        {"a path of 64 KiB of parent segments", GetLine("/" + Repeat("../", 21845)),
         "HTTP/1.1 404"},
        {"a query of 64 KiB", GetLine("/hello.txt?" + Repeat("a=b&", 16384)), "HTTP/1.1 200",
         "hello"},
        {"a body of 512 KiB of fields",
         Post("/hello.txt", "Content-Length: 524288\r\n", Repeat("x=y&", 131072)), "HTTP/1.1 200",
         "hello"},
        {"a lower-case method", "get /hello.txt HTTP/1.1\r\n\r\n", "HTTP/1.1 200", "hello"},
        {"an unknown method", "BREW /hello.txt HTTP/1.1\r\n\r\n", "HTTP/1.1 200", "hello"},
        {"tabs between the words", "GET\t/hello.txt\tHTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
        {"bare line feeds", "GET /hello.txt HTTP/1.1\n\n", kClosedSilently},
        {"an absolute-form target", GetLine("http://localhost/hello.txt"), "HTTP/1.1 404"},
        {"malformed escapes in the query", GetLine("/hello.txt?%%%zz%4=%&%=%%"), "HTTP/1.1 200",
         "hello"},
        {"a field without a name, with the session", GetLine("/hello.txt?sid=S1D&=x"),
         "HTTP/1.1 500"},
        {"high bytes and overlong encodings in the path", GetLine("/\xc0\xae\xc0\xae/\xff\xfe"),
         "HTTP/1.1 404"},
        {"a header line without a colon",
         "GET /hello.txt HTTP/1.1\r\nthis line has no colon\r\n\r\n", "HTTP/1.1 200", "hello"},
        {"a header name of 100 KiB",
         "GET /hello.txt HTTP/1.1\r\n" + std::string(100 * 1024, 'N') + ": v\r\n\r\n",
         "HTTP/1.1 200", "hello"},
    };
    Figure("malformed_requests", static_cast<std::int64_t>(cases.size()));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackClient client(port);
        if (c.oneByteBlocks) {
            for (const char byte : c.bytes) {
                client.Send(std::string_view(&byte, 1));
                loop.Turn(std::chrono::milliseconds(1));
            }
        } else {
            client.Send(loop, c.bytes);
        }
        if (c.thenShutdown) client.ShutdownWrite();

        if (c.status != kClosedSilently) {
            // Answers may take a while on a slow or sanitized build.
            const std::string answer = client.ReadUntilClosed(loop, 5000);
            EXPECT_TRUE(client.closedByPeer()) << "not closed after its answer";
            EXPECT_TRUE(answer.starts_with(c.status)) << answer.substr(0, 200);
            EXPECT_TRUE(IsOneWellFramedResponse(answer)) << answer.substr(0, 200);
            EXPECT_TRUE(answer.ends_with(c.bodyEnd)) << answer.substr(0, 200);
        } else if (c.thenShutdown) {
            // A peer that stopped before completing its request frees its member at once,
            // without waiting for housekeeping.
            EXPECT_EQ(client.ReadUntilClosed(loop, 2000), "");
            EXPECT_TRUE(client.closedByPeer()) << "the member stays taken until housekeeping";
        } else {
            // An incomplete request is held, unanswered, until housekeeping ends it.
            ASSERT_TRUE(TurnUntil(
                loop, [&] { return engine.connections[1].received.size() == c.bytes.size(); }));
            EXPECT_TRUE(engine.connections[1].open);
            EXPECT_FALSE(engine.connections[1].answered);
            LetThePortHangPass();
            EXPECT_EQ(client.ReadUntilClosed(loop, 1000), "");
            EXPECT_TRUE(client.closedByPeer()) << "not closed after the port hang";
        }
        ExpectNormalRequestAnswered(c.name);
    }
}

// Milliseconds a browser waits for "/hello.txt" on a fresh connection; -1 when not answered
// within a second.
int BrowserLatencyMs(EventLoop& loop, int port) {
    const auto start = std::chrono::steady_clock::now();
    const std::string answer =
        testing::Exchange(loop, port, GetLine("/hello.txt"), /*timeoutMs=*/1000);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    const bool answered = answer.starts_with("HTTP/1.1 200 OK\r\n") && answer.ends_with("hello");
    return answered ? static_cast<int>(elapsed.count()) : -1;
}

TEST_F(HostileClients, SilentConnectionsKeepNoBrowserOutAndAreClosedAfterThePortHang) {
    // A hundred silent connections take every member; a browser still gets its answer, in
    // place of the silent connection that came first.
    std::vector<std::unique_ptr<LoopbackClient>> silent;
    for (int i = 0; i < kMaxConnections; ++i)
        silent.push_back(std::make_unique<LoopbackClient>(port));
    ASSERT_TRUE(TurnUntil(loop, [&] { return engine.ConnectionCount == kMaxConnections; }));
    int worstMs = BrowserLatencyMs(loop, port);
    EXPECT_GE(worstMs, 0) << "not answered within a second";
    EXPECT_TRUE(silent.front()->WaitForClose(loop, 1000)) << "the oldest silent one gave way";
    for (std::size_t i = 1; i < silent.size(); ++i) EXPECT_FALSE(silent[i]->closedByPeer()) << i;

    // The attacker keeps reconnecting: every round, twenty fresh silent connections push
    // out older ones, and the browser is still answered within a second.
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 20; ++i) silent.push_back(std::make_unique<LoopbackClient>(port));
        ASSERT_TRUE(TurnUntil(loop, [&] { return engine.ConnectionCount == kMaxConnections; }));
        const int ms = BrowserLatencyMs(loop, port);
        EXPECT_GE(ms, 0) << "round " << round << ": not answered within a second";
        worstMs = ms < 0 ? ms : std::max(worstMs, ms);
    }
    Figure("browser_worst_latency_ms", worstMs);
    EXPECT_GE(worstMs, 0);

    // Exactly the port hang is not yet too long; past it every silent connection goes.
    clock.AdvanceSeconds(kPortHang);
    server.Timer1_Timer();
    EXPECT_EQ(engine.ConnectionCount, kMaxConnections - 1) << "all but the browser's";
    clock.AdvanceSeconds(0.5);
    server.Timer1_Timer();
    EXPECT_EQ(engine.ConnectionCount, 0);
    for (auto& client : silent) EXPECT_TRUE(client->WaitForClose(loop, 1000));
    ExpectNormalRequestAnswered("the silent connections");
}

TEST_F(HostileClients, WithEveryMemberAnsweringANewConnectionIsRefused) {
    // A hundred slow readers have all completed their request: none of them gives way.
    std::vector<std::unique_ptr<LoopbackClient>> readers;
    for (int i = 0; i < kMaxConnections; ++i) {
        readers.push_back(std::make_unique<LoopbackClient>(port, 4096));
        readers.back()->Send(GetLine("/big.bin"));
    }
    ASSERT_TRUE(TurnUntil(loop, [&] {
        for (int member = 1; member <= kMaxConnections; ++member) {
            if (!engine.connections[member].answered) return false;
        }
        return true;
    }));
    LoopbackClient refused(port);
    refused.Send(GetLine("/hello.txt"));
    EXPECT_EQ(refused.ReadUntilClosed(loop, 1000), "");
    EXPECT_TRUE(refused.closedByPeer());
    for (auto& reader : readers) EXPECT_FALSE(reader->closedByPeer());
    LetThePortHangPass();
    EXPECT_EQ(engine.ConnectionCount, 0);
    ExpectNormalRequestAnswered("a hundred readers");
}

TEST_F(HostileClients, FiveHundredConnectionsAtOnceAreAnsweredOrRefused) {
    std::vector<std::unique_ptr<LoopbackClient>> clients;
    for (int i = 0; i < 500; ++i) {
        clients.push_back(std::make_unique<LoopbackClient>(port));
        clients.back()->Send(GetLine("/hello.txt"));
    }
    std::vector<std::string> answers(clients.size());
    const bool allClosed = TurnUntil(
        loop,
        [&] {
            bool all = true;
            for (std::size_t i = 0; i < clients.size(); ++i) {
                answers[i] += clients[i]->ReadAvailable();
                all = all && clients[i]->closedByPeer();
            }
            return all;
        },
        20000);
    EXPECT_TRUE(allClosed);

    int answered = 0;
    int refused = 0;
    for (const std::string& answer : answers) {
        if (answer.empty()) {
            ++refused;
        } else if (answer.starts_with("HTTP/1.1 200 OK\r\n") && answer.ends_with("\r\n\r\nhello")) {
            ++answered;
        } else {
            ADD_FAILURE() << "a partial or wrong answer: " << answer;
        }
    }
    EXPECT_EQ(answered + refused, 500);
    Figure("answered", answered);
    Figure("refused", refused);
    EXPECT_GE(answered, 100) << "every member should have served at least once";
    EXPECT_EQ(engine.ConnectionCount, 0);
    for (int member = 1; member <= kMaxConnections; ++member) {
        EXPECT_FALSE(engine.connections[member].open) << member;
    }
    ExpectNormalRequestAnswered("five hundred connections");
}

TEST_F(HostileClients, ClientsThatLeaveBeforeReadingTheirAnswerCostNothing) {
    struct Case {
        const char* name;
        std::size_t readFirst;  // bytes of the answer read before leaving
        bool reset;             // leave with a reset rather than an orderly close
    };
    const Case cases[] = {
        {"close right after sending", 0, false},
        {"reset right after sending", 0, true},
        {"close after part of the answer", 64 * 1024, false},
        {"reset after part of the answer", 64 * 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            LoopbackClient client(port, 4096);
            client.Send(GetLine("/big.bin"));
            std::size_t read = 0;
            TurnUntil(
                loop,
                [&] {
                    read += client.ReadAvailable().size();
                    return read >= c.readFirst;
                },
                2000);
            if (c.reset) client.Reset();
        }
        EXPECT_TRUE(TurnUntil(
            loop, [&] { return engine.ConnectionCount == 0; }, 2000));
        ExpectNormalRequestAnswered(c.name);
    }
}

TEST_F(HostileClients, ASlowReaderDoesNotHoldUpOthersAndGoesAtThePortHang) {
    LoopbackClient slow(port, 4096);
    slow.Send(GetLine("/big.bin"));
    ASSERT_TRUE(TurnUntil(loop, [&] { return engine.connections[1].answered; }));

    // One byte a second; others are served meanwhile, each within a second.
    std::string slowlyRead;
    for (int second = 0; second < 3; ++second) {
        slowlyRead += slow.ReadSome(1);
        const auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (int i = 0; i < 3; ++i) {
            const std::string answer =
                testing::Exchange(loop, port, GetLine("/hello.txt"), /*timeoutMs=*/1000);
            EXPECT_TRUE(answer.ends_with("\r\n\r\nhello")) << "second " << second;
        }
        TurnUntil(
            loop, [&] { return std::chrono::steady_clock::now() >= next; }, 1000);
    }
    EXPECT_EQ(slowlyRead, std::string("HTTP/1.1 200 OK").substr(0, slowlyRead.size()));
    EXPECT_FALSE(slow.closedByPeer()) << "the slow reader still has most of its answer to come";
    EXPECT_EQ(engine.ConnectionCount, 1);

    LetThePortHangPass();
    EXPECT_EQ(engine.ConnectionCount, 0);
    EXPECT_TRUE(slow.WaitForClose(loop, 1000));
    ExpectNormalRequestAnswered("the slow reader");
}

// Reads every client's answer from a thread other than the server's, until each has been
// closed by the server or the time is up.
std::vector<std::string> AnswersFromAnotherThread(
    std::vector<std::unique_ptr<LoopbackClient>>& clients, std::chrono::milliseconds patience) {
    std::vector<std::string> answers(clients.size());
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    for (;;) {
        bool allClosed = true;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            answers[i] += clients[i]->ReadAvailable();
            allClosed = allClosed && clients[i]->closedByPeer();
        }
        if (allClosed || std::chrono::steady_clock::now() >= giveUp) return answers;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST_F(HostileClients, ClicksWhileAHandlerPausesApplyNothingAndNeverNest) {
    mainForm.Add<CommandButton>("Start", {100, 600, 1200, 400}).Caption("Start");
    std::atomic<bool> handlerWaits = false;
    std::atomic<bool> attackOver = false;
    int runs = 0;
    int depth = 0;
    int deepest = 0;
    // The handler waits, as a progress bar's would, until the attacker has had every answer.
    mainForm.On("Start_Click", [&] {
        ++runs;
        deepest = std::max(deepest, ++depth);
        handlerWaits = true;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!attackOver && std::chrono::steady_clock::now() < giveUp) server.pause(Value(0.05));
        --depth;
    });
    const std::string sid = "sid=S1D";
    const std::string typed = "&Main.TEXTBOX.Text1.text=" + std::string(1024 * 1024 - 200, 'x');
    const std::string bigClick = sid + typed + "&Main.COMMANDBUTTON.Start.click=Start";
    // Every carrier of a click: a 1 MiB post, a menu link and an image link.
    const std::vector<std::string> clicks = {
        Post("/FMC1test", "Content-Length: " + std::to_string(bigClick.size()) + "\r\n", bigClick),
        GetLine("/FMC1test?MENU=Main.MENU.Start.click&" + sid),
        GetLine("/FMC1test?IMAGECLICK=Main.IMAGE.Start.click&" + sid),
    };
    constexpr int kClicks = 60;

    ASSERT_TRUE(Get("/FMC1test").starts_with("HTTP/1.1 200 OK\r\n"));  // settles the workspace
    const std::size_t before = ResidentKiB();
    std::vector<std::string> answers;
    std::size_t during = 0;
    std::thread attacker([&] {
        while (!handlerWaits) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::vector<std::unique_ptr<LoopbackClient>> clients;
        for (int i = 0; i < kClicks; ++i) {
            clients.push_back(std::make_unique<LoopbackClient>(port));
            clients.back()->Send(clicks[static_cast<std::size_t>(i) % clicks.size()]);
        }
        answers = AnswersFromAnotherThread(clients, std::chrono::seconds(10));
        during = ResidentKiB();
        attackOver = true;
    });
    const std::string first = testing::Exchange(loop, port, clicks[1], 30000);
    attacker.join();
    const std::size_t after = ResidentKiB();

    EXPECT_EQ(runs, 1) << "a click during the pause ran the handler again";
    EXPECT_EQ(deepest, 1);
    EXPECT_TRUE(first.starts_with("HTTP/1.1 303 See Other\r\n")) << first.substr(0, 200);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_TRUE(answers[i].starts_with("HTTP/1.1 200 OK\r\n")) << i << ": " << answers[i];
        EXPECT_NE(answers[i].find("Main.TEXTBOX.Text1.text"), std::string::npos)
            << i << ": not the page of the current form";
    }
    EXPECT_EQ(mainForm.Find<TextBox>("Text1").text(), "") << "a field was written";
    Figure("resident_kib_before", static_cast<std::int64_t>(before));
    Figure("resident_kib_during", static_cast<std::int64_t>(during));
    Figure("resident_kib_after", static_cast<std::int64_t>(after));
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed memory (each refused click's buffer) in quarantine.
    EXPECT_LT(during, before + 16 * 1024) << "60 MiB of clicks were kept while the handler waited";
    EXPECT_LT(after, before + 16 * 1024);
#endif
    ExpectNormalRequestAnswered("clicks during a pause");
}

TEST_F(HostileClients, ABurstOfAlmostWholeRequestsGivesItsMemoryBack) {
    // A hundred connections each send most of a 1 MiB post and then close without finishing.
    const std::string almostWhole =
        Post("/hello.txt", "Content-Length: 1048576\r\n", std::string(1000 * 1000, 'b'));
    ExpectNormalRequestAnswered("before the burst");
    const std::size_t before = ResidentKiB();
    std::vector<std::unique_ptr<LoopbackClient>> clients;
    for (int i = 0; i < kMaxConnections; ++i) {
        clients.push_back(std::make_unique<LoopbackClient>(port));
        ASSERT_TRUE(clients.back()->Send(loop, almostWhole));
    }
    ASSERT_TRUE(TurnUntil(
        loop,
        [&] {
            std::size_t held = 0;
            for (const auto& connection : engine.connections) held += connection.received.size();
            return held == kMaxConnections * almostWhole.size();
        },
        20000));  // 100 MB to take in: room for a loaded machine and the sanitizers
    const std::size_t peak = ResidentKiB();
    for (auto& client : clients) client->Close();
    ASSERT_TRUE(TurnUntil(loop, [&] { return engine.ConnectionCount == 0; }));
    const std::size_t after = ResidentKiB();

    Figure("resident_kib_before", static_cast<std::int64_t>(before));
    Figure("resident_kib_peak", static_cast<std::int64_t>(peak));
    Figure("resident_kib_after", static_cast<std::int64_t>(after));
    EXPECT_GT(peak, before + 50 * 1024) << "the burst was not held at once";
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed memory in quarantine, so resident memory cannot fall there.
    EXPECT_LT(after, before + 8 * 1024) << "the receive buffers kept their memory";
#endif
    ExpectNormalRequestAnswered("after the burst");
}

// Ninety-nine readers that never read ask for a page of about 3 MiB, then for a 4 MiB file:
// every answer is queued at once, and the bytes are held once, not once per reader.
TEST_F(HostileClients, SlowReadersShareTheBytesTheyAreSent) {
    mainForm.Add<Label>("Long", {100, 1000, 2000, 300}).Caption(std::string(3 << 20, 'p'));
    ASSERT_TRUE(Get("/FMC1test").starts_with("HTTP/1.1 200 OK\r\n"));  // settles the workspace
    for (const char* path : {"/FMC1test", "/big.bin"}) {
        SCOPED_TRACE(path);
        const std::size_t before = ResidentKiB();
        std::vector<std::unique_ptr<LoopbackClient>> readers;
        for (int i = 0; i < kMaxConnections - 1; ++i) {
            readers.push_back(std::make_unique<LoopbackClient>(port, 4096));
            readers.back()->Send(GetLine(path));
        }
        ASSERT_TRUE(TurnUntil(
            loop,
            [&] {
                int answered = 0;
                for (const auto& connection : engine.connections) {
                    answered += connection.open && connection.answered ? 1 : 0;
                }
                return answered == kMaxConnections - 1;
            },
            20000));
        const std::size_t during = ResidentKiB();
        LetThePortHangPass();
        EXPECT_EQ(engine.ConnectionCount, 0);
        readers.clear();
        const std::size_t after = ResidentKiB();
        const std::string name = path[1] == 'F' ? "page" : "file";
        Figure("resident_kib_before_" + name, static_cast<std::int64_t>(before));
        Figure("resident_kib_with_99_readers_of_" + name, static_cast<std::int64_t>(during));
        Figure("resident_kib_after_" + name, static_cast<std::int64_t>(after));
#ifndef __SANITIZE_ADDRESS__
        // AddressSanitizer keeps freed memory (each reader's file read) in quarantine.
        EXPECT_LT(during, before + 32 * 1024) << "each slow reader holds a copy of its answer";
        EXPECT_LT(after, before + 32 * 1024);
#endif
        ExpectNormalRequestAnswered(path);
    }
}

// A request of almost 1 MiB whose header block is thousands of short lines: every block
// that arrives adds more of it, and the end of the block comes last.
std::string RequestOfManyHeaderLines() {
    std::string request = "GET /hello.txt HTTP/1.1\r\nHost: localhost\r\n";
    const std::string line = "X: 0\r\n";
    while (request.size() + line.size() + 2 <= kMaxRequestPart) request += line;
    return request + "\r\n";
}

// Server CPU for `request` on a fresh connection, sent in blocks of `block` bytes with the
// server taking in each block on its own before the next is sent.
std::int64_t ServingCpuMicroseconds(EventLoop& loop, Engine& engine, int port,
                                    const std::string& request, std::size_t block) {
    LoopbackClient client(port);
    EXPECT_TRUE(TurnUntil(loop, [&] { return engine.ConnectionCount == 1; }));
    int member = 1;
    while (member <= kMaxConnections && !engine.connections[member].open) ++member;
    const std::int64_t start = ThreadCpuMicroseconds();
    std::size_t sent = 0;
    while (sent < request.size()) {
        const std::string_view piece = std::string_view(request).substr(sent, block);
        if (!client.Send(loop, piece)) break;
        sent += piece.size();
        if (sent == request.size()) break;
        TurnUntil(loop, [&] { return engine.connections[member].received.size() == sent; });
    }
    const std::string answer = client.ReadUntilClosed(loop);
    const std::int64_t spent = ThreadCpuMicroseconds() - start;
    EXPECT_TRUE(answer.ends_with("\r\n\r\nhello")) << answer.substr(0, 200);
    return spent;
}

TEST_F(HostileClients, ARequestDribbledInSmallBlocksCostsAboutWhatItCostsAtOnce) {
    const std::string request = RequestOfManyHeaderLines();
    ASSERT_GT(request.size(), kMaxRequestPart - 64);
    ServingCpuMicroseconds(loop, engine, port, request, request.size());  // warms the caches
    const std::int64_t atOnce = ServingCpuMicroseconds(loop, engine, port, request, request.size());
    const std::int64_t dribbled = ServingCpuMicroseconds(loop, engine, port, request, 1024);
    Figure("cpu_us_at_once", atOnce);
    Figure("cpu_us_in_1_kib_blocks", dribbled);
    // Each of the 1024 blocks costs a send, a turn of the loop and a read besides the
    // framing; looking through the whole buffer again on every arrival costs far more.
    EXPECT_LT(dribbled, 3 * atOnce + 60'000) << "each arrival looked through the whole request";
    ExpectNormalRequestAnswered("a dribbled request");
}

}  // namespace
}  // namespace formlet
