#pragma once

#include <string>
#include <string_view>

namespace front {

// Where the front keeps its sessions, below one state directory:
//   sockets/<sid>.sock  the session's listening socket, which the web server connects to: the
//                       directory is 0700, or 02710 with the web server's group, which may reach
//                       a socket it knows the name of but not list them; the socket file is
//                       0660, its owner the session's user and its group the web server's
//   pages/<sid>/        the session's page directory, its user's (0710: the front may look a
//                       name up in it); pages/ is 0711, so a host reaches its own directory
//                       by name but lists no other
//   sessions/<sid>      the session's record (0700: the front's alone)
// The state directory itself is 0711: the web server may pass through it to the sockets but
// cannot list it.
// Makes `group` the group of the file at `path` (a socket the web server connects to). Throws
// Error for an unknown group, SystemError when the file cannot be changed.
void GiveToGroup(const std::string& path, const std::string& group);

class StateLayout {
  public:
    explicit StateLayout(std::string stateDirectory);

    // Makes the directories that are missing and sets their modes; `socketGroup` (may be empty)
    // becomes the group of sockets/. Throws SystemError, or Error for an unknown group.
    void Prepare(const std::string& socketGroup) const;

    std::string SocketPath(std::string_view sid) const;
    std::string PageDirectory(std::string_view sid) const;
    const std::string& sockets() const { return sockets_; }
    const std::string& pages() const { return pages_; }
    const std::string& records() const { return records_; }

  private:
    std::string state_;
    std::string sockets_;
    std::string pages_;
    std::string records_;
};

}  // namespace front
