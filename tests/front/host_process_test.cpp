#include "front/host_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/os/files.h"
#include "front/unix_socket.h"

namespace front {
namespace {

// Waits until the process behind `process` has ended.
bool Ends(const formlet::FileDescriptor& process, int timeoutMs = 5000) {
    pollfd ready{process.get(), POLLIN, 0};
    return ::poll(&ready, 1, timeoutMs) == 1;
}

TEST(HostProcess, GetsTheSocketAsDescriptorThreeWithTheVariablesNamingItself) {
    formlet::TemporaryDirectory directory;
    const formlet::FileDescriptor listener = ListenOnUnixSocket(directory.File("s.sock"), 0660, 4);
    ::setenv("LISTEN_FDNAMES", "front", 1);  // the front's own hand-over is not passed on
    // The host reports what it finds; it runs in the directory it was given.
    const std::string script =
        "echo pid=$$ fds=$LISTEN_FDS pidvar=$LISTEN_PID names=$LISTEN_FDNAMES "
        "extra=$EXTRA umask=$(umask) sid=$(cut -d' ' -f6 /proc/$$/stat) "
        "socket=$(test -S /proc/self/fd/3 -o \"$(readlink /proc/self/fd/3)\" != \"\" && echo yes) "
        "args=\"$0 $1\" > report.part && mv report.part report";
    const pid_t pid = StartHost(
        {"/bin/sh", {"-c", script, "first"}, directory.path(), {"EXTRA=given"}, {}}, listener);
    ::unsetenv("LISTEN_FDNAMES");
    const formlet::FileDescriptor process = WatchProcess(pid);
    ASSERT_TRUE(process.valid());
    ASSERT_TRUE(Ends(process));
    EXPECT_EQ(CollectEnding(pid), "exited 0");

    const std::string report = formlet::ReadWholeFile(directory.File("report")).value_or("");
    const std::string self = std::to_string(pid);
    EXPECT_NE(report.find("pid=" + self + " fds=1 pidvar=" + self + " names= "), std::string::npos)
        << report;
    EXPECT_NE(report.find("extra=given umask=0077 sid=" + self + " socket=yes"), std::string::npos)
        << report;
    EXPECT_NE(report.find("args=first "), std::string::npos) << report;
}

TEST(HostProcess, EndingsAreToldAndOnlyTheWatchedProcessIsKilled) {
    formlet::TemporaryDirectory directory;
    const formlet::FileDescriptor listener = ListenOnUnixSocket(directory.File("s.sock"), 0660, 4);

    const pid_t sleeper = StartHost({"/bin/sleep", {"30"}, directory.path(), {}, {}}, listener);
    const formlet::FileDescriptor process = WatchProcess(sleeper);
    const auto startTime = ProcessStartTime(sleeper);
    ASSERT_TRUE(startTime.has_value());
    EXPECT_EQ(ProcessStartTime(sleeper), startTime);  // names the same process each time
    KillProcess(process);
    ASSERT_TRUE(Ends(process));
    EXPECT_EQ(CollectEnding(sleeper), "killed by signal 9");
    EXPECT_FALSE(ProcessStartTime(sleeper).has_value());
    KillProcess(process);  // gone already: no failure

    const pid_t missing =
        StartHost({directory.File("no-such-program"), {}, directory.path(), {}, {}}, listener);
    const formlet::FileDescriptor missingProcess = WatchProcess(missing);
    ASSERT_TRUE(Ends(missingProcess));
    EXPECT_EQ(CollectEnding(missing), "exited 127");

    EXPECT_EQ(CollectEnding(1), "ended");  // not a child of ours

    // A child that could not be watched is ended and collected at once.
    const pid_t unwatched = StartHost({"/bin/sleep", {"30"}, directory.path(), {}, {}}, listener);
    EndChild(unwatched);
    EXPECT_FALSE(ProcessStartTime(unwatched).has_value());
}

// One descriptor tells of every child that ends, however many there are. An ended child is found
// until CollectEnding tells how it ended; a running one is not found; a child starts with no
// signal held back, although the front holds SIGCHLD back.
TEST(HostProcess, OneDescriptorTellsOfEveryEndedChild) {
    const formlet::FileDescriptor children = WatchChildren();
    formlet::TemporaryDirectory directory;
    const formlet::FileDescriptor listener = ListenOnUnixSocket(directory.File("s.sock"), 0660, 4);
    const pid_t sleeper = StartHost({"/bin/sleep", {"30"}, directory.path(), {}, {}}, listener);
    const pid_t quick =
        StartHost({"/bin/sh", {"-c", "exit 3"}, directory.path(), {}, {}}, listener);

    ASSERT_TRUE(Ends(children));
    DrainChildSignals(children);
    EXPECT_EQ(EndedChild(), quick);
    EXPECT_EQ(EndedChild(), quick) << "found until collected";
    EXPECT_EQ(CollectEnding(quick), "exited 3");
    EXPECT_EQ(EndedChild(), std::nullopt) << "the sleeper runs";
    EXPECT_FALSE(Ends(children, 0)) << "drained";

    const std::string status = "/proc/" + std::to_string(sleeper) + "/status";
    std::string blocked;
    for (int tries = 0; tries < 200; ++tries) {
        const std::string text = formlet::ReadWholeFile(status).value_or("");
        if (text.find("Name:\tsleep\n") != std::string::npos) {
            blocked = text.substr(text.find("SigBlk:"), 24);
            break;
        }
        ::usleep(10000);
    }
    EXPECT_EQ(blocked, "SigBlk:\t0000000000000000");

    KillChild(sleeper);
    ASSERT_TRUE(Ends(children));
    EXPECT_EQ(EndedChild(), sleeper);
    EXPECT_EQ(CollectEnding(sleeper), "killed by signal 9");
    EXPECT_EQ(EndedChild(), std::nullopt) << "no child is left";
}

// A host given a user of its own runs as that user and group alone, with no capability and no
// way to gain one, and is told apart from other processes by its user and program.
TEST(HostProcess, RunsAsItsOwnUserWithNothingMore) {
    if (::geteuid() != 0) GTEST_SKIP() << "starting a process as another user takes the superuser";
    formlet::TemporaryDirectory directory;
    ASSERT_EQ(::chmod(directory.path().c_str(), 0777), 0);
    const formlet::FileDescriptor listener = ListenOnUnixSocket(directory.File("s.sock"), 0660, 4);
    const SessionUser user{1879048990, 1879048990};
    const std::string script =
        "grep -E '^(Uid|Gid|Groups|CapInh|CapPrm|CapEff|CapAmb|NoNewPrivs):' /proc/$$/status "
        "> report.part && mv report.part report; exec sleep 30";
    const pid_t pid = StartHost({"/bin/sh", {"-c", script}, directory.path(), {}, user}, listener);
    const formlet::FileDescriptor process = WatchProcess(pid);
    ASSERT_TRUE(process.valid());
    for (int i = 0; i < 500 && !formlet::IsRegularFile(directory.File("report")); ++i) {
        ::usleep(10000);
    }
    const std::string report = formlet::ReadWholeFile(directory.File("report")).value_or("");
    for (const char* line :
         {"Uid:\t1879048990\t1879048990\t1879048990\t1879048990\n",
          "Gid:\t1879048990\t1879048990\t1879048990\t1879048990\n", "CapInh:\t0000000000000000\n",
          "CapPrm:\t0000000000000000\n", "CapEff:\t0000000000000000\n",
          "CapAmb:\t0000000000000000\n", "NoNewPrivs:\t1\n"}) {
        EXPECT_NE(report.find(line), std::string::npos) << line << " in\n" << report;
    }
    const std::size_t groups = report.find("Groups:");
    ASSERT_NE(groups, std::string::npos);
    EXPECT_EQ(report.substr(groups, report.find('\n', groups) - groups).find_first_of("0123456789"),
              std::string::npos)
        << "no supplementary group in\n"
        << report;
    for (int i = 0;
         i < 500 && !ProcessRuns(pid, "/usr/bin/sleep") && !ProcessRuns(pid, "/bin/sleep"); ++i) {
        ::usleep(10000);  // until the shell has become sleep
    }
    EXPECT_EQ(ProcessUser(pid), user.uid);
    EXPECT_TRUE(ProcessRuns(pid, formlet::CanonicalPath("/bin/sleep").value_or("")));
    EXPECT_FALSE(ProcessRuns(pid, "/bin/sh"));
    EXPECT_EQ(ProcessUser(::getpid()), 0u);
    EXPECT_TRUE(CanRunAsOtherUsers());

    // Every process of that user goes, the host and one it left behind; others stay.
    const pid_t other = StartHost({"/bin/sleep", {"30"}, directory.path(), {}, {}}, listener);
    const formlet::FileDescriptor otherProcess = WatchProcess(other);
    KillEveryProcessOf(user.uid);
    ASSERT_TRUE(Ends(process));
    EXPECT_EQ(CollectEnding(pid), "killed by signal 9");
    EXPECT_FALSE(Ends(otherProcess, 100));
    EndChild(other);
}

TEST(HostProcess, EveryUserMayRunOnlyAProgramAllMayReach) {
    formlet::TemporaryDirectory directory;
    ASSERT_EQ(::chmod(directory.path().c_str(), 0755), 0);
    const std::string inner = directory.File("inner");
    ASSERT_EQ(::mkdir(inner.c_str(), 0755), 0);
    formlet::WriteWholeFile(inner + "/host", "#!/bin/sh\n", 0755);
    EXPECT_TRUE(EveryUserMayRun(inner + "/host"));
    EXPECT_TRUE(EveryUserMayRun("/bin/sh") || EveryUserMayRun("/usr/bin/sh"));
    ASSERT_EQ(::chmod((inner + "/host").c_str(), 0750), 0);
    EXPECT_FALSE(EveryUserMayRun(inner + "/host"));  // not for others
    ASSERT_EQ(::chmod((inner + "/host").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(inner.c_str(), 0750), 0);
    EXPECT_FALSE(EveryUserMayRun(inner + "/host"));  // a directory others cannot pass
    EXPECT_FALSE(EveryUserMayRun(inner));            // a directory is no program
    EXPECT_FALSE(EveryUserMayRun("relative/host"));
    EXPECT_FALSE(EveryUserMayRun(inner + "/missing"));
}

}  // namespace
}  // namespace front
