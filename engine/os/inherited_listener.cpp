/*
 * Takes over a listening socket handed down through the LISTEN_PID and LISTEN_FDS variables.
 * TakeInheritedListener parses and clears them, checks that the first handed descriptor is a
 * listening stream socket, and marks it close-on-exec and non-blocking. ListenerHandedOver applies
 * the same test without clearing anything. DuplicateDescriptor and ListeningAddress work on the
 * socket once it has been taken.
 */
#include "engine/os/inherited_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "formlet/error.h"

namespace formlet {
namespace {

// A whole decimal number of at least 1; nullopt for anything else.
std::optional<long> PositiveNumber(const char* text) {
    if (text == nullptr) return std::nullopt;
    const std::string_view digits(text);
    long value = 0;
    // from_chars accepts no leading '+' or space and fails on an empty string. The end check
    // rejects trailing text: "3x" parses as 3 but stops at 'x', so the result is nullopt.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value < 1) {
        return std::nullopt;
    }
    return value;
}

void ForgetHandedSockets() {
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
}

int SocketOption(int fd, int option) {
    int value = 0;
    socklen_t length = sizeof value;
    CheckedSystemCall("getsockopt",
                      [&] { return ::getsockopt(fd, SOL_SOCKET, option, &value, &length); });
    return value;
}

void RequireListeningStreamSocket(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) == -1) {
        throw Error("the handed socket " + std::to_string(fd) + " is not open");
    }
    // The S_ISSOCK test comes first, so getsockopt is only asked of a socket. SO_ACCEPTCONN is
    // nonzero only once listen() has been called on it.
    if (!S_ISSOCK(status.st_mode) || SocketOption(fd, SO_TYPE) != SOCK_STREAM ||
        SocketOption(fd, SO_ACCEPTCONN) == 0) {
        throw Error("the handed descriptor " + std::to_string(fd) +
                    " is no listening stream socket");
    }
}

void CloseOnExec(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags != -1) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace

std::optional<FileDescriptor> TakeInheritedListener(int firstDescriptor) {
    const char* pidText = std::getenv("LISTEN_PID");
    const char* countText = std::getenv("LISTEN_FDS");
    // When neither variable is set, the environment is left untouched. When only one is set, both
    // are still parsed and removed.
    if (pidText == nullptr && countText == nullptr) return std::nullopt;
    const std::optional<long> pid = PositiveNumber(pidText);
    const std::optional<long> count = PositiveNumber(countText);
    ForgetHandedSockets();
    if (!pid || !count || *pid != static_cast<long>(::getpid())) return std::nullopt;

    // With count 3 and first descriptor 3, descriptors 4 and 5 get close-on-exec. The first is
    // checked before its own flag is set, so a throw leaves it unmarked but the others already
    // marked.
    for (long i = 1; i < *count; ++i) CloseOnExec(firstDescriptor + static_cast<int>(i));
    RequireListeningStreamSocket(firstDescriptor);
    CloseOnExec(firstDescriptor);
    // O_NONBLOCK is added to the file status flags that are already set, keeping the others.
    const int flags =
        CheckedSystemCall("fcntl(F_GETFL)", [&] { return ::fcntl(firstDescriptor, F_GETFL); });
    CheckedSystemCall("fcntl(F_SETFL)",
                      [&] { return ::fcntl(firstDescriptor, F_SETFL, flags | O_NONBLOCK); });
    return FileDescriptor(firstDescriptor);
}

bool ListenerHandedOver() {
    const std::optional<long> pid = PositiveNumber(std::getenv("LISTEN_PID"));
    const std::optional<long> count = PositiveNumber(std::getenv("LISTEN_FDS"));
    return pid && count && *pid == static_cast<long>(::getpid());
}

FileDescriptor DuplicateDescriptor(const FileDescriptor& descriptor) {
    // F_DUPFD_CLOEXEC with 0 takes the lowest free descriptor and sets close-on-exec in the same
    // call.
    return FileDescriptor(CheckedSystemCall(
        "fcntl(F_DUPFD_CLOEXEC)", [&] { return ::fcntl(descriptor.get(), F_DUPFD_CLOEXEC, 0); }));
}

std::string ListeningAddress(const FileDescriptor& socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) == -1) {
        return "an unknown address";
    }
    switch (address.ss_family) {
        case AF_INET:
            // The port is stored in network byte order, so ntohs turns the bytes of 8000 back into
            // "port 8000".
            return "port " +
                   std::to_string(ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port));
        case AF_INET6:
            return "port " +
                   std::to_string(ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port));
        case AF_UNIX: {
            const auto& unixAddress = reinterpret_cast<sockaddr_un&>(address);
            // getsockname's length covers the family field plus the path, so the path is the
            // remainder. strnlen stops at a terminating NUL if one is present. An unnamed socket,
            // whose length equals the offset, gives "unix:".
            const std::size_t pathLength = length - offsetof(sockaddr_un, sun_path);
            return "unix:" +
                   std::string(unixAddress.sun_path, strnlen(unixAddress.sun_path, pathLength));
        }
        default:
            return "an unknown address";
    }
}

}  // namespace formlet
