#pragma once

#include <cstdint>

#include "formlet/export.h"

namespace formlet {

class EventLoop;

// A descriptor of the host's own, such as the socket of a client library, watched by the event
// loop that serves the Formlet control (made by Formlet::WatchDescriptor). While the loop turns
// (RunMainLoop, pause, DoEvents), its callback hears when the descriptor is ready. Moving hands
// the watch on; destroying it ends the watch, which must happen before the descriptor is closed.
class FORMLET_EXPORT DescriptorWatch {
  public:
    // What the callback is told is ready, and what it is asked to watch for.
    static constexpr unsigned kReadable = 1;
    static constexpr unsigned kWritable = 2;

    // Watches nothing.
    DescriptorWatch() = default;
    DescriptorWatch(DescriptorWatch&& other) noexcept;
    DescriptorWatch& operator=(DescriptorWatch&& other) noexcept;
    ~DescriptorWatch();

    // Watches for `interest` (kReadable | kWritable, or 0 for nothing for now) from here on.
    void SetInterest(unsigned interest);

  private:
    friend class Formlet;
    DescriptorWatch(EventLoop& loop, std::uint64_t id) : loop_(&loop), id_(id) {}
    void Release();

    EventLoop* loop_ = nullptr;
    std::uint64_t id_ = 0;
};

}  // namespace formlet
