#include "engine/os/remembered_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

namespace formlet {
namespace {

// How often the make function ran, and with what: it shows when the file was read again.
int makes = 0;

std::string Bracketed(const std::optional<std::string>& bytes) {
    ++makes;
    return bytes ? "[" + *bytes + "]" : "(none)";
}

class RememberedFileTest : public ::testing::Test {
  protected:
    RememberedFileTest() { makes = 0; }

    std::string Path(const std::string& name) const { return dir_.File(name); }

    TemporaryDirectory dir_;
};

using std::chrono::hours;
using std::chrono::nanoseconds;

TEST_F(RememberedFileTest, GivesWhatTheFileHoldsAndReadsItOnceWhileItIsUnchanged) {
    WriteWholeFile(Path("a"), "one");
    RememberedFile file(Bracketed, nanoseconds(0));
    EXPECT_EQ(file.Text(Path("a")), "[one]");
    EXPECT_EQ(file.Text(Path("a")), "[one]");
    EXPECT_EQ(makes, 1);

    WriteWholeFile(Path("a"), "three");  // another length: another signature at once
    EXPECT_EQ(file.Text(Path("a")), "[three]");
    EXPECT_EQ(makes, 2);

    WriteWholeFile(Path("b"), "three");
    EXPECT_EQ(file.Text(Path("b")), "[three]");  // another file is read, whatever it holds
    EXPECT_EQ(makes, 3);
}

// Replacing the file through a rename, as editors save, gives it another inode; removing it or
// putting a directory in its place leaves nothing to read.
TEST_F(RememberedFileTest, NoticesAReplacedRemovedOrUnreadableFile) {
    WriteWholeFile(Path("a"), "old");
    RememberedFile file(Bracketed, nanoseconds(0));
    ASSERT_EQ(file.Text(Path("a")), "[old]");

    WriteWholeFile(Path("new"), "new");
    ASSERT_EQ(std::rename(Path("new").c_str(), Path("a").c_str()), 0);
    EXPECT_EQ(file.Text(Path("a")), "[new]");

    ASSERT_EQ(std::remove(Path("a").c_str()), 0);
    EXPECT_EQ(file.Text(Path("a")), "(none)");
    ASSERT_EQ(::mkdir(Path("a").c_str(), 0700), 0);
    EXPECT_EQ(file.Text(Path("a")), "(none)");
}

// A file changed moments ago may change again within the same clock tick without its
// signature showing it: until it has settled it is read on every call.
TEST_F(RememberedFileTest, ReadsAFileThatHasNotSettledEveryTime) {
    WriteWholeFile(Path("a"), "one");
    RememberedFile file(Bracketed, hours(1));
    EXPECT_EQ(file.Text(Path("a")), "[one]");
    OverwriteFileInPlace(Path("a"), "two");  // same length, same moment
    EXPECT_EQ(file.Text(Path("a")), "[two]");
    EXPECT_EQ(makes, 2);
}

}  // namespace
}  // namespace formlet
