/*
 * Runs one step with FORMLET_TRACE set to 1 and the trace it asks for installed, capturing
 * standard error through gtest. The trace installed before is put back on both the normal and the
 * throwing path. The captured text is split into lines.
 */
#include "tests/support/trace_lines.h"

#include <gtest/gtest.h>

#include "engine/base/failure.h"
#include "engine/base/text.h"
#include "engine/os/failure_trace.h"
#include "tests/support/scoped_environment.h"

namespace formlet::testing {

std::vector<std::string> TraceLinesOf(const std::function<void()>& step) {
    const ScopedEnvironment variable("FORMLET_TRACE", "1");
    // Passing nullptr hands back the trace in place, which is reinstalled after the step.
    const IgnoredFailureTrace before = TraceIgnoredFailuresWith(nullptr);
    TraceIgnoredFailuresWhenRequested();
    ::testing::internal::CaptureStderr();
    try {
        step();
    } catch (...) {
        ::testing::internal::GetCapturedStderr();
        TraceIgnoredFailuresWith(before);
        throw;
    }
    const std::string written = ::testing::internal::GetCapturedStderr();
    TraceIgnoredFailuresWith(before);
    std::vector<std::string> lines = Split(written, "\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();  // after the last line end
    return lines;
}

}  // namespace formlet::testing
