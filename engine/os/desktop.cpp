#include "engine/os/desktop.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "engine/os/files.h"
#include "engine/os/system_call.h"
#include "formlet/error.h"

namespace formlet {
namespace {

// Processes started by SpawnDetached that have not been seen to finish yet. Programs are
// started from the engine's own thread only (ShellExecB of the Formlet control), and nothing
// else reaps them: no signal handler, no thread. So the list has one user and needs no lock.
std::vector<pid_t> runningChildren;

// Collects the children of ours that have finished, without waiting for the others. Only
// our own process ids are waited for, so children other code started are left to it.
void ReapFinishedChildren() {
    std::erase_if(runningChildren, [](pid_t pid) {
        const pid_t result = RetryOnInterrupt([&] { return ::waitpid(pid, nullptr, WNOHANG); });
        // 0: still running. -1 (ECHILD): already collected elsewhere; forget it as well.
        return result != 0;
    });
}

// What a started program's standard input, output and error are.
enum class Streams { kInherited, kNowhere };

// Standard input, output and error on /dev/null, for a program started with Streams::kNowhere.
class SilencedStreams {
  public:
    SilencedStreams() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
    }
    ~SilencedStreams() { ::posix_spawn_file_actions_destroy(&actions_); }
    SilencedStreams(const SilencedStreams&) = delete;
    SilencedStreams& operator=(const SilencedStreams&) = delete;
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

pid_t Spawn(const std::vector<std::string>& words, Streams streams = Streams::kInherited) {
    if (words.empty()) throw SystemError("start program: empty command line", ENOENT);
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::optional<SilencedStreams> silenced;
    if (streams == Streams::kNowhere) silenced.emplace();
    pid_t pid = 0;
    // posix_spawnp reports failure through its result, not errno; this includes a program
    // that cannot be found or executed.
    const int error = ::posix_spawnp(&pid, argv[0], silenced ? silenced->actions() : nullptr,
                                     nullptr, argv.data(), environ);
    if (error != 0) throw SystemError("start program " + words[0], error);
    return pid;
}

pid_t SpawnDetached(const std::vector<std::string>& words) {
    ReapFinishedChildren();
    const pid_t pid = Spawn(words);
    runningChildren.push_back(pid);
    return pid;
}

// The full path of an executable found on PATH.
std::optional<std::string> FindOnPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::string_view rest = path;
    while (true) {
        const std::size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        if (dir.empty()) dir = ".";
        std::string candidate = std::string(dir) + "/" + std::string(program);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

bool HasEnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;  // "" is an empty word of its own
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

int StartProgram(const std::string& commandLine, int /*windowMode*/) {
    return SpawnDetached(SplitCommandLine(commandLine));
}

bool DisplayPresent() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

void OpenInBrowser(const std::string& url) {
    // Without a desktop session there is no browser to show the page in.
    if (!HasEnvironmentValue("DISPLAY") && !HasEnvironmentValue("WAYLAND_DISPLAY")) return;
    const std::optional<std::string> opener = FindOnPath("xdg-open");
    if (!opener) return;
    try {
        // A shell starts the opener in the background and ends at once; it is waited for
        // here, and the opener, left without a parent, is collected by the system, so no
        // child of this program lingers. Neither prints to this program's terminal.
        const pid_t shell =
            Spawn({"/bin/sh", "-c", "\"$0\" \"$1\" &", *opener, url}, Streams::kNowhere);
        CheckedSystemCall("waitpid", [&] { return ::waitpid(shell, nullptr, 0); });
    } catch (const SystemError&) {
        // Opening a browser is a convenience for the person at the desktop; the program goes
        // on without it.
    }
}

namespace {

// Waits for the child to end, calling `waitStep` between looks; one still running after
// `seconds` is ended.
void WaitForChild(pid_t pid, double seconds, const std::function<void()>& waitStep) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds));
    int status = 0;
    while (CheckedSystemCall("waitpid", [&] { return ::waitpid(pid, &status, WNOHANG); }) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(pid, SIGTERM);
            CheckedSystemCall("waitpid", [&] { return ::waitpid(pid, &status, 0); });
            return;
        }
        waitStep();
    }
}

}  // namespace

void ShowMessageBox(const std::string& text, const std::string& title, double seconds,
                    const std::function<void()>& waitStep) {
    const bool desktop = HasEnvironmentValue("DISPLAY") || HasEnvironmentValue("WAYLAND_DISPLAY");
    const std::optional<std::string> zenity =
        desktop ? FindOnPath("zenity") : std::optional<std::string>();
    if (zenity && seconds > 0) {
        try {
            const pid_t pid =
                Spawn({*zenity, "--error", "--no-markup", "--title=" + title, "--text=" + text,
                       "--timeout=" + std::to_string(std::lround(std::ceil(seconds)))});
            WaitForChild(pid, seconds, waitStep);
            return;
        } catch (const SystemError&) {
            // The box could not be shown; fall back to standard error below.
        }
    }
    WriteToStandardError(title + ": " + text + "\n");
}

}  // namespace formlet
