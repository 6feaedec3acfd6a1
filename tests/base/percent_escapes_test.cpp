#include "engine/base/percent_escapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace formlet {
namespace {

using namespace std::string_literals;

TEST(PercentEscapes, HexDigitsHaveTheirValueInEitherCaseAndOthersNone) {
    const std::string digits = "0123456789";
    const std::string upper = "ABCDEF";
    const std::string lower = "abcdef";
    for (int i = 0; i < 10; ++i) EXPECT_EQ(HexDigitValue(digits[i]), i) << digits[i];
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(HexDigitValue(upper[i]), 10 + i) << upper[i];
        EXPECT_EQ(HexDigitValue(lower[i]), 10 + i) << lower[i];
    }
    // Each range's neighbours, and bytes far from any digit.
    for (const char c : "/:@G`g%+ zZ\x7f\x80\xff"s) EXPECT_EQ(HexDigitValue(c), -1) << int(c);
}

TEST(PercentEscapes, DecodingReadsEachEscapeOnceAndLeavesMalformedOnesAsTheyAre) {
    struct Case {
        std::string encoded;
        std::string decoded;
    };
    const std::vector<Case> cases = {
        {"%41%42", "AB"},
        {"%4a%4A", "JJ"},  // lower- and upper-case digits
        {"%4f%4F", "OO"},
        {"100%25", "100%"},
        {"%2541%41", "%41A"},  // a decoded "%" is not read again
        {"%252525", "%2525"},
        {"a%", "a%"},  // truncated escapes at the end
        {"a%4", "a%4"},
        {"%41", "A"},    // an escape that is the whole text
        {"%zz", "%zz"},  // not hexadecimal
        {"%4 x", "%4 x"},
        {"%g1%1g", "%g1%1g"},
        {"%%41", "%A"},
        {"%4%41", "%4A"},  // a truncated escape before a whole one  // the first "%" stays, the
                           // second starts an escape
        {"a+b", "a+b"},    // "+" is left to the caller
        {"%2B", "+"},
        {"%20", " "},
        {"%00x", "\0x"s},  // every byte, NUL and bytes above 127 included
        {"%FF%80", "\xff\x80"},
        {"plain text", "plain text"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodePercentEscapes(c.encoded), c.decoded) << c.encoded;
    }
}

TEST(PercentEscapes, AnEscapeIsAPercentAndTwoUpperCaseDigits) {
    struct Case {
        char byte;
        std::string escape;
    };
    const std::vector<Case> cases = {
        {'\0', "%00"}, {'\n', "%0A"}, {' ', "%20"},    {'%', "%25"},    {'/', "%2F"},
        {'A', "%41"},  {'z', "%7A"},  {'\x7f', "%7F"}, {'\x80', "%80"}, {'\xff', "%FF"},
    };
    for (const Case& c : cases) {
        std::string out = "x";
        AppendPercentEscape(out, c.byte);
        EXPECT_EQ(out, "x" + c.escape) << int(static_cast<unsigned char>(c.byte));
        EXPECT_EQ(DecodePercentEscapes(c.escape), std::string(1, c.byte)) << c.escape;
    }
}

}  // namespace
}  // namespace formlet
