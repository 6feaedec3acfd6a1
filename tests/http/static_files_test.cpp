#include "engine/http/static_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/http/mime_table.h"
#include "engine/os/clock.h"
#include "engine/os/files.h"

namespace formlet {
namespace {

class HttpStaticFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        BuildMimeTable(state);
        state.settings.HTMLPageDirectory = pages.path();
        WriteWholeFile(pages.File("logo.gif"), "GIF89a");
        WriteWholeFile(pages.File("404b.html"), "<p>not here</p>");
        std::filesystem::create_directory(pages.File("sub"));
        WriteWholeFile(pages.File("sub/page.htm"), "<p>sub</p>");
        WriteWholeFile(pages.File("a%20b.html"), "literal name");
    }
    std::string NotFound() const { return pages.File("404b.html"); }

    ManualClock clock;
    EngineState state{clock};
    TemporaryDirectory pages;
};

TEST_F(HttpStaticFilesTest, MimeTableHoldsItsRowsInOrder) {
    ASSERT_EQ(state.MimeTable.size(), 27u);
    EXPECT_EQ(state.MimeTable.front(), "rtf|doc,application/msword,Microsoft Word document");
    EXPECT_EQ(state.MimeTable[17], "htm|html,text/html,HTML document");
    EXPECT_EQ(state.MimeTable.back(), "quicktime,video/quicktime,QuickTime video clip");
}

TEST_F(HttpStaticFilesTest, MimeTypesFollowTheTableRegardlessOfCase) {
    struct Case {
        std::string extension;
        std::string type;
    };
    const std::vector<Case> cases = {
        {"jpg", "text/html"},  // not in the table
        {"DOC", "application/msword"},
        {"rtf", "application/msword"},
        {"", "application/msword"},  // an empty extension is in every list
        {"  gif ", "image/gif"},
        {"gz", "application/x-gzip"},
        {"GZIP", "application/x-gzip"},
        {"snd", "audio/basic"},
        {"css", "text/css"},
        {"Html", "text/html"},
        {"txt", "text/plain"},
        {"png", "image/png"},
        {"quicktime", "video/quicktime"},
        {"mpeg", "video/mpeg"},
        {"zip|pdf", "text/html"},  // a list is not an extension
        {"g", "text/html"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MimeTypeFor(state, c.extension), c.type) << '"' << c.extension << '"';
    }
}

TEST_F(HttpStaticFilesTest, MimeLookupStopsAtTheFirstEmptyRow) {
    state.MimeTable.insert(state.MimeTable.begin() + 2, "");
    EXPECT_EQ(MimeTypeFor(state, "doc"), "application/msword");
    EXPECT_EQ(MimeTypeFor(state, "pdf"), "text/html");
}

TEST_F(HttpStaticFilesTest, ExistingFilesResolveInsideTheDirectory) {
    struct Case {
        std::string path;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"/logo.gif", "logo.gif"},
        {"/sub/page.htm", "sub/page.htm"},
        {"/a%20b.html", "a%20b.html"},  // not decoded
        {"/404b.html", "404b.html"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolvePath(state, c.path), pages.File(c.file)) << c.path;
        EXPECT_EQ(state.ResolvedPath, pages.File(c.file)) << c.path;
        EXPECT_FALSE(state.ResolvedToNotFound) << c.path;
    }
}

TEST_F(HttpStaticFilesTest, MissingFilesDirectoriesAndTheRootGetTheNotFoundPage) {
    for (const std::string path : {"/", "", "/missing.html", "/sub", "/sub/", "/a b.html"}) {
        EXPECT_EQ(ResolvePath(state, path), NotFound()) << path;
        EXPECT_TRUE(state.ResolvedToNotFound) << path;
    }
}

TEST_F(HttpStaticFilesTest, PathsLeavingTheDirectoryGetTheNotFoundPage) {
    // A secret beside the page directory, and a way to reach it through every route a
    // request path could take.
    TemporaryDirectory outside;
    WriteWholeFile(outside.File("secret.txt"), "secret");
    const std::filesystem::path outsideDir(outside.path());
    std::filesystem::create_symlink(outside.File("secret.txt"), pages.File("link.txt"));
    std::filesystem::create_directory_symlink(outside.path(), pages.File("linkdir"));
    const std::string relativeToOutside =
        std::filesystem::relative(outside.File("secret.txt"), pages.path()).string();
    WriteWholeFile(pages.File("sub/..x"), "harmless name that starts with dots");
    // Files whose names hold encoded dots, slashes or backslashes are never served, so no
    // layer that decodes later could turn such a name into a way out.
    for (const char* name : {"a%2Fb.txt", "a%2fb.txt", "a%5Cb.txt", "a%2eb.txt", "%2E%2E"}) {
        WriteWholeFile(pages.File(name), "encoded name");
    }

    const std::vector<std::string> hostile = {
        "/../x",
        "/" + relativeToOutside,
        "/a/../../x",
        "/sub/../../" + outsideDir.filename().string() + "/secret.txt",
        "/sub/../logo.gif",  // even when it would land inside
        "/%2e%2e/x",
        "/%2E%2E/secret.txt",
        "/..%2f" + relativeToOutside,
        "/..%2F" + relativeToOutside,
        "/..\\x",
        "/sub\\page.htm",
        "/..%5c" + relativeToOutside,
        std::string("/logo.gif\0.txt", 14),
        "/link.txt",
        "/linkdir/secret.txt",
        std::string("/").append(
            outside.File("secret.txt")),  // "//tmp/..." stays below the directory
        "/a%2Fb.txt",
        "/a%2fb.txt",
        "/a%5Cb.txt",
        "/a%2eb.txt",
        "/%2E%2E",
    };
    for (const std::string& path : hostile) {
        EXPECT_EQ(ResolvePath(state, path), NotFound()) << path;
        EXPECT_TRUE(state.ResolvedToNotFound) << path;
    }
    // Dots inside a name are not a ".." segment.
    EXPECT_EQ(ResolvePath(state, "/sub/..x"), pages.File("sub/..x"));
}

TEST_F(HttpStaticFilesTest, SymbolicLinksStayingInsideAreServed) {
    std::filesystem::create_symlink("logo.gif", pages.File("alias.gif"));
    EXPECT_EQ(ResolvePath(state, "/alias.gif"), pages.File("alias.gif"));
    EXPECT_FALSE(state.ResolvedToNotFound);
}

TEST_F(HttpStaticFilesTest, FileExistsOnlyForOrdinaryFiles) {
    EXPECT_TRUE(FileExists(pages.File("logo.gif")));
    EXPECT_FALSE(FileExists(pages.File("sub")));
    EXPECT_FALSE(FileExists(pages.File("missing")));
    EXPECT_FALSE(FileExists(""));
}

TEST_F(HttpStaticFilesTest, ReturnFileROGivesLinesWithCrLfOrAnEmptyValue) {
    WriteWholeFile(pages.File("two.txt"), "one\r\ntwo");
    WriteWholeFile(pages.File("empty.txt"), "");
    EXPECT_EQ(ReturnFileRO(pages.File("two.txt")), Value("one\r\ntwo\r\n"));
    const Value empty = ReturnFileRO(pages.File("empty.txt"));
    EXPECT_TRUE(empty.IsString());
    EXPECT_EQ(empty.ToText(), "");
    EXPECT_TRUE(ReturnFileRO(pages.File("missing.txt")).IsEmpty());
    EXPECT_TRUE(ReturnFileRO(pages.File("sub")).IsEmpty());
    EXPECT_TRUE(ReturnFileRO("").IsEmpty());
}

}  // namespace
}  // namespace formlet
