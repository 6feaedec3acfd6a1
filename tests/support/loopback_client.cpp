#include "tests/support/loopback_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace formlet::testing {

LoopbackClient::LoopbackClient(int port, int receiveBuffer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    // Set before connect so the size is already in place when the handshake runs; the result of
    // setsockopt is not checked.
    if (receiveBuffer > 0) {
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    // Small sends leave at once instead of waiting for the previous one to be acknowledged.
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The listen backlog completes the handshake without the server's loop turning.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        throw std::runtime_error("connect failed");
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

LoopbackClient::~LoopbackClient() { Close(); }

void LoopbackClient::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Repeats until partial sends add up to the whole payload. EAGAIN is retried at once without
// turning the loop, so this overload suits only payloads that fit in the socket buffers.
void LoopbackClient::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE
        // in the test process.
        const auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            throw std::runtime_error("send failed");
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool LoopbackClient::Send(EventLoop& loop, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN) {
                // Turning the loop lets the server read, which frees room in the socket buffers
                // for the rest of the payload.
                loop.Turn(std::chrono::milliseconds(5));
                continue;
            }
            if (errno == EINTR) continue;
            // The peer has gone, so the caller gets false rather than an exception.
            if (errno == EPIPE || errno == ECONNRESET) return false;
            throw std::runtime_error("send failed");
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void LoopbackClient::ShutdownWrite() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void LoopbackClient::Reset() {
    if (fd_ < 0) return;
    // Lingering on with a zero timeout makes the close below send a reset and drop any unsent
    // data.
    const linger abort{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    Close();
}

std::string LoopbackClient::ReadSome(std::size_t maxBytes) {
    std::string data(maxBytes, '\0');
    // With maxBytes 0 the call returns before recv, which would otherwise return 0 and be mistaken
    // for end of stream.
    if (fd_ < 0 || closed_ || maxBytes == 0) return {};
    const auto n = ::recv(fd_, data.data(), maxBytes, 0);
    if (n > 0) {
        data.resize(static_cast<std::size_t>(n));
        return data;
    }
    // A return of 0 is end of stream; any error other than EAGAIN or EINTR, such as a reset, also
    // counts as closed by the peer.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) closed_ = true;
    return {};
}

std::string LoopbackClient::ReadAvailable() {
    std::string data;
    char buffer[65536];
    // Drains the socket until it would block; for example, 100 KiB that has arrived comes back as
    // one 64 KiB recv plus one for the rest.
    while (fd_ >= 0 && !closed_) {
        const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            data.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            closed_ = true;
        } else {
            // EAGAIN and EINTR both end the drain here; an interrupted recv is not retried within
            // this call.
            break;
        }
    }
    return data;
}

std::string LoopbackClient::ReadUntilClosed(EventLoop& loop, int timeoutMs) {
    std::string data;
    TurnUntil(
        loop,
        [&] {
            // Bytes received before end of stream are appended on the same pass that later sees
            // the 0, so nothing is lost when closed_ turns true.
            data += ReadAvailable();
            return closed_;
        },
        timeoutMs);
    return data;
}

bool LoopbackClient::WaitForClose(EventLoop& loop, int timeoutMs) {
    return TurnUntil(
        loop,
        [&] {
            ReadAvailable();
            return closed_;
        },
        timeoutMs);
}

std::string Exchange(EventLoop& loop, int port, std::string_view request, int timeoutMs) {
    LoopbackClient client(port);
    // The request goes out without the loop turning, so it must fit in the socket buffers.
    client.Send(request);
    return client.ReadUntilClosed(loop, timeoutMs);
}

}  // namespace formlet::testing
