/*
 * Checks the desktop helpers. One splits a command line into words and starts a program with them;
 * another opens an address through an xdg-open found on PATH when DISPLAY or WAYLAND_DISPLAY is
 * set; a third shows a message box through zenity, or on standard error when no desktop session is
 * present. Each test puts shell scripts of its own in a temporary directory at the front of PATH.
 * The scripts record their arguments in a file, and the test polls for that file.
 */
#include "engine/os/desktop.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/os/files.h"
#include "formlet/error.h"
#include "tests/support/scoped_environment.h"

namespace formlet {
namespace {

using testing::ScopedEnvironment;

// Writes an executable shell script that records its arguments, one a line, in `output`.
// The record is written elsewhere and then renamed, so a reader never sees half of it.
void WriteRecordingScript(const std::string& path, const std::string& output) {
    // printf '%s\n' "$@" writes each argument on its own line. Writing to the .part file first and
    // then renaming it means the output file appears only once it is complete.
    WriteWholeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + output + ".part'\nmv '" + output +
                             ".part' '" + output + "'\n");
    // owner_all gives the owner read, write and execute rights, which the script needs in order to
    // run.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Waits (up to a generous limit) for a file another process writes.
std::optional<std::string> WaitForFile(const std::string& path) {
    // Polls every 10 ms, 1000 times, so it gives up after about 10 s, while ReadWholeFile still
    // returns no content.
    for (int i = 0; i < 1000; ++i) {
        if (auto content = ReadWholeFile(path)) return content;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// The one-letter state of a process from /proc, or nullopt once it no longer exists.
std::optional<char> ProcessState(int pid) {
    const std::optional<std::string> stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return std::nullopt;
    // /proc/<pid>/stat reads "pid (name) S ...", and the name may itself contain ')', so the last
    // ')' is used. In "12 (sh) Z 1" the ')' is at offset 6 and the state letter at offset 8.
    const std::size_t close = stat->rfind(')');
    return close + 2 < stat->size() ? std::optional<char>((*stat)[close + 2]) : std::nullopt;
}

TEST(DesktopTest, SplitCommandLineHonoursBlanksAndQuotes) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    };
    // Quotes hold blanks inside a word and may begin or end in the middle of a word. A pair of
    // empty quotes makes an empty word, and an unclosed quote runs to the end of the line.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"prog", {"prog"}},
        {"  prog  a\tb  ", {"prog", "a", "b"}},
        {"prog \"two words\" three", {"prog", "two words", "three"}},
        {"\"/opt/my tools/prog\" x", {"/opt/my tools/prog", "x"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \"\" x", {"prog", "", "x"}},
        {"prog \"unterminated words", {"prog", "unterminated words"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

TEST(DesktopTest, StartProgramPassesTheWordsAsArguments) {
    TemporaryDirectory dir;
    WriteRecordingScript(dir.File("record"), dir.File("out"));
    const int pid = StartProgram(dir.File("record") + " first \"second word\" third", 1);
    EXPECT_GT(pid, 0);
    // "second word" arrives as a single argument, without its quotes.
    EXPECT_EQ(WaitForFile(dir.File("out")), "first\nsecond word\nthird\n");
}

// A program that cannot start throws, saying which and why.
TEST(DesktopTest, StartProgramFailuresThrow) {
    EXPECT_GT(StartProgram("/bin/true", 0), 0);
    // Each message names the first word of the line and the system's reason. A blank line reports
    // an empty command line, with the reason for a missing file.
    const std::pair<const char*, const char*> cases[] = {
        {"no-such-program-xyz", "start program no-such-program-xyz: No such file or directory"},
        {"/no/such/dir/prog arg", "start program /no/such/dir/prog: No such file or directory"},
        {"", "start program: empty command line: No such file or directory"},
        {"  ", "start program: empty command line: No such file or directory"},
    };
    for (const auto& [line, message] : cases) {
        try {
            StartProgram(line, 0);
            ADD_FAILURE() << "started: \"" << line << "\"";
        } catch (const SystemError& failure) {
            EXPECT_STREQ(failure.what(), message);
        }
    }
}

// /bin/true exits at once but stays a zombie until it is collected.
TEST(DesktopTest, FinishedProgramsAreCollected) {
    const int pid = StartProgram("/bin/true", 0);
    // Wait until it has finished and lingers as a zombie, then start another program.
    for (int i = 0; i < 1000 && ProcessState(pid) != 'Z'; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(ProcessState(pid), 'Z');
    StartProgram("/bin/true", 0);
    // Starting another program collects the finished child, so its /proc entry is gone.
    EXPECT_EQ(ProcessState(pid), std::nullopt);
}

TEST(DesktopTest, OpenInBrowserStartsTheDesktopOpener) {
    TemporaryDirectory dir;
    WriteRecordingScript(dir.File("xdg-open"), dir.File("out"));
    const ScopedEnvironment path("PATH", (dir.path() + ":" + getenv("PATH")).c_str());
    const ScopedEnvironment display("DISPLAY", ":99");
    // The address, with its space and quotes, must reach the opener as a single unchanged
    // argument.
    OpenInBrowser("http://localhost:8080/a b?x=\"1\"");
    EXPECT_EQ(WaitForFile(dir.File("out")), "http://localhost:8080/a b?x=\"1\"\n");
}

TEST(DesktopTest, OpenInBrowserNeedsADesktopSession) {
    TemporaryDirectory dir;
    WriteRecordingScript(dir.File("xdg-open"), dir.File("out"));
    const ScopedEnvironment path("PATH", (dir.path() + ":" + getenv("PATH")).c_str());
    // With neither variable set, no opener runs. The 200 ms wait gives a wrongly started script
    // time to write its file before the check.
    const ScopedEnvironment display("DISPLAY", nullptr);
    {
        const ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
        OpenInBrowser("http://localhost:8080/none");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
    }
    // WAYLAND_DISPLAY alone is enough to count as a desktop session.
    const ScopedEnvironment wayland("WAYLAND_DISPLAY", "wayland-0");
    OpenInBrowser("http://localhost:8080/wayland");
    EXPECT_EQ(WaitForFile(dir.File("out")), "http://localhost:8080/wayland\n");
}

// The opener talks on its output and error, and ends; none of it reaches this program's
// terminal, and it is no child of this program left to collect.
TEST(DesktopTest, TheOpenerIsSilentAndLeftNoChildOfOurs) {
    TemporaryDirectory dir;
    // The script writes to both output streams and records its own process id ($$) after doing so.
    WriteWholeFile(dir.File("xdg-open"),
                   "#!/bin/sh\necho opening \"$1\"\necho warning >&2\necho $$ > '" +
                       dir.File("pid.part") + "'\nmv '" + dir.File("pid.part") + "' '" +
                       dir.File("pid") + "'\n");
    std::filesystem::permissions(dir.File("xdg-open"), std::filesystem::perms::owner_all);
    const ScopedEnvironment path("PATH", (dir.path() + ":" + getenv("PATH")).c_str());
    const ScopedEnvironment display("DISPLAY", ":99");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    OpenInBrowser("http://localhost:8080/quiet");
    const std::optional<std::string> pid = WaitForFile(dir.File("pid"));
    ASSERT_TRUE(pid.has_value());
    const int opener = std::stoi(*pid);
    // Waits until the opener has ended, either gone from /proc or a zombie, so that all of its
    // output has been written before the captures are read.
    for (int i = 0; i < 1000 && ProcessState(opener).has_value() && ProcessState(opener) != 'Z';
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // waitpid fails with ECHILD only when the process is no child of this one.
    EXPECT_EQ(::waitpid(opener, nullptr, WNOHANG), -1) << "the opener is a child of ours";
    EXPECT_EQ(errno, ECHILD);
}

TEST(DesktopTest, OpenInBrowserUsesTheFirstOpenerThatCanRun) {
    // An "xdg-open" that may not be executed is passed over: alone on the path it means no
    // opener; with a runnable one further on, that one opens the address.
    TemporaryDirectory unusable;
    TemporaryDirectory usable;
    WriteRecordingScript(unusable.File("xdg-open"), unusable.File("out"));
    // Read and write rights only, so this xdg-open cannot be executed.
    std::filesystem::permissions(
        unusable.File("xdg-open"),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    WriteRecordingScript(usable.File("xdg-open"), usable.File("out"));
    const ScopedEnvironment display("DISPLAY", ":99");
    {
        // With PATH holding only the unusable directory, nothing opens the address and no output
        // file appears.
        const ScopedEnvironment path("PATH", unusable.path().c_str());
        OpenInBrowser("http://localhost:8080/first");
    }
    const ScopedEnvironment path(
        "PATH", (unusable.path() + ":" + usable.path() + ":" + getenv("PATH")).c_str());
    OpenInBrowser("http://localhost:8080/second");
    EXPECT_EQ(WaitForFile(usable.File("out")), "http://localhost:8080/second\n");
    EXPECT_FALSE(std::filesystem::exists(unusable.File("out")));
}

// Without a desktop session the message is written to standard error as "title: text", and the
// step callback is never called.
TEST(DesktopTest, MessageBoxWithoutDesktopGoesToStandardError) {
    const ScopedEnvironment display("DISPLAY", nullptr);
    const ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    ::testing::internal::CaptureStderr();
    int steps = 0;
    ShowMessageBox("Disk full", "Formlet", 5, [&] { ++steps; });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Formlet: Disk full\n");
    EXPECT_EQ(steps, 0);
}

TEST(DesktopTest, MessageBoxOnDesktopWaitsForTheBox) {
    TemporaryDirectory dir;
    WriteRecordingScript(dir.File("zenity"), dir.File("out"));
    const ScopedEnvironment path("PATH", (dir.path() + ":" + getenv("PATH")).c_str());
    const ScopedEnvironment display("DISPLAY", ":99");
    // --no-markup lets the tags show as plain text. The timeout of 2.5 s is passed to zenity as 3
    // whole seconds.
    ShowMessageBox("Disk <b>full</b>", "Formlet", 2.5, [] {});
    // Read at once: the call returns only after the box program has finished.
    const std::optional<std::string> arguments = ReadWholeFile(dir.File("out"));
    EXPECT_EQ(arguments,
              "--error\n--no-markup\n--title=Formlet\n--text=Disk <b>full</b>\n--timeout=3\n");
}

TEST(DesktopTest, MessageBoxUnansweredIsClosedWhileTheCallerGoesOn) {
    TemporaryDirectory dir;
    // A box nobody answers.
    WriteWholeFile(dir.File("zenity"), "#!/bin/sh\nexec sleep 60\n");
    std::filesystem::permissions(dir.File("zenity"), std::filesystem::perms::owner_all);
    const ScopedEnvironment path("PATH", (dir.path() + ":" + getenv("PATH")).c_str());
    const ScopedEnvironment display("DISPLAY", ":99");
    int steps = 0;
    // The call comes back well before the box's 60 s have passed, and the step callback runs
    // repeatedly while the box is waited on.
    ShowMessageBox("Disk full", "Formlet", 0.2, [&] {
        ++steps;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    EXPECT_GT(steps, 0);
}

}  // namespace
}  // namespace formlet
