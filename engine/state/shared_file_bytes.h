#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

namespace formlet {

// The bytes of files being sent, held once per content: connections that send the same
// version of a file share one copy, however slowly each peer reads it, so memory per slow
// reader does not grow with the file. Keeps no bytes alive itself: a copy lives as long as a
// connection still has it queued.
class SharedFileBytes {
  public:
    // Files smaller than this are not looked up: a copy of each costs little.
    static constexpr std::size_t kSharedFrom = 64 * 1024;

    // `bytes`, just read from `path`, as bytes to send: the copy already held for that path
    // when its bytes are the same, else these bytes, held from now on for later senders.
    std::shared_ptr<const std::string> Share(const std::string& path, std::string bytes);

  private:
    // Forgets paths whose copies have all been sent, once there are many of them.
    void ForgetSent();

    std::unordered_map<std::string, std::weak_ptr<const std::string>> held_;
};

}  // namespace formlet
