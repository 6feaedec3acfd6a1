#include "engine/state/reported_names.h"

#include <gtest/gtest.h>

#include <string>

namespace formlet {
namespace {

TEST(ReportedNames, EachNameIsToldOnceByItsRememberedPart) {
    const std::string longName(ReportedNames::kMaxNameLength, 'n');
    struct Case {
        std::string name;
        bool firstTime;
    };
    const Case cases[] = {
        {"Form.TEXTBOX.Text9.text", true},
        {"Form.TEXTBOX.Text9.text", false},
        {"Form.TEXTBOX.Text9.TEXT", true},  // names are told as they were posted
        {"", true},
        {"", false},
        {longName, true},
        {longName + "tail", false},  // the same first kMaxNameLength bytes
        {longName.substr(1), true},
    };
    ReportedNames names;
    for (const Case& c : cases) {
        EXPECT_EQ(names.FirstTime(c.name), c.firstTime) << c.name;
    }
    EXPECT_EQ(ReportedNames::Remembered(longName + "tail"), longName);
    EXPECT_EQ(ReportedNames::Remembered("short"), "short");
}

TEST(ReportedNames, OnceFullNoNewNameIsTold) {
    ReportedNames names;
    for (std::size_t i = 0; i < ReportedNames::kMaxNames; ++i) {
        EXPECT_FALSE(names.Full()) << i;
        EXPECT_TRUE(names.FirstTime("name" + std::to_string(i))) << i;
    }
    EXPECT_TRUE(names.Full());
    EXPECT_FALSE(names.FirstTime("one more"));
    EXPECT_FALSE(names.FirstTime("name0"));
}

// The bounds as the set states them, in figures: 64 names, each remembered by its first 128
// bytes. A name of 128 bytes is whole, one of 129 loses its last byte; the 64th name is told,
// the 65th is not.
TEST(ReportedNames, SixtyFourNamesOfAHundredAndTwentyEightBytesAtMost) {
    const std::string exact(128, 'e');
    EXPECT_EQ(ReportedNames::Remembered(exact), exact);
    EXPECT_EQ(ReportedNames::Remembered(exact + "f"), exact);
    EXPECT_EQ(ReportedNames::Remembered(exact.substr(1) + "f"), exact.substr(1) + "f");

    ReportedNames names;
    // Appended, not "n" + std::to_string(i): g++ 12 wrongly reports that as an overlapping copy.
    for (int i = 1; i <= 63; ++i) {
        ASSERT_TRUE(names.FirstTime(std::string("n").append(std::to_string(i)))) << i;
    }
    EXPECT_FALSE(names.Full());
    EXPECT_TRUE(names.FirstTime("n64"));
    EXPECT_TRUE(names.Full());
    EXPECT_FALSE(names.FirstTime("n65"));
}

}  // namespace
}  // namespace formlet
