#pragma once

#include <cerrno>
#include <utility>

namespace formlet {

// The one place that talks to the kernel's error convention: runs a system call,
// repeating it while it is interrupted by a signal, and throws SystemError naming
// `what` when it fails for any other reason.
[[noreturn]] void ThrowSystemError(const char* what, int errorNumber);

template <typename Call>
auto RetryOnInterrupt(Call&& call) {
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

template <typename Call>
auto CheckedSystemCall(const char* what, Call&& call) {
    auto result = RetryOnInterrupt(std::forward<Call>(call));
    if (result == -1) ThrowSystemError(what, errno);
    return result;
}

// Owns one file descriptor and closes it when it goes out of scope.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.fd_, -1));
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void Reset(int fd = -1);

  private:
    int fd_ = -1;
};

}  // namespace formlet
