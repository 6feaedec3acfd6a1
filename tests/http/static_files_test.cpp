/*
 * Tests how the engine serves files from its page directory: the MIME table that BuildMimeTable
 * loads into EngineState, MimeTypeFor's lookup over that table, ResolvePath's mapping of request
 * paths onto files, and the FileExists and ReturnFileRO helpers. Each test starts from a fresh
 * temporary page directory holding a GIF, the 404b.html page, a subdirectory and a file whose name
 * carries a literal "%20". ResolvePath is checked through its result and through the ResolvedPath
 * and ResolvedToNotFound fields it leaves in the state. Every refused or missing path is expected
 * to come back as the path of 404b.html.
 */
#include "engine/http/static_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/http/mime_table.h"
#include "engine/os/clock.h"
#include "engine/os/files.h"

namespace formlet {
namespace {

// Google Test builds a new fixture for each test, so inserted table rows, symlinks and extra files
// do not carry over between tests.
class HttpStaticFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The table has to be built before any MimeTypeFor call, and the directory setting is the
        // root that ResolvePath confines paths to.
        BuildMimeTable(state);
        state.settings.HTMLPageDirectory = pages.path();
        WriteWholeFile(pages.File("logo.gif"), "GIF89a");
        WriteWholeFile(pages.File("404b.html"), "<p>not here</p>");
        std::filesystem::create_directory(pages.File("sub"));
        WriteWholeFile(pages.File("sub/page.htm"), "<p>sub</p>");
        WriteWholeFile(pages.File("a%20b.html"), "literal name");
    }
    // The path that every test expects ResolvePath to return when it refuses a path or cannot find
    // the file.
    std::string NotFound() const { return pages.File("404b.html"); }

    ManualClock clock;
    // Declared after clock because members are constructed in declaration order, and the state is
    // built with the clock.
    EngineState state{clock};
    TemporaryDirectory pages;
};

TEST_F(HttpStaticFilesTest, MimeTableHoldsItsRowsInOrder) {
    // There are 27 rows in all; the first and last rows pin both ends of the order, and row 17 is
    // the HTML row.
    ASSERT_EQ(state.MimeTable.size(), 27u);
    EXPECT_EQ(state.MimeTable.front(), "rtf|doc,application/msword,Microsoft Word document");
    EXPECT_EQ(state.MimeTable[17], "htm|html,text/html,HTML document");
    EXPECT_EQ(state.MimeTable.back(), "quicktime,video/quicktime,QuickTime video clip");
}

// Every row of the table, whole and in its place, and every extension of each row looked up in
// lower, upper and mixed case: changing, dropping or moving any row fails here.
TEST_F(HttpStaticFilesTest, EveryMimeRowIsHeldWholeAndEachOfItsExtensionsFindsItsType) {
    // One expected table row: its exact text, the extensions its first field lists, and the type
    // MimeTypeFor should give for each of them.
    struct Row {
        const char* text;
        std::vector<std::string> extensions;
        const char* type;
    };
    const Row rows[] = {
        {"rtf|doc,application/msword,Microsoft Word document",
         {"rtf", "doc"},
         "application/msword"},
        {"bin,application/octet-stream,Unrecognized or binary data",
         {"bin"},
         "application/octet-stream"},
        {"pdf,application/pdf,Acrobat (.pdf) file", {"pdf"}, "application/pdf"},
        {"ps,application/postscript,PostScript file", {"ps"}, "application/postscript"},
        {"ln,application/vnd.lotus-notes,Lotus Notes file", {"ln"}, "application/vnd.lotus-notes"},
        {"xls,application/vnd.ms-excel,Excel spreadsheet", {"xls"}, "application/vnd.ms-excel"},
        {"pp,application/vnd.ms-powerpoint,Powerpoint presentation",
         {"pp"},
         "application/vnd.ms-powerpoint"},
        {"gzip|gz,application/x-gzip,Gzip archive", {"gzip", "gz"}, "application/x-gzip"},
        {"jar,application/x-java-archive,JAR file", {"jar"}, "application/x-java-archive"},
        {"xser,application/x-java-serialized-object,Serialized Java object",
         {"xser"},
         "application/x-java-serialized-object"},
        {"class,application/x-java-vm,Java bytecode (.class) file",
         {"class"},
         "application/x-java-vm"},
        {"zip,application/zip,Zip archive", {"zip"}, "application/zip"},
        {"au|snd,audio/basic,Sound file in .au or .snd format", {"au", "snd"}, "audio/basic"},
        {"aiff,audio/x-aiff,AIFF sound file", {"aiff"}, "audio/x-aiff"},
        {"wav,audio/x-wav,Microsoft Windows sound file", {"wav"}, "audio/x-wav"},
        {"midi,audio/midi,MIDI sound file", {"midi"}, "audio/midi"},
        {"css,text/css,HTML cascading style sheet", {"css"}, "text/css"},
        {"htm|html,text/html,HTML document", {"htm", "html"}, "text/html"},
        {"txt,text/plain,Plain text", {"txt"}, "text/plain"},
        {"gif,image/gif,GIF image", {"gif"}, "image/gif"},
        {"jpeg,image/jpeg,JPEG image", {"jpeg"}, "image/jpeg"},
        {"png,image/png,PNG image", {"png"}, "image/png"},
        {"tiff,image/tiff,TIFF image", {"tiff"}, "image/tiff"},
        {"xbmp,image/x-xbitmap,X Window bitmap image", {"xbmp"}, "image/x-xbitmap"},
        {"bmp,image/bmp,BMP image", {"bmp"}, "image/bmp"},
        {"mpeg,video/mpeg, MPEG video clip", {"mpeg"}, "video/mpeg"},
        {"quicktime,video/quicktime,QuickTime video clip", {"quicktime"}, "video/quicktime"},
    };
    // A separate model of the lookup: it returns the type of the first row that lists the
    // extension exactly, else "text/html". It is only called with non-empty strings, because no
    // listed extension has a single letter. So it never meets the engine's rule that an empty
    // extension matches the first row.
    const auto typeOf = [&rows](const std::string& extension) -> std::string {
        for (const Row& row : rows) {
            for (const std::string& listed : row.extensions) {
                if (listed == extension) return row.type;
            }
        }
        return "text/html";
    };
    // The size is checked first so that the indexed comparisons below cannot read past the end of
    // the table.
    ASSERT_EQ(state.MimeTable.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.text);
        EXPECT_EQ(state.MimeTable[i], row.text) << "row " << i;
        for (const std::string& extension : row.extensions) {
            // For "doc", upper becomes "DOC" and mixed becomes "dOC".
            std::string upper = extension;
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            std::string mixed = upper;
            mixed[0] = extension[0];
            EXPECT_EQ(MimeTypeFor(state, extension), row.type) << extension;
            EXPECT_EQ(MimeTypeFor(state, upper), row.type) << upper;
            EXPECT_EQ(MimeTypeFor(state, mixed), row.type) << mixed;
            // One letter more or one letter less is another extension: the type of the row
            // listing that one ("zip" of "gzip"), else the fallback.
            const std::string longer = extension + "x";
            // For "gzip", shorter is "zip", whose row gives application/zip, and longer is
            // "gzipx", which falls back. For "gz", both "z" and "gzx" fall back to "text/html".
            const std::string shorter = extension.substr(1);
            EXPECT_EQ(MimeTypeFor(state, longer), typeOf(longer)) << longer;
            EXPECT_EQ(MimeTypeFor(state, shorter), typeOf(shorter)) << shorter;
        }
    }
    // Extensions often met that the table does not hold fall back to "text/html".
    for (const char* unknown : {"jpg", "js", "svg", "ico", "mp3", "json", "tif", "ppt", "xyz"}) {
        EXPECT_EQ(MimeTypeFor(state, unknown), "text/html") << unknown;
    }
}

TEST_F(HttpStaticFilesTest, MimeTypesFollowTheTableRegardlessOfCase) {
    struct Case {
        std::string extension;
        std::string type;
    };
    // The cases cover trimming of surrounding spaces, case folding, the empty-extension rule, and
    // the fact that a whole "zip|pdf" list is never matched as one extension.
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
    // A blank row at index 2 pushes pdf's row to index 3. The lookup ends at the blank, so "doc"
    // in row 0 still matches while "pdf" falls back.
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
        // ResolvePath returns the full path under the directory and records the same path in
        // ResolvedPath. The "%20" in the request is kept as is, so it matches the file with that
        // literal name.
        EXPECT_EQ(ResolvePath(state, c.path), pages.File(c.file)) << c.path;
        EXPECT_EQ(state.ResolvedPath, pages.File(c.file)) << c.path;
        EXPECT_FALSE(state.ResolvedToNotFound) << c.path;
    }
}

TEST_F(HttpStaticFilesTest, MissingFilesDirectoriesAndTheRootGetTheNotFoundPage) {
    // "/a b.html" misses because only "a%20b.html" exists. Directories, including the root reached
    // by "/" or "", are not ordinary files and get 404b.html.
    for (const std::string path : {"/", "", "/missing.html", "/sub", "/sub/", "/a b.html"}) {
        EXPECT_EQ(ResolvePath(state, path), NotFound()) << path;
        EXPECT_TRUE(state.ResolvedToNotFound) << path;
    }
}

TEST_F(HttpStaticFilesTest, PathsLeavingTheDirectoryGetTheNotFoundPage) {
    // A secret beside the page directory, and a way to reach it through every route a
    // request path could take.
    TemporaryDirectory outside;
    // The secret file exists so that any path escaping the directory would find a real file if the
    // escape were followed.
    WriteWholeFile(outside.File("secret.txt"), "secret");
    const std::filesystem::path outsideDir(outside.path());
    // link.txt and linkdir sit inside the directory but point outside it, and ResolvePath must
    // refuse both.
    std::filesystem::create_symlink(outside.File("secret.txt"), pages.File("link.txt"));
    std::filesystem::create_directory_symlink(outside.path(), pages.File("linkdir"));
    // A path of the form "../<outside directory>/secret.txt"; prefixing "/" turns it into a
    // request that climbs out of the directory.
    const std::string relativeToOutside =
        std::filesystem::relative(outside.File("secret.txt"), pages.path()).string();
    WriteWholeFile(pages.File("sub/..x"), "harmless name that starts with dots");
    // Files whose names hold encoded dots, slashes or backslashes are never served, so no
    // layer that decodes later could turn such a name into a way out.
    for (const char* name : {"a%2Fb.txt", "a%2fb.txt", "a%5Cb.txt", "a%2eb.txt", "%2E%2E"}) {
        WriteWholeFile(pages.File(name), "encoded name");
    }

    // The list includes a path with an embedded NUL, whose length is passed so the string keeps
    // it. It also includes the encoded-name files written above, which exist yet must be refused.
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
    // Every path must resolve to 404b.html and set ResolvedToNotFound, whatever file it would
    // otherwise name.
    for (const std::string& path : hostile) {
        EXPECT_EQ(ResolvePath(state, path), NotFound()) << path;
        EXPECT_TRUE(state.ResolvedToNotFound) << path;
    }
    // Dots inside a name are not a ".." segment.
    EXPECT_EQ(ResolvePath(state, "/sub/..x"), pages.File("sub/..x"));
}

TEST_F(HttpStaticFilesTest, SymbolicLinksStayingInsideAreServed) {
    // A relative link target resolves against the link's own directory, so alias.gif leads to
    // logo.gif inside the directory. The returned path is the link's own path, not its target's.
    std::filesystem::create_symlink("logo.gif", pages.File("alias.gif"));
    EXPECT_EQ(ResolvePath(state, "/alias.gif"), pages.File("alias.gif"));
    EXPECT_FALSE(state.ResolvedToNotFound);
}

TEST_F(HttpStaticFilesTest, FileExistsOnlyForOrdinaryFiles) {
    // Directories, missing paths and the empty path all report false.
    EXPECT_TRUE(FileExists(pages.File("logo.gif")));
    EXPECT_FALSE(FileExists(pages.File("sub")));
    EXPECT_FALSE(FileExists(pages.File("missing")));
    EXPECT_FALSE(FileExists(""));
}

TEST_F(HttpStaticFilesTest, ReturnFileROGivesLinesWithCrLfOrAnEmptyValue) {
    WriteWholeFile(pages.File("two.txt"), "one\r\ntwo");
    WriteWholeFile(pages.File("empty.txt"), "");
    // Lines are rejoined with CRLF, and the last line gets one too although the file lacks it:
    // "one\r\ntwo" becomes "one\r\ntwo\r\n".
    EXPECT_EQ(ReturnFileRO(pages.File("two.txt")), Value("one\r\ntwo\r\n"));
    const Value empty = ReturnFileRO(pages.File("empty.txt"));
    // An empty file yields an empty string value. A missing file, a directory or an empty path
    // yield an Empty value instead.
    EXPECT_TRUE(empty.IsString());
    EXPECT_EQ(empty.ToText(), "");
    EXPECT_TRUE(ReturnFileRO(pages.File("missing.txt")).IsEmpty());
    EXPECT_TRUE(ReturnFileRO(pages.File("sub")).IsEmpty());
    EXPECT_TRUE(ReturnFileRO("").IsEmpty());
}

}  // namespace
}  // namespace formlet
