#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

namespace front {

// While it lives, no file of this process may grow past 4 bytes, and writing past that fails
// (SIGXFSZ ignored) as on a full disk; the limit and the signal's action are put back after.
class SmallFileLimit {
  public:
    SmallFileLimit() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        EXPECT_EQ(::sigaction(SIGXFSZ, &ignore, &oldAction_), 0);
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit_), 0);
        rlimit lowered = oldLimit_;
        lowered.rlim_cur = 4;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    ~SmallFileLimit() {
        ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
        ::sigaction(SIGXFSZ, &oldAction_, nullptr);
    }
    SmallFileLimit(const SmallFileLimit&) = delete;
    SmallFileLimit& operator=(const SmallFileLimit&) = delete;

  private:
    struct sigaction oldAction_ {};
    rlimit oldLimit_{};
};

}  // namespace front
