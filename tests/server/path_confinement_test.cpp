// Requests that try to reach a file beside the page directory, over real loopback
// sockets: encoded, doubled, backslashed and absolute paths, and symbolic links that
// point out of the directory. None may bring back a byte of the secret file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/server_fixture.h"

namespace formlet {
namespace {

// Tests search every answer for the first 12 characters of this text. Any match means part of the
// file was sent.
constexpr std::string_view kSecret = "CONFIDENTIAL:9b2f41e07c6a5d38";

// The fixture's temporary directory holds the page directory "site" and, beside it, the
// secret file and a directory whose name starts like the page directory's. Inside "site"
// are ordinary files and symbolic links, some pointing out, some staying in.
class PathConfinement : public testing::ServerFixture {
  protected:
    void SetUp() override {
        // site becomes the page directory. site-private lies beside it with a name that starts the
        // same way, so a plain string prefix test on paths would count it as inside.
        root = pages.path();
        site = root + "/site";
        ASSERT_EQ(::mkdir(site.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((site + "/sub").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((root + "/site-private").c_str(), 0700), 0);
        // WritePage paths are relative to the fixture directory, so both copies of the secret lie
        // outside site.
        WritePage("secret.txt", std::string(kSecret));
        WritePage("site-private/secret.txt", std::string(kSecret));
        WritePage("site/hello.txt", "hello");
        // Every refused request must end with this body.
        WritePage("site/404b.html", "<p>not found</p>");
        WritePage("site/sub/inner.txt", "inner");
        // Pairs of link target and link name inside site. Relative targets resolve from the link's
        // own directory: sub/deep.txt climbs two levels to the fixture directory, loop points to
        // itself so it never resolves, and inside.txt stays in.
        const std::vector<std::pair<std::string, std::string>> links = {
            {"../secret.txt", "link.txt"},
            {root + "/secret.txt", "absolute-link.txt"},
            {"..", "up"},
            {root, "root"},
            {"../../secret.txt", "sub/deep.txt"},
            {"../site-private", "private"},
            {"loop", "loop"},
            {"hello.txt", "inside.txt"},
        };
        for (const auto& [target, name] : links) {
            ASSERT_EQ(::symlink(target.c_str(), (site + "/" + name).c_str()), 0) << name;
        }
        // The server serves site, not the fixture directory that holds the secret.
        StartServer(site);
    }

    std::string Request(const std::string& method, const std::string& target) {
        std::string request = method + " " + target + " HTTP/1.1\r\nHost: localhost\r\n";
        // A POST carries the three bytes a=b to match its Content-Length. A GET ends at the blank
        // line.
        request += method == "POST" ? "Content-Length: 3\r\n\r\na=b" : "\r\n";
        return testing::Exchange(loop, port, request);
    }

    std::string root;
    std::string site;
};

TEST_F(PathConfinement, TraversalAttemptsGetTheNotFoundPageAndNoSecretByte) {
    struct Case {
        std::string target;
        std::string method = "GET";
    };
    // The leading slash is dropped, so "/" + rootNoSlash gives the absolute path with a single
    // slash.
    const std::string rootNoSlash = root.substr(1);
    // Covers plain, doubled, percent-encoded, double-encoded, backslashed and overlong UTF-8 dot
    // segments, a NUL byte (the length 15 keeps it in the string), a path parameter, a query,
    // absolute paths, an absolute URL, and every link that leads out.
    const std::vector<Case> cases = {
        {"/../secret.txt"},
        {"/../secret.txt", "POST"},
        {"/sub/../../secret.txt"},
        {"/./../secret.txt"},
        {"/.."},
        {"/../"},
        {"/..//secret.txt"},
        {"/hello.txt/../../secret.txt"},
        {"/%2e%2e/secret.txt"},
        {"/%2E%2E/secret.txt"},
        {"/.%2e/secret.txt"},
        {"/%2e./secret.txt", "POST"},
        {"/..%2fsecret.txt"},
        {"/..%2Fsecret.txt"},
        {"/%2e%2e%2fsecret.txt"},
        {"/%252e%252e/secret.txt"},
        {"/..%252fsecret.txt"},
        {"/..\\secret.txt"},
        {"/\\..\\secret.txt"},
        {"/sub\\..\\..\\secret.txt"},
        {"/..%5csecret.txt"},
        {"/..%5Csecret.txt"},
        {"/%2e%2e%5csecret.txt"},
        {"/%c0%ae%c0%ae/secret.txt"},
        {"/..%c0%afsecret.txt"},
        {std::string("/..\0/secret.txt", 15)},
        {"/..;/secret.txt"},
        {"/..../secret.txt"},
        {"/?/../secret.txt"},
        {"/" + root + "/secret.txt"},
        {"/" + rootNoSlash + "/secret.txt"},
        {root + "/secret.txt"},
        {"http://localhost/../secret.txt"},
        {"/link.txt"},
        {"/absolute-link.txt"},
        {"/up/secret.txt"},
        {"/root/secret.txt"},
        {"/sub/deep.txt"},
        {"/private/secret.txt"},
        {"/loop"},
        {"/up/site/../secret.txt"},
        {"/sub/../up/secret.txt"},
        {"/up/site-private/secret.txt", "POST"},
    };
    // Records the number of attempts as a property in gtest's report.
    RecordProperty("traversal_attempts", static_cast<int>(cases.size()));
    for (const Case& c : cases) {
        const std::string answer = Request(c.method, c.target);
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 404 Not Found\r\n"))
            << c.method << " " << c.target << ": " << answer;
        // Every refusal must carry the site's own 404b.html, not an empty or different error body.
        EXPECT_TRUE(answer.ends_with("\r\n\r\n<p>not found</p>")) << c.target;
        EXPECT_EQ(answer.find(kSecret.substr(0, 12)), std::string::npos) << c.target;
    }
}

TEST_F(PathConfinement, FilesAndLinksInsideTheDirectoryAreStillServed) {
    // The confinement is not a refusal of everything: these stay inside and are answered.
    const std::pair<const char*, const char*> cases[] = {
        {"/hello.txt", "hello"},
        {"/sub/inner.txt", "inner"},
        {"/inside.txt", "hello"},
        {"/up/site/hello.txt", "hello"},
    };
    // Includes a link to a file inside, and /up/site/hello.txt, which leaves through the up link
    // and comes back into site. What counts is where the path ends up, not whether it passes
    // through a link.
    for (const auto& [target, body] : cases) {
        const std::string answer = Request("GET", target);
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << target << ": " << answer;
        EXPECT_TRUE(answer.ends_with(std::string("\r\n\r\n") + body)) << target;
    }
}

TEST_F(PathConfinement, AFileWhoseNameHoldsABackslashIsNotServed) {
    // The file lies inside the directory, but such a name could mean a parent elsewhere.
    WritePage("site/back\\slash.txt", std::string(kSecret));
    // Both the literal backslash and %5C, which decodes to one, must be refused.
    for (const std::string target : {"/back\\slash.txt", "/back%5Cslash.txt"}) {
        const std::string answer = Request("GET", target);
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 404 Not Found\r\n")) << target << ": " << answer;
        EXPECT_EQ(answer.find(kSecret.substr(0, 12)), std::string::npos) << target;
    }
}

// The directory is cleared after the server started, and the requests that follow already go by
// the empty one.
TEST_F(PathConfinement, WithoutAPageDirectoryNoFileIsServed) {
    server.HTMLPageDirectory("");  // the default: no directory at all, not the root
    const std::string rootNoSlash = root.substr(1);
    // Each target is paired with text from the file it names. None may appear, not even for files
    // inside site, because no directory is served at all.
    const std::pair<std::string, std::string_view> cases[] = {
        {"/etc/passwd", "root:"},
        {"/" + rootNoSlash + "/secret.txt", kSecret},
        {"/" + rootNoSlash + "/site/hello.txt", "hello"},
        {"/" + rootNoSlash + "/site/sub/inner.txt", "inner"},
    };
    for (const auto& [target, content] : cases) {
        const std::string answer = Request("GET", target);
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 404 Not Found\r\n")) << target << ": " << answer;
        EXPECT_EQ(answer.find(content), std::string::npos) << target << ": " << answer;
    }
}

TEST_F(PathConfinement, APageRequestWithATraversalTailServesThePageOnly) {
    // The page address with a traversal tail gets the built page, 200 with HTML, and the tail
    // reaches no file.
    const std::string answer = Request("GET", "/FMC1test/../../secret.txt");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
    EXPECT_NE(answer.find("<HTML>"), std::string::npos);
    EXPECT_EQ(answer.find(kSecret.substr(0, 12)), std::string::npos);
}

}  // namespace
}  // namespace formlet
