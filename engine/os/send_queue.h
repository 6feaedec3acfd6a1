#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace formlet {

// Emptied send pieces, kept with their room for the next pieces of any queue that shares them,
// so that large answers neither allocate nor make the allocator hand fresh pages back and
// forth. Only pieces with room worth keeping are kept, and only a few.
class SparePieces {
  public:
    // Room kept per piece is between these: smaller pieces cost nothing to make anew, and
    // larger ones are not kept.
    static constexpr std::size_t kSmallestKept = 16 * 1024;
    static constexpr std::size_t kLargestKept = 64 * 1024;
    static constexpr std::size_t kMostKept = 4;

    // A piece holding a copy of `bytes`, in kept room when there is some.
    std::string Take(std::string_view bytes);
    // Keeps the room of a piece that has been sent, when it is worth keeping.
    void Keep(std::string&& piece);
    std::size_t size() const { return spare_.size(); }

  private:
    std::vector<std::string> spare_;
};

// The bytes queued for sending on one connection, in order: copies of its own, and references
// to bytes shared with other connections (a file's bytes), which are never copied. Small copies
// are joined onto the last piece, so that many small sends leave in a few large pieces; sent
// pieces give their room back to the SparePieces.
class SendQueue {
  public:
    // Copies joined onto the last piece are at most this long, and a piece grows to at most
    // kPieceLimit bytes that way.
    static constexpr std::size_t kCoalesceLimit = SparePieces::kSmallestKept;
    static constexpr std::size_t kPieceLimit = SparePieces::kLargestKept;

    explicit SendQueue(SparePieces& spares) : spares_(spares) {}
    SendQueue(const SendQueue&) = delete;
    SendQueue& operator=(const SendQueue&) = delete;

    // Queues a copy of the bytes.
    void Append(std::string_view bytes);
    // Queues a reference to the bytes, which stay shared.
    void AppendShared(std::shared_ptr<const std::string> bytes);

    bool empty() const { return pieces_.empty(); }
    // How many pieces the queue holds (joined copies count once).
    std::size_t PieceCount() const { return pieces_.size(); }

    // Points the buffers at the unsent bytes, from the first piece on, one buffer per piece, as
    // many as there are buffers; returns how many were filled. `bytes` becomes their total.
    std::size_t Gather(std::span<iovec> buffers, std::size_t& bytes) const;
    // Takes `count` bytes that have been sent off the front; emptied pieces are recycled.
    void Consume(std::size_t count);
    // Drops everything queued.
    void Clear();

  private:
    // A copy of the connection's own, or bytes shared with others.
    struct Piece {
        std::string own;
        std::shared_ptr<const std::string> shared;
        std::string_view bytes() const { return shared ? std::string_view(*shared) : own; }
    };
    void Recycle(Piece& piece);

    SparePieces& spares_;
    std::deque<Piece> pieces_;
    std::size_t sentOfFirst_ = 0;  // bytes of the first piece already sent
};

}  // namespace formlet
