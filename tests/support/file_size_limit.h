#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

namespace formlet::testing {

// Lowers the size up to which the process may write files, for the lifetime of the object; a
// write beyond it fails (EFBIG) rather than ending the process (SIGXFSZ is ignored meanwhile).
// Tests stand it in for a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        EXPECT_EQ(::sigaction(SIGXFSZ, &ignore, &oldAction_), 0);
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit_), 0);
        rlimit lowered = oldLimit_;
        lowered.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
        ::sigaction(SIGXFSZ, &oldAction_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit oldLimit_{};
    struct sigaction oldAction_ {};
};

}  // namespace formlet::testing
