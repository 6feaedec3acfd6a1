#pragma once

#include <string_view>

namespace formlet {

// Where a response goes: the connection's SendData, or a buffer in tests.
class ResponseSink {
public:
    virtual ~ResponseSink() = default;
    // Queues bytes for the peer; returns before they are sent. Throws Error when the
    // connection can no longer send.
    virtual void SendData(std::string_view bytes) = 0;
};

}  // namespace formlet
