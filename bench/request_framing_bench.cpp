// Framing cost of one request of almost 1 MiB whose header block is short lines: looked at
// once, followed in 1 KiB arrivals, and, for comparison, looked at whole after every arrival.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/http/request_framing.h"

namespace formlet {
namespace {

const std::string& RequestOfManyHeaderLines() {
    static const std::string request = [] {
        std::string text = "GET /hello.txt HTTP/1.1\r\nHost: localhost\r\n";
        while (text.size() + 8 <= kMaxRequestPart) text += "X: 0\r\n";
        return text + "\r\n";
    }();
    return request;
}

void BM_FramingAtOnce(benchmark::State& state) {
    const std::string& request = RequestOfManyHeaderLines();
    for (auto _ : state) {
        RequestFraming framing;
        benchmark::DoNotOptimize(framing.Check(request));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * request.size()));
}

// Arrivals of `block` bytes, each followed by a check of everything received so far.
template <typename Check>
void FollowArrivals(benchmark::State& state, Check check) {
    const std::string& request = RequestOfManyHeaderLines();
    const auto block = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        RequestFraming framing;
        for (std::size_t end = block;; end += block) {
            const std::string_view buffer(request.data(), std::min(end, request.size()));
            benchmark::DoNotOptimize(check(framing, buffer));
            if (buffer.size() == request.size()) break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * request.size()));
}

void BM_FramingInBlocks(benchmark::State& state) {
    FollowArrivals(state, [](RequestFraming& framing, std::string_view buffer) {
        return framing.Check(buffer);
    });
}

void BM_FramingWholeBufferEachArrival(benchmark::State& state) {
    FollowArrivals(state, [](RequestFraming&, std::string_view buffer) {
        return CheckRequestComplete(buffer);
    });
}

BENCHMARK(BM_FramingAtOnce)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramingInBlocks)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramingWholeBufferEachArrival)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace formlet
