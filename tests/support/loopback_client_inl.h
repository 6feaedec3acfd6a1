/*
 * Checks done before each 5 ms loop turn, against a steady_clock deadline; a predicate that is
 * already true wins even when timeoutMs is 0.
 */
#pragma once

#include <chrono>

namespace formlet::testing {

template <typename Predicate>
bool TurnUntil(EventLoop& loop, Predicate done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        loop.Turn(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace formlet::testing
