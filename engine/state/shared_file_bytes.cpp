#include "engine/state/shared_file_bytes.h"

#include <utility>

namespace formlet {

namespace {

// More paths than this are looked through for ones no longer sent.
constexpr std::size_t kPathsKept = 64;

}  // namespace

std::shared_ptr<const std::string> SharedFileBytes::Share(const std::string& path,
                                                          std::string bytes) {
    if (bytes.size() < kSharedFrom) return std::make_shared<const std::string>(std::move(bytes));
    std::weak_ptr<const std::string>& entry = held_[path];
    if (std::shared_ptr<const std::string> held = entry.lock(); held && *held == bytes) {
        return held;  // the bytes just read are let go: one copy serves every sender
    }
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    entry = shared;
    if (held_.size() > kPathsKept) ForgetSent();
    return shared;
}

void SharedFileBytes::ForgetSent() {
    std::erase_if(held_, [](const auto& entry) { return entry.second.expired(); });
}

}  // namespace formlet
