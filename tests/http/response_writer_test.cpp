/*
 * Tests the HTTP response writer. Each fixture test resolves a path into the engine state with
 * ResolvePath, then calls SendResponse, which writes a status line and header block followed by
 * the body to a ResponseSink; CollectingSink records each send separately so the split into pieces
 * can be checked. SetUp builds the MIME table and points the page directory at a fresh temporary
 * directory, so every file a test writes can be reached by its name. The cases cover pieces of
 * 1000 bytes, content types taken from the last dot, the 404 answer, a pending redirect that a
 * single response consumes, escaping in RedirectionText, and which send failures are swallowed and
 * which rise.
 */
#include "engine/http/response_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/http/mime_table.h"
#include "engine/http/static_files.h"
#include "engine/os/clock.h"
#include "engine/os/files.h"
#include "formlet/error.h"
#include "tests/support/collecting_sink.h"

namespace formlet {
namespace {

using testing::CollectingSink;

// A sink whose connection is gone: every send fails.
class ClosedSink : public ResponseSink {
  public:
    // Counts the attempt before throwing formlet's Error, so a test can tell how far the writer
    // got: the header send, whose failure is ignored, and then the first body piece, whose failure
    // rises.
    void SendData(std::string_view) override {
        ++attempts;
        throw Error("connection closed");
    }
    int attempts = 0;
};

// A sink with a fault of its own: not a failure of the connection, which a step may skip, but
// a programming fault, which must reach the caller.
class FaultySink : public ResponseSink {
  public:
    // Throws std::logic_error, not Error, so the writer must let it through even from the header
    // send, and attempts stays at 1.
    void SendData(std::string_view) override {
        ++attempts;
        throw std::logic_error("a fault in the sink");
    }
    int attempts = 0;
};

// Fills a fixed byte pattern so pieces can be compared with the file. Index 0 gives 7 and index 1
// gives 38; because 31 is odd, any 256 bytes in a row take every byte value once, zero included,
// so nothing here relies on text.
std::string Bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) % 256);
    return bytes;
}

class HttpResponseWriterTest : public ::testing::Test {
  protected:
    // The MIME table must exist before any ResolvePath, because content types are looked up
    // through it.
    void SetUp() override {
        BuildMimeTable(state);
        state.settings.HTMLPageDirectory = pages.path();
    }
    // SendResponse gets only the state, so each test must resolve a path before it sends.
    void Resolve(const std::string& path) { ResolvePath(state, path); }

    ManualClock clock;
    // Built from clock, which is declared first; members are initialised in declaration order, so
    // the clock exists before the state.
    EngineState state{clock};
    TemporaryDirectory pages;
    CollectingSink sink;
};

// A 9-byte page fits in one piece, so there are exactly two sends: the header block, then the
// body. Content-Length 9 is the length of "<p>hi</p>".
TEST_F(HttpResponseWriterTest, SmallFileGoesOutWithOneHeaderBlockExactly) {
    WriteWholeFile(pages.File("page.html"), "<p>hi</p>");
    Resolve("/page.html");
    SendResponse(state, sink);
    ASSERT_EQ(sink.sends.size(), 2u);
    EXPECT_EQ(sink.sends[0],
              "HTTP/1.1 200 OK\r\n"
              "Content-Type: text/html\r\n"
              "Content-Length: 9\r\n"
              "Connection: close\r\n"
              "\r\n");
    EXPECT_EQ(sink.sends[1], "<p>hi</p>");
}

TEST_F(HttpResponseWriterTest, FilesGoOutWholeInPiecesOfAThousandBytes) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> pieces;
    };
    // 2500 bytes go out as 1000, 1000 and 500. Exactly 1000 is one piece with no empty piece after
    // it, and an empty file sends only the header.
    const std::vector<Case> cases = {
        {0, {}},        {1, {1}},          {999, {999}},
        {1000, {1000}}, {1001, {1000, 1}}, {2500, {1000, 1000, 500}},
    };
    for (const Case& c : cases) {
        const std::string bytes = Bytes(c.size);
        // The same name is rewritten and resolved again for every size, and a fresh sink is used,
        // so each check sees only this response.
        WriteWholeFile(pages.File("data.bin"), bytes);
        Resolve("/data.bin");
        CollectingSink collected;
        SendResponse(state, collected);
        ASSERT_EQ(collected.sends.size(), c.pieces.size() + 1) << c.size;
        const std::string header = collected.sends[0];
        EXPECT_NE(header.find("Content-Type: application/octet-stream\r\n"), std::string::npos);
        EXPECT_NE(header.find("Content-Length: " + std::to_string(c.size) + "\r\n"),
                  std::string::npos);
        std::string body;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(collected.sends[i + 1].size(), c.pieces[i]) << c.size << " piece " << i;
            body += collected.sends[i + 1];
        }
        EXPECT_EQ(body, bytes) << c.size;
    }
}

// The expected type follows the text after the last dot, and "DOC" finds msword regardless of
// case. "photo.jpg" and a path whose only dot is in a directory name both get text/html, and
// "trailing." gets application/msword.
TEST_F(HttpResponseWriterTest, ContentTypeComesFromTheLastDotOfThePath) {
    struct Case {
        std::string file;
        std::string type;
    };
    const std::vector<Case> cases = {
        {"logo.gif", "image/gif"},
        {"report.DOC", "application/msword"},
        {"photo.jpg", "text/html"},
        {"dir.pdf/plain", "text/html"},  // the only dot is in a directory name
        {"trailing.", "application/msword"},
    };
    for (const Case& c : cases) {
        const std::string path = pages.File(c.file);
        // Creates "dir.pdf" as a directory for the one case with a slash; for the other cases the
        // parent is the page directory, which already exists.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteWholeFile(path, "x");
        Resolve("/" + c.file);
        CollectingSink collected;
        SendResponse(state, collected);
        // The 17 characters are exactly "HTTP/1.1 200 OK\r\n". at(0) throws instead of reading
        // from an empty sends vector.
        EXPECT_EQ(collected.sends.at(0).substr(0, 17), "HTTP/1.1 200 OK\r\n") << c.file;
        EXPECT_NE(collected.sends[0].find("\r\nContent-Type: " + c.type + "\r\n"),
                  std::string::npos)
            << c.file << ": " << collected.sends[0];
    }
}

TEST_F(HttpResponseWriterTest, AMissingFileIsAnsweredWith404AndTheNotFoundPageIfAny) {
    struct Case {
        const char* name;
        std::optional<std::string> notFoundPage;
    };
    // The order matters: 404b.html is written only in the second case and stays in the temporary
    // directory, so the first case runs with no not-found page at all.
    const Case cases[] = {{"without a not-found page", std::nullopt},
                          {"with a not-found page", "<p>gone</p>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.notFoundPage) WriteWholeFile(pages.File("404b.html"), *c.notFoundPage);
        Resolve("/missing.gif");
        CollectingSink answer;
        SendResponse(state, answer);
        // With no not-found page, the 404 has an empty body and Content-Length 0.
        const std::string body = c.notFoundPage.value_or("");
        EXPECT_EQ(answer.All(),
                  "HTTP/1.1 404 Not Found\r\n"
                  "Content-Type: text/html\r\n"
                  "Content-Length: " +
                      std::to_string(body.size()) +
                      "\r\n"
                      "Connection: close\r\n"
                      "\r\n" +
                      body);
        // The writer only reads 404b.html; it never creates it.
        EXPECT_EQ(FileExists(pages.File("404b.html")), c.notFoundPage.has_value())
            << "a missing not-found page is not created";
    }
}

TEST_F(HttpResponseWriterTest, UnreadableFileFailsBeforeAnyByteIsSent) {
    // The test command runs this again as an unprivileged user.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    WriteWholeFile(pages.File("locked.html"), "secret");
    ::chmod(pages.File("locked.html").c_str(), 0);
    Resolve("/locked.html");
    EXPECT_THROW(SendResponse(state, sink), Error);
    EXPECT_TRUE(sink.sends.empty());
}

// A pending RedirectURL replaces the resolved file. ClientType 0 gets a 302 with a Location
// header. ClientType 1 gets a 200 under the resolved file's content type, image/gif here. Both get
// the same redirection text as the body.
TEST_F(HttpResponseWriterTest, ARedirectIsAnsweredOnceInTheFormItsClientTypeTakes) {
    struct Case {
        const char* client;
        std::int16_t clientType;
        std::string headLines;  // the header lines before Content-Length
    };
    const std::string url = "http://example.test/next";
    const Case cases[] = {
        {"a browser: a 302 to the address", 0, "HTTP/1.1 302 Moved\r\nLocation: " + url + "\r\n"},
        {"another client: the text under the file's type", 1,
         "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\n"},
    };
    // The body has a REDIRECTION marker line holding the address, then a link to it, and ends with
    // a blank line. This url has no characters to escape, so it appears unchanged.
    const std::string text =
        "<REDIRECTION:" + url + ">\r\n<a href=\"" + url + "\">" + url + "</A>\r\n\r\n";
    WriteWholeFile(pages.File("logo.gif"), "GIF89a");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client);
        Resolve("/logo.gif");
        state.settings.ClientType = c.clientType;
        state.navigation.RedirectURL = url;
        CollectingSink redirected;
        SendResponse(state, redirected);
        EXPECT_EQ(redirected.All(), c.headLines + "Content-Length: " + std::to_string(text.size()) +
                                        "\r\nConnection: close\r\n\r\n" + text);
        // Sending clears RedirectURL, so each redirect is answered only once.
        EXPECT_TRUE(state.navigation.RedirectURL.empty());

        // The redirect is consumed: the next response is an ordinary one again.
        CollectingSink next;
        SendResponse(state, next);
        EXPECT_TRUE(next.All().starts_with("HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\n"));
        EXPECT_EQ(next.sends.back(), "GIF89a");
    }
}

// The address goes into the body escaped, and the link's attribute is quoted, so that neither
// a tag nor a second attribute can be made of it.
TEST_F(HttpResponseWriterTest, TheRedirectionTextEscapesTheAddress) {
    // The characters &, <, >, ' and " each become their entity. Blanks and "=" stay as they are,
    // because the quoted attribute keeps them inside it.
    EXPECT_EQ(RedirectionText("http://x.test/a b onmouseover=alert(1)&c=<script>'\""),
              "<REDIRECTION:http://x.test/a b onmouseover=alert(1)&amp;c=&lt;script&gt;&#39;&quot;>"
              "\r\n"
              "<a href=\"http://x.test/a b onmouseover=alert(1)&amp;c=&lt;script&gt;&#39;&quot;\">"
              "http://x.test/a b onmouseover=alert(1)&amp;c=&lt;script&gt;&#39;&quot;</A>\r\n\r\n");
}

TEST_F(HttpResponseWriterTest, HeaderSendFailureIsIgnoredButAFailingPieceRises) {
    WriteWholeFile(pages.File("page.html"), "body");
    Resolve("/page.html");
    ClosedSink closed;
    EXPECT_THROW(SendResponse(state, closed), Error);
    // The header send's Error is swallowed and the first piece's Error rethrown, which makes two
    // attempts.
    EXPECT_EQ(closed.attempts, 2);  // the header (ignored), then the first piece

    ClosedSink closedRedirect;
    state.navigation.RedirectURL = "http://x.test";
    // A redirect answer whose send fails raises nothing, and the redirect is still consumed.
    EXPECT_NO_THROW(SendResponse(state, closedRedirect));
    EXPECT_TRUE(state.navigation.RedirectURL.empty());
}

TEST_F(HttpResponseWriterTest, AFaultThatIsNoFailureOfOursIsNotIgnored) {
    FaultySink faulty;
    state.navigation.RedirectURL = "http://x.test";
    EXPECT_THROW(SendResponse(state, faulty), std::logic_error);
    // Only Error failures are skipped, so the logic_error rises from the first send.
    EXPECT_EQ(faulty.attempts, 1);  // the header send, whose failures alone may be skipped
}

TEST(HttpStatusResponse, IsACompleteFixedResponse) {
    // StatusResponse returns the whole response as one string. Content-Length counts the body, 9
    // for "too large", and an empty body gives 0 with nothing after the blank line.
    EXPECT_EQ(StatusResponse(413, "Payload Too Large", "too large"),
              "HTTP/1.1 413 Payload Too Large\r\n"
              "Content-Type: text/html\r\n"
              "Content-Length: 9\r\n"
              "Connection: close\r\n"
              "\r\n"
              "too large");
    EXPECT_EQ(StatusResponse(500, "Internal Server Error", ""),
              "HTTP/1.1 500 Internal Server Error\r\n"
              "Content-Type: text/html\r\n"
              "Content-Length: 0\r\n"
              "Connection: close\r\n"
              "\r\n");
}

}  // namespace
}  // namespace formlet
