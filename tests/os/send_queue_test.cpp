#include "engine/os/send_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace formlet {
namespace {

// Bytes of `size` that differ from their neighbours, so a misplaced byte shows.
std::string Bytes(std::size_t size, char first = 'a') {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(first + i % 23);
    return bytes;
}

// What the queue would hand to one send, as text, and how many buffers that took.
struct Gathered {
    std::string text;
    std::size_t buffers = 0;
};

Gathered GatherAll(const SendQueue& queue, std::size_t capacity = 64) {
    std::array<iovec, 64> buffers{};
    std::size_t bytes = 0;
    Gathered gathered;
    gathered.buffers = queue.Gather(std::span(buffers).first(capacity), bytes);
    for (std::size_t i = 0; i < gathered.buffers; ++i) {
        gathered.text.append(static_cast<const char*>(buffers[i].iov_base), buffers[i].iov_len);
    }
    EXPECT_EQ(bytes, gathered.text.size());
    return gathered;
}

class SendQueueTest : public ::testing::Test {
  protected:
    SparePieces spares;
    SendQueue queue{spares};
};

// Many small sends leave as one piece; a large one starts anew; a piece stops growing at its
// limit (SendQueue::kPieceLimit, four times the joining limit).
TEST_F(SendQueueTest, SmallCopiesAreJoinedIntoPiecesUpToTheirLimit) {
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;
        std::size_t pieces;
    };
    const std::size_t coalesce = SendQueue::kCoalesceLimit;
    const std::vector<Case> cases = {
        {"tiny sends", {1, 2, 3, 100, 0, 7}, 1},
        {"a send above the joining limit", {10, coalesce + 1}, 2},
        {"one at the joining limit", {10, coalesce}, 1},
        {"a piece at its limit", {coalesce, coalesce, coalesce, coalesce, 1}, 2},
        {"a piece just below its limit", {coalesce, coalesce, coalesce, coalesce - 1, 1}, 1},
        {"nothing at all", {0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendQueue fresh(spares);
        std::string wanted;
        char first = 'a';
        for (const std::size_t size : c.sizes) {
            const std::string bytes = Bytes(size, first++);
            fresh.Append(bytes);
            wanted += bytes;
        }
        EXPECT_EQ(fresh.PieceCount(), c.pieces);
        EXPECT_EQ(GatherAll(fresh).text, wanted);
    }
}

// Shared bytes are pointed at where they are, never copied, and end the piece before them.
TEST_F(SendQueueTest, SharedBytesAreSentFromWhereTheyAre) {
    const auto file = std::make_shared<const std::string>(Bytes(100000));
    queue.Append("HTTP/1.1 200 OK\r\n\r\n");
    queue.AppendShared(file);
    queue.Append("after");
    queue.AppendShared(std::make_shared<const std::string>());  // nothing to send: no piece
    queue.AppendShared(nullptr);
    ASSERT_EQ(queue.PieceCount(), 3u);

    std::array<iovec, 4> buffers{};
    std::size_t bytes = 0;
    ASSERT_EQ(queue.Gather(buffers, bytes), 3u);
    EXPECT_EQ(buffers[1].iov_base, file->data());
    EXPECT_EQ(buffers[1].iov_len, file->size());
    EXPECT_EQ(bytes, 19 + file->size() + 5);
    EXPECT_EQ(file.use_count(), 2);  // the caller's and the queue's
}

// Sends that stop anywhere (inside a piece, at its end, across several) leave exactly the
// unsent bytes, in order.
TEST_F(SendQueueTest, ConsumingWhatWasSentLeavesTheRestInOrder) {
    const std::string own = Bytes(30000, 'A');
    const auto shared = std::make_shared<const std::string>(Bytes(50000, 'a'));
    const std::string all = own + *shared + "tail";
    for (const std::size_t firstSend : {std::size_t{1}, std::size_t{29999}, std::size_t{30000},
                                        std::size_t{30001}, std::size_t{79990}}) {
        SCOPED_TRACE(firstSend);
        SendQueue fresh(spares);
        fresh.Append(own);
        fresh.AppendShared(shared);
        fresh.Append("tail");
        fresh.Consume(firstSend);
        EXPECT_EQ(GatherAll(fresh).text, all.substr(firstSend));
        fresh.Consume(7);
        EXPECT_EQ(GatherAll(fresh).text, all.substr(firstSend + 7));
        fresh.Consume(all.size());
        EXPECT_TRUE(fresh.empty());
    }
}

// One send takes as many pieces as there are buffers; the rest follow in the next.
TEST_F(SendQueueTest, GatheringStopsAtTheBuffersThereAre) {
    std::string wanted;
    for (int i = 0; i < 5; ++i) {
        const auto piece =
            std::make_shared<const std::string>(Bytes(10, static_cast<char>('a' + i)));
        queue.AppendShared(piece);
        wanted += *piece;
    }
    const Gathered first = GatherAll(queue, 3);
    EXPECT_EQ(first.buffers, 3u);
    EXPECT_EQ(first.text, wanted.substr(0, 30));
    queue.Consume(first.text.size());
    EXPECT_EQ(GatherAll(queue, 3).text, wanted.substr(30));
}

// A sent piece with room worth keeping gives it to the next piece, of this queue or another;
// small and shared pieces are not kept, and no more than a few are.
TEST_F(SendQueueTest, SentPiecesLeaveTheirRoomForTheNext) {
    const std::string large = Bytes(SendQueue::kCoalesceLimit + 1);
    queue.Append(large);
    const Gathered gathered = GatherAll(queue);
    queue.Consume(gathered.text.size());
    ASSERT_EQ(spares.size(), 1u);

    SendQueue other(spares);
    other.Append(large);
    EXPECT_EQ(spares.size(), 0u) << "the kept room is taken";

    queue.Append("small");
    queue.AppendShared(std::make_shared<const std::string>(large));
    queue.Clear();
    EXPECT_EQ(spares.size(), 0u) << "neither a small nor a shared piece is kept";

    for (int i = 0; i < 6; ++i) {
        queue.Append(large);
        queue.AppendShared(std::make_shared<const std::string>("x"));  // so that none are joined
    }
    queue.Clear();
    EXPECT_EQ(spares.size(), SparePieces::kMostKept);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(GatherAll(queue).buffers, 0u);
}

}  // namespace
}  // namespace formlet
