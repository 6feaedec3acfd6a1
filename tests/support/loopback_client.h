#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/os/event_loop.h"

namespace formlet::testing {

// A plain blocking-connect TCP client on 127.0.0.1 for tests that run the server in
// the same thread: every wait turns the server's event loop between reads.
class LoopbackClient {
  public:
    // `receiveBuffer` > 0 shrinks the client's receive buffer (set before connecting), so
    // that a client which reads slowly makes the server's sends back up quickly.
    explicit LoopbackClient(int port, int receiveBuffer = 0);
    ~LoopbackClient();
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    void Send(std::string_view bytes);
    // Sends while turning the loop whenever the socket is full, for payloads larger than
    // the kernel buffers hold (the server reads only while its loop turns). Returns false
    // when the server closed the connection before every byte went out.
    bool Send(EventLoop& loop, std::string_view bytes);
    // Ends the sending side (the server reads end of stream) and keeps reading possible.
    void ShutdownWrite();
    // Closes with a reset instead of an orderly close, dropping anything unread.
    void Reset();
    // At most `maxBytes` of what has arrived, without waiting.
    std::string ReadSome(std::size_t maxBytes);
    // Reads until the server closes the connection or the time is up; the loop turns meanwhile.
    std::string ReadUntilClosed(EventLoop& loop, int timeoutMs = 3000);
    // True once the server has closed the connection (EOF or reset) within the time.
    bool WaitForClose(EventLoop& loop, int timeoutMs);
    // Whatever has arrived so far, without waiting.
    std::string ReadAvailable();
    void Close();
    bool closedByPeer() const { return closed_; }

  private:
    int fd_ = -1;
    bool closed_ = false;
};

// Turns the loop until `done` is true or the time is up; returns `done()`.
template <typename Predicate>
bool TurnUntil(EventLoop& loop, Predicate done, int timeoutMs = 3000);

// Sends one request on a fresh connection and returns the whole answer.
std::string Exchange(EventLoop& loop, int port, std::string_view request, int timeoutMs = 3000);

}  // namespace formlet::testing

#include "tests/support/loopback_client_inl.h"
