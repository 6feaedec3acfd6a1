#pragma once

#include <string>
#include <string_view>

#include "engine/platform/event_loop.h"

namespace formlet::testing {

// A plain blocking-connect TCP client on 127.0.0.1 for tests that run the server in
// the same thread: every wait turns the server's event loop between reads.
class LoopbackClient {
  public:
    explicit LoopbackClient(int port);
    ~LoopbackClient();
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    void Send(std::string_view bytes);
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
