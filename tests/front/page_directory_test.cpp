#include "front/page_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
    formlet::WriteWholeFile(files + "/404b.html", "not found");
    formlet::WriteWholeFile(files + "/images/a.png", "png");

    const std::string session = root.File("0123456789ABCDEF0123");
    MakePageDirectory(session, files);
    struct stat status {};
    ASSERT_EQ(::stat(session.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(formlet::ReadWholeFile(session + "/images/a.png").value_or(""), "png");
    // Linked, not copied: the same file under two names (both lie in one temporary directory).
    EXPECT_EQ(Inode(session + "/404b.html"), Inode(files + "/404b.html"));

    EXPECT_THROW(MakePageDirectory(session, files), formlet::SystemError);  // exists already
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

}  // namespace
}  // namespace front
