/*
 * Queues outgoing bytes as pieces, each an owned copy or a shared reference. Append joins small
 * copies onto the last owned piece. Gather points iovecs at the unsent bytes for a vectored write.
 * Consume drops what a write took, and emptied owned pieces go to SparePieces for reuse.
 * sentOfFirst_ is the only position kept, an offset into the front piece.
 */
#include "engine/os/send_queue.h"

#include <utility>

namespace formlet {

std::string SparePieces::Take(std::string_view bytes) {
    if (spare_.empty()) return std::string(bytes);
    std::string piece = std::move(spare_.back());
    spare_.pop_back();
    // assign reuses the kept capacity, so copying 20 KB into a spare of 64 KB room allocates
    // nothing.
    piece.assign(bytes);
    return piece;
}

void SparePieces::Keep(std::string&& piece) {
    // A full pool or a capacity outside 16–64 KB lets the piece be freed. clear keeps the capacity
    // for the next Take.
    if (spare_.size() == kMostKept || piece.capacity() < kSmallestKept ||
        piece.capacity() > kLargestKept) {
        return;
    }
    piece.clear();
    spare_.push_back(std::move(piece));
}

void SendQueue::Append(std::string_view bytes) {
    if (bytes.empty()) return;
    // With a last owned piece of 60 KB, an 8 KB append would make 68 KB, over kPieceLimit, so a
    // new piece is started instead.
    if (!pieces_.empty() && !pieces_.back().shared && bytes.size() <= kCoalesceLimit &&
        pieces_.back().own.size() + bytes.size() <= kPieceLimit) {
        std::string& piece = pieces_.back().own;
        // A piece that fills up grows to its limit at once rather than step by step.
        if (piece.capacity() < piece.size() + bytes.size()) piece.reserve(kPieceLimit);
        piece.append(bytes);
        return;
    }
    pieces_.push_back(Piece{spares_.Take(bytes), nullptr});
}

void SendQueue::AppendShared(std::shared_ptr<const std::string> bytes) {
    if (bytes && !bytes->empty()) pieces_.push_back(Piece{{}, std::move(bytes)});
}

std::size_t SendQueue::Gather(std::span<iovec> buffers, std::size_t& bytes) const {
    std::size_t filled = 0;
    bytes = 0;
    for (auto piece = pieces_.begin(); piece != pieces_.end() && filled < buffers.size();
         ++piece, ++filled) {
        // Only the first piece can be partly sent, so only its buffer starts at an offset.
        const std::string_view unsent = piece->bytes().substr(filled == 0 ? sentOfFirst_ : 0);
        buffers[filled].iov_base = const_cast<char*>(unsent.data());
        buffers[filled].iov_len = unsent.size();
        bytes += unsent.size();
    }
    return filled;
}

void SendQueue::Consume(std::size_t count) {
    while (count > 0 && !pieces_.empty()) {
        const std::size_t left = pieces_.front().bytes().size() - sentOfFirst_;
        // With 6 bytes left in the first piece and a count of 8, the piece is dropped and 2 bytes
        // are taken off the next one.
        if (count < left) {
            sentOfFirst_ += count;
            return;
        }
        count -= left;
        Recycle(pieces_.front());
        pieces_.pop_front();
        sentOfFirst_ = 0;
    }
}

void SendQueue::Clear() {
    for (Piece& piece : pieces_) Recycle(piece);
    pieces_.clear();
    sentOfFirst_ = 0;
}

void SendQueue::Recycle(Piece& piece) {
    // A shared piece only lets go of its reference; its bytes are never kept as spare room.
    if (!piece.shared) spares_.Keep(std::move(piece.own));
}

}  // namespace formlet
