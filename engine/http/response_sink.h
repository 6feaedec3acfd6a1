#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace formlet {

// Files go out in pieces of this many bytes, one SendData call each, where a sink does not
// take them whole.
inline constexpr std::size_t kFilePieceSize = 1000;

// Where a response goes: the connection's SendData, or a buffer in tests.
class ResponseSink {
  public:
    virtual ~ResponseSink() = default;
    // Queues bytes for the peer; returns before they are sent. Throws Error when the
    // connection can no longer send.
    virtual void SendData(std::string_view bytes) = 0;
    // Queues a file's bytes, which other connections may be sending too. A connection keeps
    // a reference to them until they are sent instead of a copy; by default they go through
    // SendData in pieces of kFilePieceSize (the last one shorter), nothing for an empty file.
    // By value: the overrides keep the reference; this fallback only reads it.
    virtual void SendFile(
        std::shared_ptr<const std::string> bytes) {  // NOLINT(performance-unnecessary-value-param)
        const std::string_view all = *bytes;
        for (std::size_t start = 0; start < all.size(); start += kFilePieceSize) {
            SendData(all.substr(start, kFilePieceSize));
        }
    }
};

}  // namespace formlet
