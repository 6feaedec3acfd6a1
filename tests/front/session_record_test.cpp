/*
 * Tests the session identifier check, the one-line text form of a session record, and the
 * directory of record files. Writing replaces a record by its identifier. Reading skips names that
 * are not identifiers and texts that do not parse. A failed write leaves the earlier file alone,
 * and the start-up sweep removes unusable records while leaving files with other names in place.
 */
#include "front/session_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "engine/os/files.h"
#include "formlet/error.h"
#include "tests/support/file_size_limit.h"

namespace front {
namespace {

// An identifier is twenty upper-case hexadecimal digits read as ten pairs, none of them "00";
// "1002030405060708090A" passes because its zeros fall across pairs (10 02 03 … 0A).
TEST(SessionId, OnlyTheShapeGenSessionIdMakesIsASessionId) {
    struct Case {
        const char* text;
        bool isSessionId;
    };
    // The path-like case is also twenty characters long, so its characters must refuse it, not its
    // length.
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
    // Streaming the text names the failing case in the report.
    for (const Case& c : cases) EXPECT_EQ(IsSessionId(c.text), c.isSessionId) << c.text;
}

TEST(SessionRecordText, ReadsBackWhatItWritesAndRefusesAnythingElse) {
    // Fields in order: identifier, process id, start time, whether the session is assigned, and
    // its user id.
    const SessionRecord record{"0123456789ABCDEF0123", 4242, 987654321, true, 1879048200};
    // The identifier is not in the text, since it is the record's file name; the line holds pid,
    // start time, "assigned" or "pooled", the user, and a final newline.
    EXPECT_EQ(RecordText(record), "4242 987654321 assigned 1879048200\n");
    const auto read = ParseRecord(record.sid, RecordText(record));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->pid, 4242);
    EXPECT_EQ(read->startTime, 987654321u);
    EXPECT_TRUE(read->assigned);
    EXPECT_EQ(read->user, 1879048200u);
    // A record of a front that ran sessions as its own user names none.
    const auto old = ParseRecord(record.sid, "17 5 pooled\n");
    // Without a fourth field the record still parses, with no user.
    ASSERT_TRUE(old.has_value());
    EXPECT_FALSE(old->assigned);
    EXPECT_EQ(old->user, std::nullopt);

    // Refused: a missing newline, a state word other than the two, a pid that is zero, negative,
    // non-numeric or too large, a missing or extra field, and a user below zero or above
    // 4294967295, which 4294967296 passes by one.
    for (const char* bad :
         {"", "17 5 pooled", "17 5 waiting\n", "0 5 pooled\n", "-3 5 pooled\n", "17 pooled\n",
          "17 5 pooled extra\n", "x 5 pooled\n", "17 5x pooled\n", "99999999999 5 pooled\n",
          "17 5 pooled -1\n", "17 5 pooled 4294967296\n", "17 5 pooled 12 13\n"}) {
        EXPECT_FALSE(ParseRecord(record.sid, bad).has_value()) << bad;
    }
    // The identifier is checked too, even when the text itself is good.
    EXPECT_FALSE(ParseRecord("not-a-session", "17 5 pooled\n").has_value());
}

// Two writes under one identifier leave a single file holding the later record.
TEST(SessionRecordFiles, WrittenRecordsAreReadAndOthersInTheDirectoryIgnored) {
    formlet::TemporaryDirectory directory;
    WriteRecord(directory.path(), {"0123456789ABCDEF0123", 17, 5, false, 70000},
                RecordLasting::kPastFrontStop);
    WriteRecord(directory.path(), {"0123456789ABCDEF0123", 17, 5, true, 70000},
                RecordLasting::kPastMachineCrash);  // replaced
    WriteRecord(directory.path(), {"FFFFFFFFFFFFFFFFFFFF", 18, 6, false, 70001},
                RecordLasting::kPastFrontStop);
    // README is not an identifier and the other file's text does not parse, so reading skips both.
    formlet::WriteWholeFile(directory.File("README"), "17 5 pooled\n");
    formlet::WriteWholeFile(directory.File("1111111111111111111A"), "garbage\n");

    std::vector<SessionRecord> records = ReadRecords(directory.path());
    // Directory order is not fixed, so records are sorted by identifier before they are indexed.
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.sid < b.sid; });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].sid, "0123456789ABCDEF0123");
    EXPECT_TRUE(records[0].assigned);
    EXPECT_EQ(records[0].user, 70000u);
    EXPECT_EQ(records[1].pid, 18);

    DeleteRecord(directory.path(), "0123456789ABCDEF0123");
    DeleteRecord(directory.path(), "../README");  // no identifier: nothing is deleted
    EXPECT_EQ(ReadRecords(directory.path()).size(), 1u);
    // README, which the refused name pointed at, is still there.
    EXPECT_TRUE(formlet::IsRegularFile(directory.File("README")));
}

// A record that cannot be written leaves nothing behind, and the record before it stands,
// whether it was to be synced or not.
TEST(SessionRecordFiles, AFailedWriteLeavesTheRecordBeforeItAndNoTemporaryFile) {
    // Both lastings are tried, so both the synced and the unsynced write must clean up after a
    // failure.
    for (const RecordLasting lasting :
         {RecordLasting::kPastFrontStop, RecordLasting::kPastMachineCrash}) {
        // Tags each failure with the lasting being tried.
        SCOPED_TRACE(static_cast<int>(lasting));
        formlet::TemporaryDirectory directory;
        // The earlier record is pooled; the failing write would have made it assigned.
        WriteRecord(directory.path(), {"0123456789ABCDEF0123", 17, 5, false, 70000},
                    RecordLasting::kPastFrontStop);
        {
            // A record's text runs past four bytes, so the write cannot finish and must throw
            // SystemError; the limit ends at the closing brace, before the directory is inspected.
            const formlet::testing::FileSizeLimit full(4);  // as on a full disk
            EXPECT_THROW(WriteRecord(directory.path(), {"0123456789ABCDEF0123", 17, 5, true, 70000},
                                     lasting),
                         formlet::SystemError);
        }

        std::vector<std::string> names;
        for (const auto& entry : formlet::ListDirectory(directory.path()))
            names.push_back(entry.name);
        // Only the record's own name is left, so no partly written or temporary file remains.
        EXPECT_EQ(names, std::vector<std::string>{"0123456789ABCDEF0123"});
        const std::vector<SessionRecord> records = ReadRecords(directory.path());
        ASSERT_EQ(records.size(), 1u);
        // The record still reads as pooled, as it was written before the failed write.
        EXPECT_FALSE(records[0].assigned);
    }
}

// Only records the front's own user wrote count: others are removed at start, as are temporary
// files and text that does not parse; files named otherwise stay.
TEST(SessionRecordFiles, UnusableRecordsAreRemovedAndOthersLeftAlone) {
    formlet::TemporaryDirectory directory;
    WriteRecord(directory.path(), {"0123456789ABCDEF0123", 17, 5, true, 70000},
                RecordLasting::kPastMachineCrash);
    // A ".part" name counts as a temporary file and is removed even though its text parses.
    formlet::WriteWholeFile(directory.File("FFFFFFFFFFFFFFFFFFFF.part"), "17 5 pooled 1\n");
    formlet::WriteWholeFile(directory.File("1111111111111111111A"), "garbage\n");
    // This text parses, but the file gets a second link below.
    formlet::WriteWholeFile(directory.File("2222222222222222222A"), "17 5 pooled 70001\n");
    ASSERT_EQ(
        ::link(directory.File("2222222222222222222A").c_str(), directory.File("README").c_str()),
        0);  // two links: not a file only the front wrote
    std::vector<std::string> expected{"1111111111111111111A", "2222222222222222222A",
                                      "FFFFFFFFFFFFFFFFFFFF.part"};
    // Changing a file's owner needs root, so the case of a record owned by another user runs only
    // then.
    if (::geteuid() == 0) {
        formlet::WriteWholeFile(directory.File("3333333333333333333A"), "17 5 pooled 70002\n");
        ASSERT_EQ(::chown(directory.File("3333333333333333333A").c_str(), 70002, 70002), 0);
        expected.push_back("3333333333333333333A");
    }
    // Removal order is not fixed, so both lists are sorted.
    std::sort(expected.begin(), expected.end());

    std::vector<std::string> removed = RemoveUnusableRecords(directory.path());
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, expected);
    std::vector<std::string> left;
    for (const auto& entry : formlet::ListDirectory(directory.path())) left.push_back(entry.name);
    std::sort(left.begin(), left.end());
    // README survives, though it shared its data with a removed record, because its name is not an
    // identifier.
    EXPECT_EQ(left, (std::vector<std::string>{"0123456789ABCDEF0123", "README"}));
    // Only the properly written record is still read.
    ASSERT_EQ(ReadRecords(directory.path()).size(), 1u);
}

}  // namespace
}  // namespace front
