#pragma once

#include <string>
#include <string_view>

namespace front {

// Where the front keeps its sessions, below one state directory:
//   sockets/<sid>.sock  the session's listening socket (directory 0750, or 02750 owned by the web
//                       server's group; socket files 0660), which the web server connects to
//   pages/<sid>/        the session's page directory (0700: the front and the session alone)
//   sessions/<sid>      the session's record (0700)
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
