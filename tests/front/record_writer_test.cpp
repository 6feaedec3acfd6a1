#include "front/record_writer.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "engine/os/files.h"
#include "tests/support/file_size_limit.h"

namespace front {
namespace {

struct Reported {
    std::string sid;
    std::optional<std::string> failure;
    std::thread::id thread;
};

// Turns the loop until `count` records have been reported, or 10 s have passed.
void TurnUntilReported(formlet::EventLoop& loop, const std::vector<Reported>& reported,
                       std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reported.size() < count && std::chrono::steady_clock::now() < deadline) {
        loop.Turn(std::chrono::milliseconds(100));
    }
}

SessionRecord Given(const std::string& sid, pid_t pid) { return {sid, pid, 5, true, 70000}; }

TEST(RecordWriter, WritesSyncedRecordsInOrderAndReportsEachOnTheLoopsThread) {
    formlet::TemporaryDirectory directory;
    formlet::EventLoop loop;
    std::vector<Reported> reported;
    RecordWriter writer(loop, directory.path(),
                        [&](const std::string& sid, const std::optional<std::string>& failure) {
                            reported.push_back({sid, failure, std::this_thread::get_id()});
                        });
    // The same session twice: the later record is the one that stands.
    writer.Write(Given("0123456789ABCDEF0123", 17));
    writer.Write(Given("FFFFFFFFFFFFFFFFFFFF", 18));
    writer.Write(Given("0123456789ABCDEF0123", 19));
    TurnUntilReported(loop, reported, 3);

    ASSERT_EQ(reported.size(), 3u);
    const char* const order[] = {"0123456789ABCDEF0123", "FFFFFFFFFFFFFFFFFFFF",
                                 "0123456789ABCDEF0123"};
    for (std::size_t i = 0; i < reported.size(); ++i) {
        EXPECT_EQ(reported[i].sid, order[i]);
        EXPECT_EQ(reported[i].failure, std::nullopt);
        EXPECT_EQ(reported[i].thread, std::this_thread::get_id());
    }
    EXPECT_EQ(formlet::ReadWholeFile(directory.File("0123456789ABCDEF0123")),
              "19 5 assigned 70000\n");
    EXPECT_EQ(formlet::ReadWholeFile(directory.File("FFFFFFFFFFFFFFFFFFFF")),
              "18 5 assigned 70000\n");
    EXPECT_EQ(formlet::ListDirectory(directory.path()).size(), 2u);  // no temporary file left
}

// A write that fails (the file size limit stands in for a full disk) is reported with its
// reason; the record before it stands and no temporary file is left.
TEST(RecordWriter, AFailedWriteIsReportedAndTheRecordBeforeItStands) {
    formlet::TemporaryDirectory directory;
    WriteRecord(directory.path(), {"0123456789ABCDEF0123", 17, 5, false, 70000},
                RecordLasting::kPastFrontStop);
    formlet::EventLoop loop;
    std::vector<Reported> reported;
    RecordWriter writer(loop, directory.path(),
                        [&](const std::string& sid, const std::optional<std::string>& failure) {
                            reported.push_back({sid, failure, std::this_thread::get_id()});
                        });
    {
        const formlet::testing::FileSizeLimit full(4);  // as on a full disk
        writer.Write(Given("0123456789ABCDEF0123", 17));
        TurnUntilReported(loop, reported, 1);
    }

    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].sid, "0123456789ABCDEF0123");
    ASSERT_TRUE(reported[0].failure.has_value());
    EXPECT_NE(reported[0].failure->find("write " + directory.File("0123456789ABCDEF0123.part")),
              std::string::npos)
        << *reported[0].failure;
    EXPECT_EQ(formlet::ReadWholeFile(directory.File("0123456789ABCDEF0123")),
              "17 5 pooled 70000\n");
    EXPECT_EQ(formlet::ListDirectory(directory.path()).size(), 1u);
}

// The writer's thread takes no signal: the front hears of its children through a signal
// descriptor, which only sees signals that every thread blocks.
TEST(RecordWriter, ItsThreadBlocksEverySignal) {
    formlet::TemporaryDirectory directory;
    formlet::EventLoop loop;
    RecordWriter writer(loop, directory.path(),
                        [](const std::string&, const std::optional<std::string>&) {});
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    int others = 0;
    for (const auto& task : formlet::ListDirectory("/proc/self/task")) {
        if (task.name == std::to_string(self)) continue;
        const std::optional<std::string> status =
            formlet::ReadWholeFile("/proc/self/task/" + task.name + "/status");
        if (!status) continue;  // ended meanwhile
        const std::size_t at = status->find("SigBlk:\t");
        ASSERT_NE(at, std::string::npos);
        const unsigned long long blocked = std::strtoull(status->c_str() + at + 8, nullptr, 16);
        for (const int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGALRM}) {
            EXPECT_NE(blocked & (1ULL << (signal - 1)), 0u) << task.name << " signal " << signal;
        }
        ++others;
    }
    EXPECT_GE(others, 1);
}

}  // namespace
}  // namespace front
