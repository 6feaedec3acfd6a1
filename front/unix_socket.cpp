/*
 * Opens the front's stream sockets: listening ones on a Unix path or an IPv4 address and port,
 * outgoing ones to a Unix path, and accepted connections, all non-blocking and closed on exec.
 * SendSome and ReceiveSome move bytes without blocking and leave waiting for readiness to the
 * caller. Setup throws Error or SystemError; the per-call helpers report through their return
 * values instead.
 */
#include "front/unix_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "formlet/error.h"

namespace front {

using formlet::CheckedSystemCall;
using formlet::FileDescriptor;
using formlet::RetryOnInterrupt;

namespace {

sockaddr_un UnixAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave a byte for the terminating NUL, which the zeroed address supplies after
    // the memcpy.
    if (path.size() >= sizeof address.sun_path) {
        throw formlet::Error("the socket path " + path + " is longer than " +
                             std::to_string(sizeof address.sun_path - 1) + " bytes");
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

FileDescriptor StreamSocket(int family) {
    return FileDescriptor(CheckedSystemCall(
        "socket", [&] { return ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }));
}

FileDescriptor ListenOnTcp(const std::string& host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        throw formlet::Error("not an IPv4 address: " + host);
    }
    FileDescriptor socket = StreamSocket(AF_INET);
    const int on = 1;
    // SO_REUSEADDR lets a restarted front bind the port while connections of the one before are
    // still in TIME_WAIT.
    CheckedSystemCall("setsockopt(SO_REUSEADDR)", [&] {
        return ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    CheckedSystemCall(("bind " + host).c_str(), [&] {
        return ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    });
    CheckedSystemCall("listen", [&] { return ::listen(socket.get(), 512); });
    return socket;
}

}  // namespace

FileDescriptor ListenOnUnixSocket(const std::string& path, unsigned mode, int backlog) {
    const sockaddr_un address = UnixAddress(path);
    FileDescriptor socket = StreamSocket(AF_UNIX);
    // A socket file left by an earlier run would make bind fail; it is replaced. Anything else at
    // the path is left alone and refused.
    struct stat status {};
    // lstat looks at the path itself, so a symbolic link there counts as no socket and is never
    // followed.
    if (::lstat(path.c_str(), &status) == 0) {
        if (!S_ISSOCK(status.st_mode)) {
            throw formlet::Error(path + " is there and is no socket: it is not replaced");
        }
        ::unlink(path.c_str());
    }
    CheckedSystemCall(("bind " + path).c_str(), [&] {
        return ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    });
    // The mode is set before listen, and a connection to a socket that is not yet listening is
    // refused, so no client connects while the file has bind's default mode.
    CheckedSystemCall(("chmod " + path).c_str(),
                      [&] { return ::chmod(path.c_str(), static_cast<mode_t>(mode)); });
    CheckedSystemCall("listen", [&] { return ::listen(socket.get(), backlog); });
    return socket;
}

void GiveSocketToUser(const std::string& path, uid_t uid) {
    CheckedSystemCall(("chown " + path).c_str(),
                      [&] { return ::lchown(path.c_str(), uid, static_cast<gid_t>(-1)); });
}

FileDescriptor ListenOn(const std::string& address) {
    if (address.starts_with("unix:")) return ListenOnUnixSocket(address.substr(5), 0660, 512);
    const std::size_t colon = address.rfind(':');
    int port = 0;
    const char* digits = address.data() + colon + 1;
    const char* end = address.data() + address.size();
    // The port must fill everything after the colon: "host:80x" fails, and "host:" leaves port at
    // 0 and fails the range check, as does anything above 65535.
    if (colon == std::string::npos || std::from_chars(digits, end, port).ptr != end || port < 1 ||
        port > 65535) {
        throw formlet::Error("not an address to listen on: " + address +
                             " (use ADDRESS:PORT or unix:PATH)");
    }
    return ListenOnTcp(address.substr(0, colon), port);
}

FileDescriptor ConnectToUnixSocket(const std::string& path) {
    const sockaddr_un address = UnixAddress(path);
    FileDescriptor socket = StreamSocket(AF_UNIX);
    const int result = RetryOnInterrupt([&] {
        return ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    });
    // On this non-blocking socket EINPROGRESS, or EAGAIN for a full backlog, does not throw: the
    // socket is returned and the outcome is left to its later use.
    if (result == -1 && errno != EINPROGRESS && errno != EAGAIN) {
        formlet::ThrowSystemError(("connect " + path).c_str(), errno);
    }
    return socket;
}

FileDescriptor AcceptConnection(const FileDescriptor& listener) {
    // accept4 sets non-blocking and close-on-exec in the same call; on any failure, EAGAIN
    // included, its -1 is what the FileDescriptor receives.
    return FileDescriptor(RetryOnInterrupt(
        [&] { return ::accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); }));
}

std::size_t SendSome(const FileDescriptor& socket, std::string_view bytes) {
    const ssize_t sent = RetryOnInterrupt(
        [&] { return ::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL); });
    // MSG_NOSIGNAL turns a send to a closed peer into EPIPE instead of SIGPIPE; would-block and
    // failure both come back as 0 sent.
    return sent > 0 ? static_cast<std::size_t>(sent) : 0;
}

bool ReceiveSome(const FileDescriptor& socket, std::string& into, std::size_t limit) {
    char buffer[4096];
    while (into.size() < limit) {
        const ssize_t got =
            RetryOnInterrupt([&] { return ::recv(socket.get(), buffer, sizeof buffer, 0); });
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(std::min<std::size_t>(
                                    static_cast<std::size_t>(got), limit - into.size())));
            continue;
        }
        // Drained for now: the bytes read so far are kept and the connection stays usable.
        if (got == -1 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;  // closed by the peer, or failed
    }
    return true;
}

}  // namespace front
