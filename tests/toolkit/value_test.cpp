/*
 * These tests cover the text helpers for numbers and the conversions of Value. In the NumberText
 * cases, negative zero prints as 0, and 0.1 + 0.2 prints as 0.3 with no trailing digits.
 * LeadingNumber reads whatever number begins a string and gives 0 when none does. Value
 * conversions turn True into -1, and they throw HostError for text that is not a number and for a
 * form used as text.
 */
#include "formlet/value.h"

#include <gtest/gtest.h>

#include "engine/base/number_text.h"
#include "formlet/error.h"
#include "formlet/form.h"

namespace formlet {
namespace {

TEST(NumberText, PlainDecimalText) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1250, "1250"},
        {-3, "-3"},
        {12.25, "12.25"},
        {60.5, "60.5"},
        {2415.0 / 110, "21.9545454545455"},
        {285.0 / 480, "0.59375"},
        {0.1 + 0.2, "0.3"},
        {1e-7, "0.0000001"},
        {123456789012, "123456789012"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(NumberText(value), text) << value;
}

TEST(NumberText, LeadingNumberReadsTheNumberAtTheStart) {
    const std::pair<const char*, double> cases[] = {
        {"8", 8},     {" 8 ", 8}, {"12abc", 12}, {"abc", 0},     {"", 0},      {"-4.5x", -4.5},
        {"3e2", 300}, {"1e", 1},  {".5", 0.5},   {"2.05", 2.05}, {"10.0", 10}, {"0.09x", 0.09},
    };
    // Leading spaces are skipped, and a trailing e without digits is ignored, so "1e" reads as 1.
    for (const auto& [text, value] : cases) EXPECT_EQ(LeadingNumber(text), value) << text;
}

TEST(ValueConversions, FollowTheFormsConventions) {
    EXPECT_TRUE(Value().IsEmpty());
    EXPECT_FALSE(Value("").IsEmpty()) << "the empty string is not the empty value";
    EXPECT_EQ(Value().ToText(), "");
    EXPECT_EQ(Value(true).ToText(), "True");
    EXPECT_EQ(Value(8.25 + 4).ToText(), "12.25");
    EXPECT_EQ(Value(static_cast<std::int16_t>(7)).ToInt(), 7);
    EXPECT_EQ(Value("2.5").ToInt(), 2);
    // Converting True to a number gives -1, not 1.
    EXPECT_EQ(Value(true).ToNumber(), -1);
    EXPECT_THROW(Value("abc").ToNumber(), HostError);
    Form form("F");
    EXPECT_EQ(Value(form).ToForm(), &form);
    // Text naming a form does not convert to that form; only a Value holding a form does.
    EXPECT_EQ(Value("F").ToForm(), nullptr);
    EXPECT_THROW(Value(form).ToText(), HostError);
}

}  // namespace
}  // namespace formlet
