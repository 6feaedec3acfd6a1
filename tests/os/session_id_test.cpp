#include "engine/os/session_id.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace formlet {
namespace {

// 20 upper-case hexadecimal digits, no pair "00", and no two of many alike.
TEST(SessionId, IsTwentyUpperCaseHexDigitsInPairsFromOneTo255) {
    std::set<std::string> seen;
    for (int i = 0; i < 500; ++i) {
        const std::string id = GenSessionID();
        ASSERT_EQ(id.size(), 20u) << id;
        EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
        for (std::size_t at = 0; at < id.size(); at += 2) {
            EXPECT_NE(id.substr(at, 2), "00") << id;
        }
        EXPECT_TRUE(seen.insert(id).second) << "drawn twice: " << id;
    }
}

}  // namespace
}  // namespace formlet
