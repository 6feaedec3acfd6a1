// The send queue of one connection, without sockets: an answer queued as a socket array queues
// it, gathered for sendmsg and taken off as sent, again and again, as a busy connection does.
#include <benchmark/benchmark.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/os/send_queue.h"

namespace formlet {
namespace {

// Everything queued leaves in sends of at most `sendSize` bytes, as a kernel buffer takes it.
void SendEverything(SendQueue& queue, std::size_t sendSize) {
    std::array<iovec, 64> buffers;
    while (!queue.empty()) {
        std::size_t bytes = 0;
        benchmark::DoNotOptimize(queue.Gather(buffers, bytes));
        queue.Consume(std::min(bytes, sendSize));
    }
}

// A header block and a file's bytes shared with other connections.
void BM_HeaderAndSharedFile(benchmark::State& state) {
    SparePieces spares;
    SendQueue queue(spares);
    const std::string header(160, 'h');
    const auto file =
        std::make_shared<const std::string>(static_cast<std::size_t>(state.range(0)), 'f');
    for (auto _ : state) {
        queue.Append(header);
        queue.AppendShared(file);
        SendEverything(queue, 256 * 1024);
    }
    // Answers: the file's bytes are never copied, so bytes per second would say nothing.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_HeaderAndSharedFile)->Arg(4 * 1024)->Arg(1024 * 1024);

// Many small sends (a page written line by line) joined into pieces, which are sent in parts
// and whose room the next answer reuses.
void BM_ManySmallSends(benchmark::State& state) {
    SparePieces spares;
    SendQueue queue(spares);
    const std::string line(static_cast<std::size_t>(state.range(0)), 'l');
    constexpr int kLines = 2000;
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) queue.Append(line);
        SendEverything(queue, 48 * 1024);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLines * line.size()));
}
BENCHMARK(BM_ManySmallSends)->Arg(40)->Arg(1000);

}  // namespace
}  // namespace formlet
