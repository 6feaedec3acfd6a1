/*
 * Checks EqualsInConstantTime against a table of given and secret strings, expecting the same
 * answer plain equality gives: differences at the first or last byte, in letter case or in length,
 * a NUL in place of a byte, bytes above 127, and empty text on either side.
 */
#include "engine/base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace formlet {
namespace {

// One table row: `what` labels any failure, `given` and `secret` are passed in that order, and
// `equal` is the expected answer.
struct ConstantTimeCase {
    const char* what;
    std::string given;
    std::string secret;
    bool equal;
};

TEST(EqualsInConstantTime, AnswersAsPlainEquality) {
    const std::string secret = "3fb5fa1e9c863b58";
    const ConstantTimeCase cases[] = {
        {"equal", secret, secret, true},
        {"differs at the first byte", "4f8f68658b24fcf0", secret, false},
        {"differs at the last byte", "3f711e9fd2486484", secret, false},
        {"differs only in case", "3F7002F05F31D2CE", secret, false},
        {"one byte short", secret.substr(0, secret.size() - 1), secret, false},
        {"one byte longer", secret + "6", secret, false},
        {"the secret twice", secret + secret, secret, false},
        {"empty given", "", secret, false},
        {"empty secret", "x", "", false},
        {"both empty", "", "", true},
        {"a NUL in place of a byte", std::string("3f9a0c71d2e84b5\0", 16), secret, false},
        {"bytes above 127", "\xff\xfe", "\xff\xfe", true},
        {"bytes above 127 differing", "\xff\xfe", "\xff\x7e", false},
    };
    for (const ConstantTimeCase& c : cases) {
        EXPECT_EQ(EqualsInConstantTime(c.given, c.secret), c.equal) << c.what;
        // The second check compares with operator== itself, so a row whose `equal` flag is set
        // wrongly shows as the two checks disagreeing.
        EXPECT_EQ(EqualsInConstantTime(c.given, c.secret), c.given == c.secret) << c.what;
    }
}

}  // namespace
}  // namespace formlet
