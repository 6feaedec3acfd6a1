#include "engine/base/text_appender.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace formlet {
namespace {

// Text of `length` bytes that differ from their neighbours, so a misplaced copy shows.
std::string Pattern(std::size_t length, char first = 'a') {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(first + i % 26));
    return text;
}

// Pieces of every length the copy treats apart (under 4, 4 to 7, 8 to 16, longer), appended
// after one another from a small expected size, so the string grows many times on the way.
TEST(TextAppenderTest, PiecesOfEveryLengthArriveInOrder) {
    for (const std::size_t expected : {0u, 3u, 64u, 100000u}) {
        std::string out = "head:";
        std::string wanted = out;
        {
            TextAppender appender(out, expected);
            for (std::size_t length = 0; length <= 40; ++length) {
                const std::string piece = Pattern(length, static_cast<char>('A' + length % 20));
                appender.Append(piece);
                appender.Append('|');
                wanted += piece + "|";
            }
            EXPECT_EQ(appender.Size(), wanted.size());
            EXPECT_EQ(appender.Appended(5), std::string_view(wanted).substr(5));
        }
        EXPECT_EQ(out, wanted) << "expected " << expected;
    }
}

// Finishing cuts away the room made and never used: an expected size far above what came, or
// the room a growth step made beyond the last piece.
TEST(TextAppenderTest, FinishingLeavesExactlyWhatWasAppended) {
    struct Case {
        std::size_t expected;
        std::size_t appended;
    };
    for (const Case& c : {Case{1000, 3}, Case{0, 300}, Case{10, 11}, Case{0, 0}}) {
        std::string out = "x";
        TextAppender appender(out, c.expected);
        appender.Append(Pattern(c.appended));
        appender.Finish();
        std::string expected = "x";
        expected += Pattern(c.appended);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(out.size(), 1 + c.appended);
    }
}

// After Finish the string is the caller's again: the appender's end must not cut it back to
// the length it had when finished.
TEST(TextAppenderTest, StringChangedAfterFinishingKeepsTheChange) {
    std::string out;
    {
        TextAppender appender(out, 64);
        appender.Append("page");
        appender.Finish();
        out += " and more";
    }
    EXPECT_EQ(out, "page and more");
}

// A repeat of earlier bytes that needs more room than is left: making room moves the string,
// and the copy must read the bytes from where they are afterwards.
TEST(TextAppenderTest, RepeatingEarlierBytesSurvivesGrowth) {
    std::string out = "<";
    const std::string first = Pattern(200);
    {
        TextAppender appender(out, 0);
        appender.Append(first);
        appender.AppendEarlier(1, first.size());  // no room left: this one grows the string
        appender.AppendEarlier(11, 5);
    }
    EXPECT_EQ(out, "<" + first + first + first.substr(10, 5));
}

TEST(TextAppenderTest, DecimalsOfWholeNumbers) {
    for (const std::uint32_t value : {0u, 7u, 10u, 65535u, 4294967295u}) {
        std::string out = "n=";
        {
            TextAppender appender(out);
            appender.AppendDecimal(value);
            appender.Append(';');
        }
        EXPECT_EQ(out, "n=" + std::to_string(value) + ";");
    }
}

// Room asked for and only partly written: what Advance counts stays, the rest is cut away.
TEST(TextAppenderTest, RoomCountsOnlyWhatWasWritten) {
    std::string out = "ab";
    {
        TextAppender appender(out, 0);
        char* room = appender.Room(50);
        room[0] = 'c';
        room[1] = 'd';
        appender.Advance(2);
        appender.Append("e");
        EXPECT_EQ(appender.Appended(0), "abcde");
    }
    EXPECT_EQ(out, "abcde");
}

}  // namespace
}  // namespace formlet
