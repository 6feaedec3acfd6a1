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

}  // namespace
}  // namespace formlet
