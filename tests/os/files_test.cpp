#include "engine/os/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/os/clock.h"
#include "engine/os/system_call.h"
#include "formlet/error.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scoped_environment.h"

namespace formlet {
namespace {

class FilesTest : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return dir_.File(name); }

    TemporaryDirectory dir_;
};

TEST_F(FilesTest, ReadWholeFileReturnsNothingForMissingFilesAndDirectories) {
    std::filesystem::create_directory(Path("sub"));
    EXPECT_EQ(ReadWholeFile(Path("missing")), std::nullopt);
    EXPECT_EQ(ReadWholeFile(Path("sub")), std::nullopt);
}

// Devices and pipes are no regular files: nothing is read from them, and opening a pipe that
// no one writes to does not wait.
TEST_F(FilesTest, ReadWholeFileReturnsNothingForDevicesAndPipes) {
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    for (const std::string& path :
         {std::string("/dev/null"), std::string("/dev/zero"), Path("pipe")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ReadWholeFile(path), std::nullopt);
        EXPECT_FALSE(FileHoldsExactly(path, ""));
        EXPECT_FALSE(FileHoldsExactly(path, "x"));
    }
}

TEST_F(FilesTest, WrittenBytesReadBackExactly) {
    std::string large(100000, 'x');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 256);
    for (const std::string& bytes : {std::string(), std::string("a\0b\r\n", 5), large}) {
        WriteWholeFile(Path("f"), bytes);
        EXPECT_EQ(ReadWholeFile(Path("f")), bytes);
    }
}

// A file is written under a temporary name in its own directory, so that the rename over it
// stays within that directory (and its file system), and two names never repeat.
TEST_F(FilesTest, TemporaryNamesLieHiddenInTheFilesOwnDirectory) {
    const std::pair<std::string, std::string> cases[] = {
        {"/srv/pages/page.html", "/srv/pages/.formlet-write-"},
        {"dir/f", "dir/.formlet-write-"},
        {"f", ".formlet-write-"},
    };
    for (const auto& [path, start] : cases) {
        const std::string first = TemporaryNameBeside(path);
        EXPECT_TRUE(first.starts_with(start + std::to_string(::getpid()) + "-")) << first;
        EXPECT_NE(TemporaryNameBeside(path), first);
    }
}

TEST_F(FilesTest, WritingFailsWhereNoFileCanBeCreated) {
    EXPECT_THROW(WriteWholeFile(Path("no-dir/f"), "x"), SystemError);
    EXPECT_THROW(OverwriteFileInPlace(Path("no-dir/f"), "x"), SystemError);
    EXPECT_THROW(WriteWholeFile(dir_.path(), "x"), SystemError);
}

// The two ways of writing a file, for tests that hold for both.
struct Writer {
    const char* name;
    void (*write)(const std::string& path, std::string_view bytes, unsigned mode);
};
const Writer kWriters[] = {{"WriteWholeFile", WriteWholeFile},
                           {"OverwriteFileInPlace", OverwriteFileInPlace}};

unsigned PermissionBits(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Sets the process's umask for the lifetime of the object, so that modes asked for are
// known to survive it.
class UmaskFor {
  public:
    explicit UmaskFor(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskFor() { ::umask(old_); }
    UmaskFor(const UmaskFor&) = delete;
    UmaskFor& operator=(const UmaskFor&) = delete;

  private:
    mode_t old_;
};

// Whatever else sits at the name is refused before a byte is written: a link is not followed
// (its target stays as it was, a missing target is not created) and a FIFO is not waited on,
// with or without a reader. A writer that waited would hang this test.
TEST_F(FilesTest, WritingNeverFollowsALinkNorOpensAnythingButARegularFile) {
    WriteWholeFile(Path("target"), "untouched");
    std::filesystem::create_directory(Path("dir"));
    FileDescriptor reader;
    struct Case {
        const char* what;
        std::function<void(const std::string& name)> place;
    };
    const Case cases[] = {
        {"a link to a file",
         [&](const std::string& name) {
             ASSERT_EQ(::symlink(Path("target").c_str(), name.c_str()), 0);
         }},
        {"a link to a missing file",
         [&](const std::string& name) {
             ASSERT_EQ(::symlink(Path("created").c_str(), name.c_str()), 0);
         }},
        {"a link to a directory",
         [&](const std::string& name) {
             ASSERT_EQ(::symlink(Path("dir").c_str(), name.c_str()), 0);
         }},
        {"a FIFO without a reader",
         [&](const std::string& name) { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); }},
        {"a FIFO with a reader",
         [&](const std::string& name) {
             ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
             reader = FileDescriptor(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
             ASSERT_TRUE(reader.valid());
         }},
        {"a directory", [&](const std::string& name) { std::filesystem::create_directory(name); }},
    };
    int n = 0;
    for (const Writer& writer : kWriters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(writer.name) + ", " + c.what);
            const std::string name = Path("page" + std::to_string(++n));
            c.place(name);
            EXPECT_THROW(writer.write(name, "attacker's bytes", kOwnerOnlyFileMode), SystemError);
            EXPECT_EQ(ReadWholeFile(Path("target")), "untouched");
            EXPECT_FALSE(std::filesystem::exists(Path("created")));
            EXPECT_TRUE(std::filesystem::is_empty(Path("dir")));
            if (reader.valid()) {
                char byte = 0;
                EXPECT_LE(::read(reader.get(), &byte, 1), 0) << "bytes reached the FIFO";
                reader.Reset();
            }
        }
    }
}

TEST_F(FilesTest, WrittenFilesAreTheOwnersOnlyUnlessAskedOtherwise) {
    const UmaskFor umask(022);
    struct Case {
        const char* what;
        std::optional<unsigned> before;  // the mode of a file already there
        unsigned asked;
        unsigned after;
    };
    const Case cases[] = {
        {"a new file", std::nullopt, kOwnerOnlyFileMode, 0600},
        {"a new file, group may read", std::nullopt, 0640, 0640},
        {"a new file, less the umask", std::nullopt, 0666, 0644},
        {"a file others may read is narrowed", 0644, kOwnerOnlyFileMode, 0600},
        {"a file anyone may write is narrowed", 0666, 0640, 0640},
        {"a narrower file is not widened", 0600, 0644, 0600},
        {"an execute bit goes when not asked for", 0700, kOwnerOnlyFileMode, 0600},
        {"bits the umask would take are kept when asked for", 0666, 0666, 0666},
    };
    // A file with a second hard link is replaced rather than written into; its replacement
    // ends with the same bits, and the other link's are left alone.
    int n = 0;
    for (const Writer& writer : kWriters) {
        for (const bool linked : {false, true}) {
            for (const Case& c : cases) {
                if (linked && !c.before) continue;
                SCOPED_TRACE(std::string(writer.name) + ", " + c.what + (linked ? ", linked" : ""));
                const std::string name = Path(std::string("f").append(std::to_string(++n)));
                const std::string other = name + "-other";
                if (c.before) {
                    WriteWholeFile(name, "old");
                    ASSERT_EQ(::chmod(name.c_str(), *c.before), 0);
                    if (linked) std::filesystem::create_hard_link(name, other);
                }
                writer.write(name, "new bytes", c.asked);
                EXPECT_EQ(PermissionBits(name), c.after);
                EXPECT_EQ(ReadWholeFile(name), "new bytes");
                if (linked) {
                    EXPECT_EQ(PermissionBits(other), *c.before);
                }
            }
        }
    }
}

TEST_F(FilesTest, OverwriteInPlaceLeavesExactlyTheNewBytes) {
    struct Case {
        std::optional<std::string> before;
        std::string after;
    };
    const Case cases[] = {
        {"a much longer original content", "short"},
        {"short", "a much longer replacement"},
        {"same size", "SAME SIZE"},
        {"anything", ""},
        {std::nullopt, "created"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        const std::string file = Path("f");
        DeleteFile(file);
        if (c.before) WriteWholeFile(file, *c.before);
        OverwriteFileInPlace(file, c.after);
        EXPECT_EQ(ReadWholeFile(file), c.after);
    }
}

struct stat StatusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

std::vector<std::string> NamesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : ListDirectory(dir)) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

// A file of its own is written into, not replaced: the name keeps its inode.
TEST_F(FilesTest, AFileWithOneLinkIsRewrittenInPlace) {
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        WriteWholeFile(Path("f"), "original content");
        const ino_t inode = StatusOf(Path("f")).st_ino;
        writer.write(Path("f"), "new", kOwnerOnlyFileMode);
        EXPECT_EQ(ReadWholeFile(Path("f")), "new");
        EXPECT_EQ(StatusOf(Path("f")).st_ino, inode);
        EXPECT_EQ(NamesIn(dir_.path()), std::vector<std::string>{"f"});
    }
}

// A static file hard-linked into a page directory: writing a file of that name there gives the
// name a new file and leaves the installed original (and so every other directory's link) as
// it was, whether the new content is shorter or longer. Nothing is left under a temporary name.
TEST_F(FilesTest, AFileWithAnotherHardLinkIsReplacedAndTheLinkKeepsItsBytes) {
    const std::string kOriginal = "the installed original";
    int n = 0;
    for (const Writer& writer : kWriters) {
        for (const std::string bytes : {"new", "a replacement longer than the original"}) {
            SCOPED_TRACE(std::string(writer.name) + ", " + bytes);
            const std::string site = Path("site" + std::to_string(++n));
            const std::string pages = Path("pages" + std::to_string(n));
            std::filesystem::create_directory(site);
            std::filesystem::create_directory(pages);
            WriteWholeFile(site + "/logo.bmp", kOriginal);
            std::filesystem::create_hard_link(site + "/logo.bmp", pages + "/logo.bmp");

            writer.write(pages + "/logo.bmp", bytes, kOwnerOnlyFileMode);

            EXPECT_EQ(ReadWholeFile(pages + "/logo.bmp"), bytes);
            EXPECT_EQ(ReadWholeFile(site + "/logo.bmp"), kOriginal);
            EXPECT_EQ(StatusOf(site + "/logo.bmp").st_nlink, 1u);
            EXPECT_EQ(StatusOf(pages + "/logo.bmp").st_nlink, 1u);
            EXPECT_EQ(NamesIn(pages), std::vector<std::string>{"logo.bmp"});
            EXPECT_EQ(NamesIn(site), std::vector<std::string>{"logo.bmp"});
        }
    }
}

// A shared file the writer may not write into (installed read-only, or another user's) is
// replaced all the same; one with a single link stays refused. Permission bits do not stop the
// superuser, so this runs again as an unprivileged user (tests/CMakeLists.txt).
TEST_F(FilesTest, UnwritableSharedFileIsReplacedButAnUnwritableFileOfItsOwnIsNot) {
    if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop the superuser";
    WriteWholeFile(Path("original"), "installed", 0644);
    std::filesystem::create_directory(Path("pages"));
    std::filesystem::create_hard_link(Path("original"), Path("pages/shared"));
    ASSERT_EQ(::chmod(Path("original").c_str(), 0444), 0);
    WriteWholeFile(Path("pages/alone"), "mine", 0644);
    ASSERT_EQ(::chmod(Path("pages/alone").c_str(), 0444), 0);
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        writer.write(Path("pages/shared"), "the host's own", kOwnerOnlyFileMode);
        EXPECT_EQ(ReadWholeFile(Path("pages/shared")), "the host's own");
        EXPECT_EQ(ReadWholeFile(Path("original")), "installed");
        EXPECT_EQ(StatusOf(Path("pages/shared")).st_mode & 07777, 0400u);
        ASSERT_EQ(::unlink(Path("pages/shared").c_str()), 0);
        std::filesystem::create_hard_link(Path("original"), Path("pages/shared"));

        EXPECT_THROW(writer.write(Path("pages/alone"), "changed", kOwnerOnlyFileMode), SystemError);
        EXPECT_EQ(ReadWholeFile(Path("pages/alone")), "mine");
    }
}

// A replacement whose write fails leaves both links as they were and removes the new file it
// had begun.
TEST_F(FilesTest, AFailedReplacementLeavesTheLinksAsTheyWereAndNoTemporaryFile) {
    WriteWholeFile(Path("original"), "installed");
    std::filesystem::create_directory(Path("pages"));
    std::filesystem::create_hard_link(Path("original"), Path("pages/shared"));
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        {
            const testing::FileSizeLimit limit(4);
            EXPECT_THROW(
                writer.write(Path("pages/shared"), "more than four bytes", kOwnerOnlyFileMode),
                SystemError);
        }
        EXPECT_EQ(ReadWholeFile(Path("pages/shared")), "installed");
        EXPECT_EQ(ReadWholeFile(Path("original")), "installed");
        EXPECT_EQ(StatusOf(Path("original")).st_nlink, 2u);
        EXPECT_EQ(NamesIn(Path("pages")), std::vector<std::string>{"shared"});
    }
}

TEST_F(FilesTest, FileHoldsExactlyComparesSizeAndContent) {
    WriteWholeFile(Path("f"), "hello world");
    std::filesystem::create_directory(Path("sub"));
    struct Case {
        std::string path;
        std::string bytes;
        bool expected;
    };
    const Case cases[] = {
        {Path("f"), "hello world", true},  {Path("f"), "hello", false},
        {Path("f"), "hello worle", false}, {Path("f"), "hello world!", false},
        {Path("missing"), "", false},      {Path("sub"), "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileHoldsExactly(c.path, c.bytes), c.expected) << c.path << " " << c.bytes;
    }
}

// Large files are compared piece by piece: a difference anywhere, at the edges of the pieces
// included, and a length one byte off on either side are all seen.
TEST_F(FilesTest, FileHoldsExactlyComparesLargeFilesThroughout) {
    for (const std::size_t size : {65535u, 65536u, 65537u, 131072u, 200000u}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 % 251);
        WriteWholeFile(Path("big"), bytes);
        SCOPED_TRACE(size);
        EXPECT_TRUE(FileHoldsExactly(Path("big"), bytes));
        for (const std::size_t at :
             {std::size_t{0}, std::size_t{65535}, std::size_t{65536}, size / 2, size - 1}) {
            if (at >= size) continue;
            std::string other = bytes;
            other[at] = static_cast<char>(other[at] ^ 1);
            EXPECT_FALSE(FileHoldsExactly(Path("big"), other)) << "differs at " << at;
        }
        EXPECT_FALSE(FileHoldsExactly(Path("big"), bytes + "x"));
        EXPECT_FALSE(FileHoldsExactly(Path("big"), bytes.substr(0, size - 1)));
    }
    WriteWholeFile(Path("empty"), "");
    EXPECT_TRUE(FileHoldsExactly(Path("empty"), ""));
    EXPECT_FALSE(FileHoldsExactly(Path("empty"), "x"));
}

// A link anywhere on the path, last component or any directory before it, is reported; paths
// without one resolve, "." and ".." segments included.
TEST_F(FilesTest, ResolvesWithoutLinksSeesLinksAnywhereOnThePath) {
    // From the directory's real location: the temporary folder may itself lie behind a link.
    const std::string base = CanonicalPath(dir_.path()).value_or(dir_.path());
    const auto Path = [&](const std::string& name) { return base + "/" + name; };
    std::filesystem::create_directory(Path("sub"));
    WriteWholeFile(Path("sub/f"), "x");
    std::filesystem::create_symlink(Path("sub/f"), Path("link"));
    std::filesystem::create_directory_symlink(Path("sub"), Path("dirlink"));
    const std::pair<std::string, bool> cases[] = {
        {Path("sub/f"), true},        {Path("sub"), true},      {Path("sub/./f"), true},
        {Path("sub/../sub/f"), true}, {Path("link"), false},    {Path("dirlink/f"), false},
        {Path("dirlink"), false},     {Path("missing"), false}, {Path("sub/missing"), false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(ResolvesWithoutLinks(path), expected) << path;
    }
}

TEST_F(FilesTest, SignatureChangesWithEveryKindOfChange) {
    const std::string file = Path("f");
    WriteWholeFile(file, "first");
    std::filesystem::create_directory(Path("sub"));
    EXPECT_EQ(SignatureOfFile(Path("missing")), std::nullopt);
    EXPECT_EQ(SignatureOfFile(Path("sub")), std::nullopt);

    const std::optional<FileSignature> first = SignatureOfFile(file);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(SignatureOfFile(file), first);
    EXPECT_EQ(first->size, 5);

    OverwriteFileInPlace(file, "longer text");
    const std::optional<FileSignature> longer = SignatureOfFile(file);
    ASSERT_TRUE(longer.has_value());
    EXPECT_NE(longer, first);

    // Setting the modification time back to what it was still leaves a trace: the change time.
    const DateTime old = MakeDateTime(2001, 2, 3, 4, 5, 6);
    SetModificationTime(file, old);
    const std::optional<FileSignature> aged = SignatureOfFile(file);
    ASSERT_TRUE(aged.has_value());
    EXPECT_NE(aged->modifiedNs, longer->modifiedNs);
    EXPECT_GE(aged->changedNs, longer->changedNs);
}

TEST(FileSignatureTest, SettledOnlyOnceTheMarginHasPassedSinceTheLastChange) {
    using namespace std::chrono_literals;
    const std::chrono::system_clock::time_point changed{std::chrono::seconds(1'800'000'000)};
    FileSignature signature;
    signature.changedNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(changed.time_since_epoch()).count();
    EXPECT_FALSE(SignatureIsSettled(signature, changed));
    EXPECT_FALSE(SignatureIsSettled(signature, changed + 1999ms));
    EXPECT_TRUE(SignatureIsSettled(signature, changed + 2s));
    EXPECT_TRUE(SignatureIsSettled(signature, changed + 10ms, 10ms));
    EXPECT_FALSE(SignatureIsSettled(signature, changed - 5s));  // a clock set back
}

TEST_F(FilesTest, KindsOfPaths) {
    WriteWholeFile(Path("f"), "x");
    std::filesystem::create_directory(Path("sub"));
    struct Case {
        std::string path;
        bool regular;
        bool directory;
    };
    const Case cases[] = {
        {Path("f"), true, false},
        {Path("sub"), false, true},
        {Path("missing"), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsRegularFile(c.path), c.regular) << c.path;
        EXPECT_EQ(IsDirectory(c.path), c.directory) << c.path;
        EXPECT_EQ(ModificationTime(c.path).has_value(), c.regular || c.directory) << c.path;
    }
}

TEST_F(FilesTest, ListDirectoryOfMissingDirectoryThrows) {
    EXPECT_THROW(ListDirectory(Path("missing")), SystemError);
}

TEST_F(FilesTest, ListDirectoryNamesEntriesAndTheirKinds) {
    WriteWholeFile(Path("a.txt"), "a");
    WriteWholeFile(Path("b.bin"), "b");
    std::filesystem::create_directory(Path("sub"));
    std::filesystem::create_symlink(Path("gone"), Path("dangling"));

    std::map<std::string, bool> seen;
    for (const DirectoryEntry& entry : ListDirectory(dir_.path())) seen[entry.name] = entry.regular;
    const std::map<std::string, bool> expected = {{"a.txt", true}, {"b.bin", true}, {"sub", false}};
    EXPECT_EQ(seen, expected);
}

TEST_F(FilesTest, ListDirectoryDatesNewAndAgedFiles) {
    const SystemClock clock;
    const DateTime before = clock.Now();
    WriteWholeFile(Path("new"), "n");
    WriteWholeFile(Path("aged"), "o");
    const DateTime after = clock.Now();
    const DateTime twoDaysAgo = AddSeconds(before, -2 * 86400);
    SetModificationTime(Path("aged"), twoDaysAgo);

    std::map<std::string, DateTime> created;
    for (const DirectoryEntry& entry : ListDirectory(dir_.path())) {
        created[entry.name] = entry.created;
    }
    ASSERT_EQ(created.size(), 2u);
    // File system stamps come from a coarser clock than the system clock; allow for that.
    EXPECT_GE(SecondsBetween(before, created["new"]), -1);
    EXPECT_LE(SecondsBetween(created["new"], after), 1);
    EXPECT_NEAR(SecondsBetween(twoDaysAgo, created["aged"]), 0, 1e-3);
    EXPECT_NEAR(SecondsBetween(twoDaysAgo, *ModificationTime(Path("aged"))), 0, 1e-3);
}

TEST_F(FilesTest, SetModificationTimeOfMissingFileThrows) {
    EXPECT_THROW(SetModificationTime(Path("missing"), DateTime{40000}), SystemError);
}

TEST_F(FilesTest, DeleteFileReportsWhetherSomethingWasDeleted) {
    WriteWholeFile(Path("f"), "x");
    std::filesystem::create_directory(Path("sub"));
    EXPECT_TRUE(DeleteFile(Path("f")));
    EXPECT_FALSE(IsRegularFile(Path("f")));
    EXPECT_FALSE(DeleteFile(Path("f")));
    EXPECT_FALSE(DeleteFile(Path("sub")));
    EXPECT_TRUE(IsDirectory(Path("sub")));
}

TEST_F(FilesTest, CanonicalPathResolvesDotsAndLinks) {
    WriteWholeFile(Path("f"), "x");
    std::filesystem::create_directory(Path("sub"));
    std::filesystem::create_symlink(Path("f"), Path("sub/link"));
    const std::optional<std::string> base = CanonicalPath(dir_.path());
    ASSERT_TRUE(base);
    EXPECT_EQ(CanonicalPath(Path("sub/../f")), *base + "/f");
    EXPECT_EQ(CanonicalPath(Path("sub/link")), *base + "/f");
    EXPECT_EQ(CanonicalPath(Path("missing")), std::nullopt);
}

TEST(FilesTemporaryDirectoryTest, IsFreshAndRemovedWithItsContent) {
    std::string path;
    {
        TemporaryDirectory first;
        TemporaryDirectory second;
        EXPECT_NE(first.path(), second.path());
        EXPECT_TRUE(ListDirectory(first.path()).empty());
        path = first.path();
        std::filesystem::create_directory(first.File("sub"));
        WriteWholeFile(first.File("sub/f"), "x");
    }
    EXPECT_FALSE(IsDirectory(path));
}

// Made under $TMPDIR, or under /tmp when it is unset or empty, with the prefix asked for, and
// reachable by the process's user alone.
TEST(FilesTemporaryDirectoryTest, IsPrivateAndMadeUnderTheTemporaryFolder) {
    TemporaryDirectory chosen;
    const struct {
        const char* tmpdir;
        std::string parent;
    } cases[] = {{chosen.path().c_str(), chosen.path()}, {nullptr, "/tmp"}, {"", "/tmp"}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.tmpdir == nullptr ? "TMPDIR unset" : each.tmpdir);
        const testing::ScopedEnvironment tmpdir("TMPDIR", each.tmpdir);
        const TemporaryDirectory made("formlet-pages");
        EXPECT_EQ(std::filesystem::path(made.path()).parent_path(), each.parent);
        EXPECT_TRUE(
            std::filesystem::path(made.path()).filename().string().starts_with("formlet-pages-"));
        struct stat status {};
        ASSERT_EQ(::lstat(made.path().c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0700U);
        EXPECT_EQ(status.st_uid, ::geteuid());
    }
}

// A symbolic link inside, whatever it points to, goes itself; its target outside is left
// exactly as it was, a directory's content included.
TEST(FilesTemporaryDirectoryTest, RemovesLinksInsideWithoutTouchingTheirTargets) {
    TemporaryDirectory outside;
    WriteWholeFile(outside.File("secret"), "kept");
    std::filesystem::create_directory(outside.File("folder"));
    WriteWholeFile(outside.File("folder/inner"), "kept too");
    const struct {
        const char* link;
        std::string target;
    } links[] = {
        {"to-file", outside.File("secret")},       {"to-folder", outside.File("folder")},
        {"sub/to-folder", outside.File("folder")}, {"to-outside", outside.path()},
        {"dangling", outside.File("missing")},
    };
    std::string path;
    {
        TemporaryDirectory inside;
        path = inside.path();
        std::filesystem::create_directory(inside.File("sub"));
        WriteWholeFile(inside.File("sub/page.html"), "page");
        for (const auto& each : links) {
            std::filesystem::create_symlink(each.target, inside.File(each.link));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    EXPECT_EQ(ReadWholeFile(outside.File("secret")), "kept");
    EXPECT_EQ(ReadWholeFile(outside.File("folder/inner")), "kept too");
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : ListDirectory(outside.path())) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "secret"}));
}

}  // namespace
}  // namespace formlet
