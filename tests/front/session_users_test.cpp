#include "front/session_users.h"

#include <gtest/gtest.h>

namespace front {
namespace {

TEST(SessionUsers, EachSessionHasAnIdOfItsOwnUntilItGivesItBack) {
    SessionUsers users(100, 103);
    EXPECT_EQ(users.size(), 4u);
    EXPECT_TRUE(users.TakeAdopted(101));   // a session a restarted front took over
    EXPECT_FALSE(users.TakeAdopted(101));  // taken already
    EXPECT_FALSE(users.TakeAdopted(99));   // outside the range
    EXPECT_FALSE(users.TakeAdopted(104));

    EXPECT_EQ(users.Take(), 100u);
    EXPECT_EQ(users.Take(), 102u);  // the adopted id is passed over
    EXPECT_EQ(users.Take(), 103u);
    EXPECT_EQ(users.Take(), std::nullopt);  // every id taken
    EXPECT_EQ(users.taken(), 4u);

    users.GiveBack(102);
    users.GiveBack(102);  // once only
    users.GiveBack(7);    // never taken: ignored
    EXPECT_EQ(users.Take(), 102u);
    EXPECT_EQ(users.Take(), std::nullopt);

    users.GiveBack(101);
    EXPECT_FALSE(users.Contains(104));
    EXPECT_TRUE(users.TakeAdopted(101));
    EXPECT_EQ(users.Take(), std::nullopt);  // 101 was given back but is taken again
}

TEST(SessionUsers, RangesAreReadWhole) {
    EXPECT_EQ(ParseUserRange("1879048192-1879148191"),
              (std::pair<uid_t, uid_t>{1879048192, 1879148191}));
    EXPECT_EQ(ParseUserRange("5-5"), (std::pair<uid_t, uid_t>{5, 5}));
    for (const char* bad : {"", "-", "5", "5-", "-5", "0-5", "6-5", "5-4294967295", "5-99999999999",
                            "a-b", "5 -6", "5-6x", "5--6"}) {
        EXPECT_EQ(ParseUserRange(bad), std::nullopt) << bad;
    }
}

TEST(SessionUsers, ARangeHoldingAnAccountIsNamed) {
    EXPECT_EQ(AccountInRange({0, 0}), "root");
    EXPECT_EQ(AccountInRange({1879048192, 1879148191}), std::nullopt);
}

}  // namespace
}  // namespace front
