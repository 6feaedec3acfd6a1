#include "front/host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/os/files.h"

extern char** environ;

namespace front {

using formlet::CheckedSystemCall;
using formlet::FileDescriptor;
using formlet::RetryOnInterrupt;

namespace {

constexpr int kHandedDescriptor = 3;

bool IsHandOverVariable(std::string_view entry) {
    return entry.starts_with("LISTEN_PID=") || entry.starts_with("LISTEN_FDS=") ||
           entry.starts_with("LISTEN_FDNAMES=");
}

// The host's environment: the front's own without any hand-over variables of its own start,
// then the extra entries, then LISTEN_FDS and a LISTEN_PID whose digits the child fills in.
std::vector<std::string> HostEnvironment(const HostStart& start) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!IsHandOverVariable(*entry)) entries.emplace_back(*entry);
    }
    entries.insert(entries.end(), start.extraEnvironment.begin(), start.extraEnvironment.end());
    entries.emplace_back("LISTEN_FDS=1");
    entries.emplace_back("LISTEN_PID=" + std::string(20, '\0'));
    return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Writes the decimal digits of `value` into `out` (room for 20) and ends them; only what may run
// in a freshly forked child.
void WriteDigits(long value, char* out) {
    char reversed[24];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
    out[count] = '\0';
}

// The child's side, between fork and exec: only calls that are safe there. Any failure ends the
// child with 127, which the front sees as the session ending at once.
[[noreturn]] void BecomeHost(const HostStart& start, int listener, char* pidDigits,
                             char* const* argv, char* const* envp, const std::string& failure) {
    ::setsid();
    ::umask(077);
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull < 0 || ::dup2(devNull, 0) < 0 || ::dup2(devNull, 1) < 0) ::_exit(127);
    if (listener == kHandedDescriptor) {
        ::fcntl(listener, F_SETFD, 0);  // keep it open across exec
    } else if (::dup2(listener, kHandedDescriptor) < 0) {
        ::_exit(127);
    }
    if (::chdir(start.workingDirectory.c_str()) != 0) ::_exit(127);
    WriteDigits(static_cast<long>(::getpid()), pidDigits);
    // Signals the front ignores must reach the host as usual.
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(start.program.c_str(), argv, envp);
    // Standard error is the front's: the reason reaches its log. Nothing more can be done.
    [[maybe_unused]] const ssize_t written = ::write(2, failure.data(), failure.size());
    ::_exit(127);
}

}  // namespace

pid_t StartHost(const HostStart& start, const FileDescriptor& listener) {
    std::vector<std::string> words{start.program};
    words.insert(words.end(), start.arguments.begin(), start.arguments.end());
    std::vector<std::string> environment = HostEnvironment(start);
    std::vector<char*> argv = Pointers(words);
    std::vector<char*> envp = Pointers(environment);
    char* pidDigits = environment.back().data() + std::strlen("LISTEN_PID=");

    const std::string failure = "formlet-front: cannot start " + start.program + "\n";

    const pid_t pid = CheckedSystemCall("fork", [] { return ::fork(); });
    if (pid == 0) BecomeHost(start, listener.get(), pidDigits, argv.data(), envp.data(), failure);
    return pid;
}

FileDescriptor WatchProcess(pid_t pid) {
    return FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

std::optional<unsigned long long> ProcessStartTime(pid_t pid) {
    const std::optional<std::string> stat =
        formlet::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return std::nullopt;
    // The command name (field 2) is in parentheses and may hold blanks: fields are counted from
    // the last ")".
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::size_t position = close + 2;  // field 3
    for (int field = 3; field < 22; ++field) {
        position = stat->find(' ', position);
        if (position == std::string::npos) return std::nullopt;
        ++position;
    }
    return std::strtoull(stat->c_str() + position, nullptr, 10);
}

std::string CollectEnding(pid_t pid) {
    int status = 0;
    const pid_t collected = RetryOnInterrupt([&] { return ::waitpid(pid, &status, WNOHANG); });
    if (collected != pid) return "ended";
    if (WIFEXITED(status)) return "exited " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "ended";
}

void EndChild(pid_t pid) {
    // The child may have ended already; it is collected either way.
    ::kill(pid, SIGKILL);
    RetryOnInterrupt([&] { return ::waitpid(pid, nullptr, 0); });
}

void KillProcess(const FileDescriptor& process) {
    // A process that has ended already cannot be killed; that is what was wanted.
    ::syscall(SYS_pidfd_send_signal, process.get(), SIGKILL, nullptr, 0);
}

}  // namespace front
