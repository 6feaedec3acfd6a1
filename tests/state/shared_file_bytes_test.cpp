/*
 * Checks that Share hands every caller of the same path and bytes one read-only copy once the
 * bytes reach kSharedFrom. The cache itself holds no strong reference to that copy. Changed bytes
 * get a new copy while holders of the old one keep it intact, and shorter files get a fresh copy
 * on each call.
 */
#include "engine/state/shared_file_bytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace formlet {
namespace {

// Exactly kSharedFrom bytes, the smallest size that is shared, since one byte fewer is copied per
// caller.
const std::string kLarge(SharedFileBytes::kSharedFrom, 'a');

TEST(SharedFileBytes, OneCopyServesEverySenderOfTheSameBytes) {
    SharedFileBytes files;
    const auto first = files.Share("/p/page.html", kLarge);
    const auto second = files.Share("/p/page.html", kLarge);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(*second, kLarge);
}

TEST(SharedFileBytes, ANewVersionIsANewCopyAndTheOldOneStaysWhole) {
    SharedFileBytes files;
    const auto old = files.Share("/p/page.html", kLarge);
    std::string changed = kLarge;
    // Same length and path, one byte different, so reuse depends on the contents matching.
    changed.back() = 'b';
    const auto fresh = files.Share("/p/page.html", changed);
    EXPECT_NE(old.get(), fresh.get());
    EXPECT_EQ(*old, kLarge) << "a reader still sending the old version keeps it";
    EXPECT_EQ(*fresh, changed);
    EXPECT_EQ(files.Share("/p/page.html", changed).get(), fresh.get());
}

TEST(SharedFileBytes, CopiesAreNotSharedAcrossPathsNorKeptOnceSent) {
    SharedFileBytes files;
    const auto one = files.Share("/p/one.bin", kLarge);
    EXPECT_NE(files.Share("/p/two.bin", kLarge).get(), one.get());

    // The returned pointer is a temporary that dies at the end of this statement, so expiry proves
    // the cache keeps only a weak reference.
    std::weak_ptr<const std::string> sent = files.Share("/p/gone.bin", kLarge);
    EXPECT_TRUE(sent.expired()) << "the cache itself keeps nothing alive";
}

TEST(SharedFileBytes, SmallFilesAreCopiedForEachSender) {
    SharedFileBytes files;
    const std::string small(SharedFileBytes::kSharedFrom - 1, 's');
    const auto first = files.Share("/p/small.txt", small);
    EXPECT_NE(files.Share("/p/small.txt", small).get(), first.get());
}

TEST(SharedFileBytes, ForgettingSentPathsKeepsThoseStillBeingSent) {
    SharedFileBytes files;
    const auto kept = files.Share("/p/kept.bin", kLarge);
    // Each returned pointer is dropped at once, so these entries are dead, and whatever the cache
    // discards while growing must not include the live kept copy.
    for (int i = 0; i < 1000; ++i) files.Share("/p/f" + std::to_string(i), kLarge);
    EXPECT_EQ(files.Share("/p/kept.bin", kLarge).get(), kept.get());
}

}  // namespace
}  // namespace formlet
