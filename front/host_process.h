#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/os/system_call.h"

namespace front {

// The user a session's host runs as: a user id of its own, and a group id of the same number
// as its only group.
struct SessionUser {
    uid_t uid = 0;
    gid_t gid = 0;
};

// How a session's host program is started.
struct HostStart {
    std::string program;                        // the host's executable
    std::vector<std::string> arguments;         // after the program's own name
    std::string workingDirectory;               // the session's page directory
    std::vector<std::string> extraEnvironment;  // NAME=VALUE, added to the front's own
    std::optional<SessionUser> user;            // none: the host runs as the front's user
};

// True when this process may start processes as other users, signal them and give them files:
// it is the superuser, or holds CAP_SETUID, CAP_SETGID, CAP_CHOWN and CAP_KILL.
bool CanRunAsOtherUsers();

// Starts the host in a session of its own (so that it outlives a restart of the front), with
// `listener` as its descriptor 3 and LISTEN_FDS=1, LISTEN_PID=<its pid> after the convention of
// socket activation; standard input and output are /dev/null, standard error is the front's.
// Files are created private to the host (umask 077). With a `user`, the host runs as that user
// and group alone, with no capabilities and unable to gain privileges through exec (a
// set-user-id program): a step of that failing ends the child with 127, never a host with more
// rights than asked. Returns the process id. A program that
// cannot be executed ends at once with status 127. Throws SystemError when no process could be
// made.
pid_t StartHost(const HostStart& start, const formlet::FileDescriptor& listener);

// True when any user may run the program at `path` (absolute, without links): every directory
// on its path may be passed through by all, and the file is a regular file all may execute.
// Sessions run as users of their own, who must reach the host program.
bool EveryUserMayRun(const std::string& path);

// A descriptor that becomes readable when the process ends, whoever its parent is; invalid when
// the process is gone already.
formlet::FileDescriptor WatchProcess(pid_t pid);

// Holds SIGCHLD back from delivery and returns a descriptor that becomes readable when a child
// of this process ends: one descriptor for all children, however many, where a descriptor per
// process would bound their number. Children started by StartHost get an empty signal mask.
formlet::FileDescriptor WatchChildren();
// Empties the descriptor WatchChildren gave; the children that ended are then found with
// EndedChild.
void DrainChildSignals(const formlet::FileDescriptor& children);
// A child of this process that has ended and is not collected yet (it stays so until
// CollectEnding); nullopt when none has.
std::optional<pid_t> EndedChild();
// Sends SIGKILL to a child of this process not collected yet: its id is still its own, so no
// other process can be hit. A child that has ended already is no failure.
void KillChild(pid_t pid);

// When the process began, in clock ticks since boot (field 22 of /proc/PID/stat): a process id
// together with it names one process even after ids have been reused. nullopt when it is gone.
std::optional<unsigned long long> ProcessStartTime(pid_t pid);

// Collects the ended child's status and tells how it ended ("exited 0", "killed by signal 9");
// "ended" for a process that is not a child of this one (adopted after a restart).
std::string CollectEnding(pid_t pid);

// The user a process runs as, when its real, effective, saved and file-system user ids are all
// that one; nullopt when it is gone or they differ.
std::optional<uid_t> ProcessUser(pid_t pid);

// True when the process runs `program` (an absolute path without links): its executable where
// this process may read it (also when the file has since been replaced, as by an upgrade),
// otherwise its command name, the first 15 bytes of the program's file name.
bool ProcessRuns(pid_t pid, const std::string& program);

// The users in [first, last] that some process runs as now.
std::vector<uid_t> UsersRunningIn(uid_t first, uid_t last);

// Kills every process that runs as `uid` (a host and whatever it started), from a child that
// becomes that user with no capabilities left, so that nothing else can be hit; returns once it
// has. Throws SystemError when no child could be made.
void KillEveryProcessOf(uid_t uid);

// Kills a child of this process that has not been collected yet (so its id is still its own)
// and collects it.
void EndChild(pid_t pid);

// Sends SIGKILL to the process `WatchProcess` gave the descriptor of (never to a later process
// that was given the same id). A process already gone is no failure.
void KillProcess(const formlet::FileDescriptor& process);

}  // namespace front
