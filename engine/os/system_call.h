#pragma once

#include <cerrno>
#include <utility>

namespace formlet {

// The one place that reads the kernel's error convention: a system call answers -1 and sets
// errno when it fails.

// Throws SystemError naming the failed call `what`, with `errorNumber` (an errno value).
[[noreturn]] void ThrowSystemError(const char* what, int errorNumber);

// Runs `call` (a system call wrapped in a lambda), again as long as it fails with EINTR (a
// signal interrupted it), and returns its last result; any other failure is the caller's to
// read from errno.
template <typename Call>
auto RetryOnInterrupt(Call&& call) {
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

// As RetryOnInterrupt, but any other failure throws SystemError naming `what`; returns the
// call's result when it succeeds.
template <typename Call>
auto CheckedSystemCall(const char* what, Call&& call) {
    auto result = RetryOnInterrupt(std::forward<Call>(call));
    if (result == -1) ThrowSystemError(what, errno);
    return result;
}

// Owns one file descriptor (-1: none) and closes it when it goes out of scope or is replaced;
// release() hands it over without closing it.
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
