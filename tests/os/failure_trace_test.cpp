#include "engine/os/failure_trace.h"

#include <gtest/gtest.h>

#include <string>

#include "formlet/error.h"
#include "tests/support/scoped_environment.h"

namespace formlet {
namespace {

// FORMLET_TRACE set to a value (or unset) for one test, restored afterwards.
struct TraceVariable : testing::ScopedEnvironment {
    explicit TraceVariable(const char* value) : ScopedEnvironment("FORMLET_TRACE", value) {}
};

TEST(FailureTraceTest, OnlyTheValueOneAsksForTheTrace) {
    struct Case {
        const char* value;
        bool requested;
    };
    for (const Case& c : {Case{"1", true}, Case{"0", false}, Case{"", false}, Case{"yes", false},
                          Case{"10", false}, Case{nullptr, false}}) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        const TraceVariable variable(c.value);
        EXPECT_EQ(FailureTraceRequested(), c.requested);
    }
}

// With the switch on, a failure passed over shows as one line on standard error that names the
// step; with it off, standard error stays empty.
TEST(FailureTraceTest, IgnoredFailuresGoToStandardErrorWhenAsked) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "FORMLET_TRACE=1" : "FORMLET_TRACE unset");
        const TraceVariable variable(on ? "1" : nullptr);
        const IgnoredFailureTrace before = TraceIgnoredFailuresWith(nullptr);
        TraceIgnoredFailuresWhenRequested();
        ::testing::internal::CaptureStderr();
        IgnoringFailure([] { throw Error("the listener is gone"); });
        const std::string written = ::testing::internal::GetCapturedStderr();
        TraceIgnoredFailuresWith(before);
        if (on) {
            EXPECT_TRUE(written.starts_with("formlet: ignored in ")) << written;
            EXPECT_NE(written.find("os/failure_trace_test.cpp:"), std::string::npos) << written;
            EXPECT_TRUE(written.ends_with(": the listener is gone\n")) << written;
        } else {
            EXPECT_EQ(written, "");
        }
    }
}

}  // namespace
}  // namespace formlet
