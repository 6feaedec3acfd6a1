#include "front/session_record.h"

#include <gtest/gtest.h>

#include "engine/os/files.h"

namespace front {
namespace {

TEST(SessionId, OnlyTheShapeGenSessionIdMakesIsASessionId) {
    struct Case {
        const char* text;
        bool isSessionId;
    };
    const Case cases[] = {
        {"0123456789ABCDEF0123", true},
        {"FFFFFFFFFFFFFFFFFFFF", true},
        {"0123456789abcdef0123", false},   // lower case
        {"0123456789ABCDEF012", false},    // 19
        {"0123456789ABCDEF01234", false},  // 21
        {"00123456789ABCDEF012", false},   // a pair "00"
        {"0123456789ABCDEF0100", false},   // the last pair "00"
        {"1002030405060708090A", true},    // "00" across two pairs is allowed
        {"0123456789ABCDEF012G", false},
        {"../../../../../etc/x", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSessionId(c.text), c.isSessionId) << c.text;
}

TEST(SessionRecordText, ReadsBackWhatItWritesAndRefusesAnythingElse) {
    const SessionRecord record{"0123456789ABCDEF0123", 4242, 987654321, true};
    const auto read = ParseRecord(record.sid, RecordText(record));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->pid, 4242);
    EXPECT_EQ(read->startTime, 987654321u);
    EXPECT_TRUE(read->assigned);
    EXPECT_FALSE(ParseRecord(record.sid, "17 5 pooled\n")->assigned);

    for (const char* bad :
         {"", "17 5 pooled", "17 5 waiting\n", "0 5 pooled\n", "-3 5 pooled\n", "17 pooled\n",
          "17 5 pooled extra\n", "x 5 pooled\n", "17 5x pooled\n", "99999999999 5 pooled\n"}) {
        EXPECT_FALSE(ParseRecord(record.sid, bad).has_value()) << bad;
    }
    EXPECT_FALSE(ParseRecord("not-a-session", "17 5 pooled\n").has_value());
}

TEST(SessionRecordFiles, WrittenRecordsAreReadAndOthersInTheDirectoryIgnored) {
    formlet::TemporaryDirectory directory;
    WriteRecord(directory.path(), {"0123456789ABCDEF0123", 17, 5, false});
    WriteRecord(directory.path(), {"0123456789ABCDEF0123", 17, 5, true});  // replaced
    WriteRecord(directory.path(), {"FFFFFFFFFFFFFFFFFFFF", 18, 6, false});
    formlet::WriteWholeFile(directory.File("README"), "17 5 pooled\n");
    formlet::WriteWholeFile(directory.File("1111111111111111111A"), "garbage\n");

    std::vector<SessionRecord> records = ReadRecords(directory.path());
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.sid < b.sid; });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].sid, "0123456789ABCDEF0123");
    EXPECT_TRUE(records[0].assigned);
    EXPECT_EQ(records[1].pid, 18);

    DeleteRecord(directory.path(), "0123456789ABCDEF0123");
    DeleteRecord(directory.path(), "../README");  // no identifier: nothing is deleted
    EXPECT_EQ(ReadRecords(directory.path()).size(), 1u);
    EXPECT_TRUE(formlet::IsRegularFile(directory.File("README")));
}

}  // namespace
}  // namespace front
