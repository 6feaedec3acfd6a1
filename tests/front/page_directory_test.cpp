#include "front/page_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "engine/os/files.h"
#include "formlet/error.h"

namespace front {
namespace {

ino_t Inode(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

TEST(PageDirectory, IsPrivateAndLinksTheStaticFilesAndItsSubdirectories) {
    formlet::TemporaryDirectory root;
    const std::string files = root.File("static");
    ASSERT_EQ(::mkdir(files.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((files + "/images").c_str(), 0755), 0);
    formlet::WriteWholeFile(files + "/404b.html", "not found", 0644);
    formlet::WriteWholeFile(files + "/images/a.png", "png", 0644);

    const std::string session = root.File("0123456789ABCDEF0123");
    EXPECT_TRUE(MakePageDirectory(session, files, std::nullopt).empty());
    struct stat status {};
    ASSERT_EQ(::stat(session.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(formlet::ReadWholeFile(session + "/images/a.png").value_or(""), "png");
    // Linked, not copied: the same file under two names (both lie in one temporary directory).
    EXPECT_EQ(Inode(session + "/404b.html"), Inode(files + "/404b.html"));

    EXPECT_THROW(MakePageDirectory(session, files, std::nullopt),
                 formlet::SystemError);  // exists already
}

TEST(PageDirectory, SymbolicLinksInTheStaticFilesAreSkippedAndNamed) {
    formlet::TemporaryDirectory root;
    const std::string outside = root.File("outside");
    ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
    formlet::WriteWholeFile(outside + "/secret.txt", "secret", 0644);
    const std::string files = root.File("static");
    ASSERT_EQ(::mkdir(files.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((files + "/images").c_str(), 0755), 0);
    formlet::WriteWholeFile(files + "/page.htm", "page", 0644);
    ASSERT_EQ(::symlink((outside + "/secret.txt").c_str(), (files + "/file-link").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (files + "/images/folder-link").c_str()), 0);
    ASSERT_EQ(::symlink("page.htm", (files + "/inside-link").c_str()), 0);

    const std::string session = root.File("0123456789ABCDEF0123");
    std::vector<std::string> skipped = MakePageDirectory(session, files, std::nullopt);
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped,
              (std::vector<std::string>{"file-link", "images/folder-link", "inside-link"}));
    for (const char* name :
         {"/file-link", "/images/folder-link", "/inside-link", "/images/folder-link/secret.txt"}) {
        struct stat status {};
        EXPECT_NE(::lstat((session + name).c_str(), &status), 0) << name;
    }
    EXPECT_EQ(formlet::ReadWholeFile(session + "/page.htm").value_or(""), "page");
}

// What a session's user gets: the directory and the copies are its own, the directory's group is
// the front's, which may look names up in it; files every user may read are shared links.
TEST(PageDirectory, BelongsToTheSessionsUserWithFilesItMayRead) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user takes the superuser";
    formlet::TemporaryDirectory root;
    const std::string files = root.File("static");
    ASSERT_EQ(::mkdir(files.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((files + "/images").c_str(), 0755), 0);
    formlet::WriteWholeFile(files + "/public.html", "everyone", 0644);
    formlet::WriteWholeFile(files + "/images/private.png", "owner only", 0600);

    const SessionUser user{1879048999, 1879048999};
    const std::string session = root.File("0123456789ABCDEF0123");
    MakePageDirectory(session, files, user);

    const auto status = [](const std::string& path) {
        struct stat found {};
        EXPECT_EQ(::lstat(path.c_str(), &found), 0) << path;
        return found;
    };
    EXPECT_EQ(status(session).st_uid, user.uid);
    EXPECT_EQ(status(session).st_gid, ::getegid());
    EXPECT_EQ(status(session).st_mode & 07777, 0710u);
    EXPECT_EQ(status(session + "/images").st_uid, user.uid);
    EXPECT_EQ(status(session + "/images").st_mode & 07777, 0700u);
    // Shared: the installed file, which the session may read but not write.
    EXPECT_EQ(Inode(session + "/public.html"), Inode(files + "/public.html"));
    // Copied and given away: a link would keep an owner and mode the session cannot read.
    EXPECT_NE(Inode(session + "/images/private.png"), Inode(files + "/images/private.png"));
    EXPECT_EQ(status(session + "/images/private.png").st_uid, user.uid);
    EXPECT_EQ(formlet::ReadWholeFile(session + "/images/private.png").value_or(""), "owner only");

    // The session's user made its directories unreadable to everyone; they go all the same.
    ASSERT_EQ(::chmod((session + "/images").c_str(), 0), 0);
    ASSERT_EQ(::chmod(session.c_str(), 0), 0);
    EXPECT_TRUE(RemoveTree(session));
    EXPECT_EQ(formlet::ReadWholeFile(files + "/images/private.png").value_or(""), "owner only");
}

TEST(RemoveTree, RemovesEverythingButNeverFollowsALinkOut) {
    formlet::TemporaryDirectory root;
    const std::string outside = root.File("outside");
    ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
    formlet::WriteWholeFile(outside + "/keep.txt", "keep");

    const std::string tree = root.File("tree");
    ASSERT_EQ(::mkdir(tree.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((tree + "/inner").c_str(), 0700), 0);
    formlet::WriteWholeFile(tree + "/inner/page.html", "x");
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/link").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/inner/link").c_str()), 0);

    EXPECT_TRUE(RemoveTree(tree));
    EXPECT_FALSE(formlet::IsDirectory(tree));
    EXPECT_EQ(formlet::ReadWholeFile(outside + "/keep.txt").value_or(""), "keep");
    EXPECT_TRUE(RemoveTree(tree));  // gone already: no failure

    // A link in the place of the directory is removed itself, not what it points to.
    ASSERT_EQ(::symlink(outside.c_str(), tree.c_str()), 0);
    EXPECT_TRUE(RemoveTree(tree));
    EXPECT_TRUE(formlet::IsRegularFile(outside + "/keep.txt"));
}

// Out of descriptors, a session's empty page directory (its start failed before anything was put
// in it) still goes: it needs none.
TEST(RemoveTree, AnEmptyDirectoryGoesWithoutADescriptorLeft) {
    formlet::TemporaryDirectory root;
    const std::string empty = root.File("0123456789ABCDEF0123");
    ASSERT_EQ(::mkdir(empty.c_str(), 0700), 0);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    std::vector<int> held;  // every descriptor below the lowered limit taken
    rlimit lowered = limit;
    lowered.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
    const int shortage = errno;
    const bool removed = RemoveTree(empty);
    for (int fd : held) ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(shortage, EMFILE);
    EXPECT_TRUE(removed);
    EXPECT_FALSE(formlet::IsDirectory(empty));
}

}  // namespace
}  // namespace front
