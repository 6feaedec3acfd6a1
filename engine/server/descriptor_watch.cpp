/*
 * Owns one registration of a descriptor with the event loop. A move hands over the loop pointer
 * and id and leaves the source with a null loop, so only the current owner calls Unwatch, from
 * Release or the destructor.
 */
#include "formlet/descriptor_watch.h"

#include <utility>

#include "engine/os/event_loop.h"

namespace formlet {

static_assert(DescriptorWatch::kReadable == EventLoop::kReadable &&
                  DescriptorWatch::kWritable == EventLoop::kWritable,
              "a watch's flags are the loop's own");

DescriptorWatch::DescriptorWatch(DescriptorWatch&& other) noexcept
    : loop_(std::exchange(other.loop_, nullptr)), id_(std::exchange(other.id_, 0)) {}

DescriptorWatch& DescriptorWatch::operator=(DescriptorWatch&& other) noexcept {
    if (this != &other) {
        // Unwatches this object's own registration before taking the other's, so that registration
        // is not left behind.
        Release();
        loop_ = std::exchange(other.loop_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

DescriptorWatch::~DescriptorWatch() { Release(); }

void DescriptorWatch::SetInterest(unsigned interest) {
    if (loop_ != nullptr) loop_->ChangeInterest(id_, interest);
}

void DescriptorWatch::Release() {
    if (loop_ != nullptr) loop_->Unwatch(id_);
    loop_ = nullptr;
}

}  // namespace formlet
