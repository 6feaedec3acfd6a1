#include "front/host_process.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
// in the child before exec.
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

// Leaves this process with no capabilities at all, none to be regained through exec, and no
// way to gain privileges through a set-user-id program; true when it is so afterwards. Only
// system calls, so that it may run in the child before exec.
bool DropAllCapabilities() {
    // Ambient capabilities would otherwise pass through exec; a kernel without them fails this
    // harmlessly.
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] = {};
    if (::syscall(SYS_capset, &header, none) != 0) return false;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    __user_cap_data_struct left[2] = {};
    if (::syscall(SYS_capget, &header, left) != 0) return false;
    for (const __user_cap_data_struct& word : left) {
        if (word.effective != 0 || word.permitted != 0 || word.inheritable != 0) return false;
    }
    return true;
}

// Becomes `user` with its own group alone and no capabilities; true when it is so.
// The system calls themselves, not the C library's wrappers: in a child that shares the front's
// memory the wrappers would try to change every thread of the front as well.
bool BecomeUser(const SessionUser& user) {
    if (::syscall(SYS_setgroups, 0, nullptr) != 0 ||
        ::syscall(SYS_setresgid, user.gid, user.gid, user.gid) != 0 ||
        ::syscall(SYS_setresuid, user.uid, user.uid, user.uid) != 0) {
        return false;
    }
    return DropAllCapabilities() && ::getuid() == user.uid && ::geteuid() == user.uid;
}

// Runs `child` in a new process that shares this one's memory until it calls exec or ends,
// while the calling thread waits; returns its process id. Unlike fork, nothing of the front's
// memory is copied: a fork walks every mapping of the front, and each mapping of a library that
// thousands of sessions share can wait for the kernel's own walks over those sessions, which
// made a new session cost tens of milliseconds of the front's loop. The child must use system
// calls only, and signals are held back meanwhile so that no handler of the front runs in it.
pid_t StartSharingMemory(int (*child)(void*), void* argument) {
    constexpr std::size_t kStackBytes = 64 * 1024;
    std::vector<char> stack(kStackBytes);
    sigset_t all;
    sigset_t before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid =
        ::clone(child, stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD, argument);
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return CheckedSystemCall("clone", [&] { return pid; });
}

struct HostChild {
    const HostStart& start;
    int listener;
    char* pidDigits;
    char* const* argv;
    char* const* envp;
    const std::string& failure;
};

// The child's side, before exec: system calls only. Any failure ends the child with 127, which
// the front sees as the session ending at once.
[[noreturn]] void BecomeHost(const HostStart& start, int listener, char* pidDigits,
                             char* const* argv, char* const* envp, const std::string& failure) {
    ::setsid();
    ::umask(077);
    // The front holds SIGCHLD back to read it from a descriptor; the host starts with no
    // signal held back, as any program would.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull < 0 || ::dup2(devNull, 0) < 0 || ::dup2(devNull, 1) < 0) ::_exit(127);
    if (listener == kHandedDescriptor) {
        ::fcntl(listener, F_SETFD, 0);  // keep it open across exec
    } else if (::dup2(listener, kHandedDescriptor) < 0) {
        ::_exit(127);
    }
    if (::chdir(start.workingDirectory.c_str()) != 0) ::_exit(127);
    if (start.user && !BecomeUser(*start.user)) ::_exit(127);
    WriteDigits(static_cast<long>(::getpid()), pidDigits);
    // Signals the front ignores must reach the host as usual. Only this process's own table of
    // handlers changes: the child shares the front's memory, not its handlers.
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &usual, nullptr);
    ::execve(start.program.c_str(), argv, envp);
    // Standard error is the front's: the reason reaches its log. Nothing more can be done.
    [[maybe_unused]] const ssize_t written = ::write(2, failure.data(), failure.size());
    ::_exit(127);
}

int RunHostChild(void* argument) {
    const HostChild& child = *static_cast<const HostChild*>(argument);
    BecomeHost(child.start, child.listener, child.pidDigits, child.argv, child.envp, child.failure);
}

int RunKiller(void* argument) {
    // As that user and without capabilities, -1 reaches that user's processes alone.
    const uid_t uid = *static_cast<const uid_t*>(argument);
    const SessionUser user{uid, static_cast<gid_t>(uid)};
    if (uid == 0 || !BecomeUser(user)) ::_exit(1);
    ::kill(-1, SIGKILL);
    ::_exit(0);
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

    HostChild child{start, listener.get(), pidDigits, argv.data(), envp.data(), failure};
    return StartSharingMemory(RunHostChild, &child);
}

bool CanRunAsOtherUsers() {
    const std::optional<std::string> status = formlet::ReadWholeFile("/proc/self/status");
    if (!status) return false;
    const std::size_t at = status->find("\nCapEff:");
    if (at == std::string::npos) return false;
    const unsigned long long effective = std::strtoull(status->c_str() + at + 9, nullptr, 16);
    const unsigned long long needed =
        (1ULL << CAP_CHOWN) | (1ULL << CAP_KILL) | (1ULL << CAP_SETGID) | (1ULL << CAP_SETUID);
    return (effective & needed) == needed;
}

bool EveryUserMayRun(const std::string& path) {
    if (!path.starts_with('/')) return false;
    struct stat status {};
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (::stat(path.substr(0, slash).c_str(), &status) != 0 || !(status.st_mode & S_IXOTH)) {
            return false;
        }
    }
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           (status.st_mode & S_IXOTH) && (status.st_mode & S_IROTH);
}

FileDescriptor WatchProcess(pid_t pid) {
    return FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

FileDescriptor WatchChildren() {
    sigset_t childSignal;
    ::sigemptyset(&childSignal);
    ::sigaddset(&childSignal, SIGCHLD);
    CheckedSystemCall("sigprocmask",
                      [&] { return ::sigprocmask(SIG_BLOCK, &childSignal, nullptr); });
    return FileDescriptor(CheckedSystemCall(
        "signalfd", [&] { return ::signalfd(-1, &childSignal, SFD_NONBLOCK | SFD_CLOEXEC); }));
}

void DrainChildSignals(const FileDescriptor& children) {
    signalfd_siginfo signals[16];
    // Signals of one kind merge while pending: what is read only says that children ended.
    while (RetryOnInterrupt([&] { return ::read(children.get(), signals, sizeof signals); }) > 0) {
    }
}

std::optional<pid_t> EndedChild() {
    siginfo_t ended{};
    // WNOWAIT leaves the child to be collected by CollectEnding, which tells how it ended.
    if (RetryOnInterrupt([&] { return ::waitid(P_ALL, 0, &ended, WEXITED | WNOHANG | WNOWAIT); }) !=
            0 ||
        ended.si_pid == 0) {
        return std::nullopt;
    }
    return ended.si_pid;
}

void KillChild(pid_t pid) { ::kill(pid, SIGKILL); }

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

std::optional<uid_t> ProcessUser(pid_t pid) {
    const std::optional<std::string> status =
        formlet::ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
    if (!status) return std::nullopt;
    const std::size_t at = status->find("\nUid:");
    if (at == std::string::npos) return std::nullopt;
    const char* cursor = status->c_str() + at + 5;
    std::optional<uid_t> user;
    for (int field = 0; field < 4; ++field) {
        char* end = nullptr;
        const unsigned long long id = std::strtoull(cursor, &end, 10);
        if (end == cursor || (user && *user != id)) return std::nullopt;
        user = static_cast<uid_t>(id);
        cursor = end;
    }
    return user;
}

bool ProcessRuns(pid_t pid, const std::string& program) {
    const std::string proc = "/proc/" + std::to_string(pid);
    char target[4096];
    const ssize_t length = ::readlink((proc + "/exe").c_str(), target, sizeof target);
    if (length >= 0) {
        const std::string_view executable(target, static_cast<std::size_t>(length));
        return executable == program || executable == program + " (deleted)";
    }
    if (errno != EACCES && errno != EPERM) return false;
    // Another user's process, whose executable only a tracer may read: its command name, which
    // exec set from the program's file name.
    const std::optional<std::string> stat = formlet::ReadWholeFile(proc + "/stat");
    if (!stat) return false;
    const std::size_t open = stat->find(" (");
    const std::size_t close = stat->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    const std::string name = program.substr(program.rfind('/') + 1).substr(0, 15);
    return stat->substr(open + 2, close - open - 2) == name;
}

std::vector<uid_t> UsersRunningIn(uid_t first, uid_t last) {
    std::vector<uid_t> users;
    for (const formlet::DirectoryEntry& entry : formlet::ListDirectory("/proc")) {
        if (entry.name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::optional<uid_t> user = ProcessUser(std::stoi(entry.name));
        if (user && *user >= first && *user <= last &&
            std::find(users.begin(), users.end(), *user) == users.end()) {
            users.push_back(*user);
        }
    }
    return users;
}

void KillEveryProcessOf(uid_t uid) {
    uid_t target = uid;
    const pid_t killer = StartSharingMemory(RunKiller, &target);
    RetryOnInterrupt([&] { return ::waitpid(killer, nullptr, 0); });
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
