// A host's own descriptor on the server's loop (Formlet::WatchDescriptor, DoEvents), the way
// a host drives a client library while its handler waits.

#include "formlet/descriptor_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "engine/os/system_call.h"
#include "tests/support/server_fixture.h"

namespace formlet {
namespace {

// Each test gets a fresh non-blocking pipe; its read end is watched, and writing to the other end
// makes it readable.
class DescriptorWatchTest : public testing::ServerFixture {
  protected:
    void SetUp() override {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
        readEnd = FileDescriptor(ends[0]);
        writeEnd = FileDescriptor(ends[1]);
    }
    void WriteByte() { ASSERT_EQ(::write(writeEnd.get(), "x", 1), 1); }

    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};

// The byte written is never read here, so the read end stays readable and every DoEvents(0) after
// it calls back again unless the interest is cleared or the watch has ended. DoEvents returns
// false when no callback ran.
TEST_F(DescriptorWatchTest, TheCallbackHearsReadinessWhileTheLoopTurnsUntilTheWatchEnds) {
    std::vector<unsigned> heard;
    DescriptorWatch watch = server.WatchDescriptor(readEnd.get(), DescriptorWatch::kReadable,
                                                   [&](unsigned ready) { heard.push_back(ready); });
    EXPECT_FALSE(server.DoEvents(0)) << "nothing is ready yet";
    WriteByte();
    EXPECT_TRUE(server.DoEvents(1000));
    EXPECT_EQ(heard, std::vector<unsigned>{DescriptorWatch::kReadable});

    watch.SetInterest(0);
    server.DoEvents(0);
    EXPECT_EQ(heard.size(), 1u) << "no interest, no call";
    watch.SetInterest(DescriptorWatch::kReadable | DescriptorWatch::kWritable);
    server.DoEvents(0);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard.back(), DescriptorWatch::kReadable) << "a read end is never writable";

    // Moving hands the registration over to `moved`, which keeps calling back; assigning an empty
    // watch to it ends the registration.
    DescriptorWatch moved = std::move(watch);
    server.DoEvents(0);
    EXPECT_EQ(heard.size(), 3u) << "the moved watch goes on";
    moved = DescriptorWatch();
    server.DoEvents(0);
    EXPECT_EQ(heard.size(), 3u) << "a watch replaced by an empty one has ended";
}

// The byte written first stays unread, so the first watch is called once before its object is
// destroyed at the end of the block, and a new watch on the same descriptor is then also called
// once.
TEST_F(DescriptorWatchTest, AWatchEndsWithItsObjectAndTheDescriptorCanBeWatchedAgain) {
    int first = 0;
    int second = 0;
    WriteByte();
    {
        const DescriptorWatch watch = server.WatchDescriptor(
            readEnd.get(), DescriptorWatch::kReadable, [&](unsigned) { ++first; });
        server.DoEvents(0);
    }
    const DescriptorWatch again = server.WatchDescriptor(readEnd.get(), DescriptorWatch::kReadable,
                                                         [&](unsigned) { ++second; });
    server.DoEvents(0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    char byte = 0;
    // Reading the byte empties the pipe, so the following poll finds nothing and the second count
    // stays at one.
    ASSERT_EQ(::read(readEnd.get(), &byte, 1), 1);
    EXPECT_FALSE(server.DoEvents(-5)) << "a negative wait only looks, like 0";
    EXPECT_EQ(second, 1);
    // A negative descriptor is refused with Error at registration, before any callback could be
    // set up.
    EXPECT_THROW(server.WatchDescriptor(-1, DescriptorWatch::kReadable, [](unsigned) {}), Error);
}

TEST_F(DescriptorWatchTest, NowIsTheServersClock) {
    clock.AdvanceSeconds(90);
    // The server's Now reads the fixture's manual clock, so advancing that clock moves it.
    EXPECT_EQ(server.Now(), clock.Now());
}

}  // namespace
}  // namespace formlet
