#include "engine/base/failure.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "formlet/error.h"

namespace formlet {
namespace {

// The trace's lines while a test runs, and the trace installed before, put back at its end.
std::vector<std::string> traced;

class IgnoringFailureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        traced.clear();
        previous_ = TraceIgnoredFailuresWith([](const IgnoredFailure& failure) noexcept {
            traced.push_back(IgnoredFailureLine(failure));
        });
    }
    void TearDown() override { TraceIgnoredFailuresWith(previous_); }

  private:
    IgnoredFailureTrace previous_ = nullptr;
};

using Thrower = std::function<void()>;

TEST_F(IgnoringFailureTest, OurFailuresArePassedOverAndTraced) {
    const std::vector<std::pair<const char*, Thrower>> failures = {
        {"Error", [] { throw Error("plain failure"); }},
        {"SystemError", [] { throw SystemError("open page", 2); }},
        {"HostError", [] { throw HostError("no such member"); }},
    };
    for (const auto& [name, thrower] : failures) {
        SCOPED_TRACE(name);
        traced.clear();
        bool nextStepRan = false;
        EXPECT_NO_THROW({
            IgnoringFailure(thrower);
            nextStepRan = true;
        });
        EXPECT_TRUE(nextStepRan);
        ASSERT_EQ(traced.size(), 1u);
    }
    EXPECT_NE(traced[0].find("no such member"), std::string::npos) << traced[0];
}

// Faults of the program are no failures to skip: they reach the caller, and nothing is traced
// as ignored.
TEST_F(IgnoringFailureTest, AnythingElseReachesTheCaller) {
    EXPECT_THROW(IgnoringFailure([] { throw std::out_of_range("index 7"); }), std::out_of_range);
    EXPECT_THROW(IgnoringFailure([] { throw std::bad_alloc(); }), std::bad_alloc);
    EXPECT_THROW(IgnoringFailure([] { throw std::runtime_error("not ours"); }), std::runtime_error);
    EXPECT_THROW(IgnoringFailure([] { throw 42; }), int);
    EXPECT_TRUE(traced.empty());
}

// The host's code may throw anything: each of them ends the host's step only.
TEST_F(IgnoringFailureTest, WhateverTheHostThrowsIsPassedOver) {
    const std::vector<std::pair<std::string, Thrower>> failures = {
        {"host failure", [] { throw std::runtime_error("host failure"); }},
        {"no such member", [] { throw HostError("no such member"); }},
        {"an exception that is no std::exception", [] { throw 42; }},
    };
    for (const auto& [message, thrower] : failures) {
        SCOPED_TRACE(message);
        traced.clear();
        EXPECT_NO_THROW(IgnoringHostFailure(thrower));
        ASSERT_EQ(traced.size(), 1u);
        EXPECT_TRUE(traced[0].ends_with("): " + message)) << traced[0];
    }
}

// A step of a named function, written on a known line, as the trace should tell it.
int CloseTheListenerLine = 0;
void CloseTheListener() {
    CloseTheListenerLine = __LINE__ + 1;
    IgnoringFailure([] { throw SystemError("close", 9); });
}

TEST_F(IgnoringFailureTest, TheTraceLineNamesTheStep) {
    CloseTheListener();
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced[0], "formlet: ignored in CloseTheListener (base/failure_test.cpp:" +
                             std::to_string(CloseTheListenerLine) +
                             "): " + SystemError("close", 9).what());
}

TEST_F(IgnoringFailureTest, WithoutATraceNothingIsTold) {
    const IgnoredFailureTrace ours = TraceIgnoredFailuresWith(nullptr);
    IgnoringFailure([] { throw Error("quiet"); });
    IgnoringHostFailure([] { throw 1; });
    TraceIgnoredFailuresWith(ours);
    EXPECT_TRUE(traced.empty());
}

// The desktop plug-in is handed the trace installed now, to install in its own copy.
TEST_F(IgnoringFailureTest, TheInstalledTraceIsTheOneLastInstalled) {
    const IgnoredFailureTrace ours = InstalledIgnoredFailureTrace();
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(TraceIgnoredFailuresWith(nullptr), ours);
    EXPECT_EQ(InstalledIgnoredFailureTrace(), nullptr);
    TraceIgnoredFailuresWith(ours);
    EXPECT_EQ(InstalledIgnoredFailureTrace(), ours);
}

}  // namespace
}  // namespace formlet
