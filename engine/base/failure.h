#pragma once

#include <exception>

namespace formlet {

// Runs one step whose failure must not stop the operation around it: the failure is
// swallowed and the caller goes on with its next step. Use it only where skipping a
// failed step is the intended behaviour, so that the call site says so.
template <typename Step>
void IgnoringFailure(Step&& step) noexcept {
    try {
        step();
    } catch (const std::exception&) {
        // Skipped on purpose: the caller continues with its next step.
    }
}

// The same for steps that run the host program's own code, which may throw anything.
template <typename Step>
void IgnoringHostFailure(Step&& step) noexcept {
    try {
        step();
    } catch (...) {
        // The host's failure ends only the host's step; the engine goes on.
    }
}

}  // namespace formlet
