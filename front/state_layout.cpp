/*
 * Builds the paths of a session's socket, page directory and record below one state directory, and
 * creates the four directories with fixed modes, optionally handing sockets/ to a group.
 */
#include "front/state_layout.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/os/system_call.h"
#include "formlet/error.h"

namespace front {

using formlet::CheckedSystemCall;

namespace {

void DirectoryWithMode(const std::string& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        formlet::ThrowSystemError(("mkdir " + path).c_str(), errno);
    }
    // chmod runs even after mkdir, since mkdir's mode is cut by the umask and a directory already
    // there keeps its old mode.
    CheckedSystemCall(("chmod " + path).c_str(), [&] { return ::chmod(path.c_str(), mode); });
}

gid_t GroupId(const std::string& name) {
    const group* found = ::getgrnam(name.c_str());
    if (found == nullptr) throw formlet::Error("no group named " + name);
    return found->gr_gid;
}

}  // namespace

void GiveToGroup(const std::string& path, const std::string& group) {
    const gid_t id = GroupId(group);
    CheckedSystemCall(("chown " + path).c_str(),
                      [&] { return ::chown(path.c_str(), static_cast<uid_t>(-1), id); });
}

StateLayout::StateLayout(std::string stateDirectory)
    : state_(std::move(stateDirectory)),
      sockets_(state_ + "/sockets"),
      pages_(state_ + "/pages"),
      records_(state_ + "/sessions") {}

void StateLayout::Prepare(const std::string& socketGroup) const {
    // Each step throws on failure, leaving the directories made before it in place.
    DirectoryWithMode(state_, 0711);
    DirectoryWithMode(sockets_, 0700);
    DirectoryWithMode(pages_, 0711);
    DirectoryWithMode(records_, 0700);
    if (!socketGroup.empty()) {
        // The group is given while sockets/ is still 0700, so it gains access only once the mode
        // below is set.
        GiveToGroup(sockets_, socketGroup);
        // Set-group-id: the socket files made inside belong to that group too. The group may
        // reach a socket whose name it knows, never list them.
        DirectoryWithMode(sockets_, 02710);
    }
}

std::string StateLayout::SocketPath(std::string_view sid) const {
    return sockets_ + "/" + std::string(sid) + ".sock";
}

std::string StateLayout::PageDirectory(std::string_view sid) const {
    return pages_ + "/" + std::string(sid);
}

}  // namespace front
