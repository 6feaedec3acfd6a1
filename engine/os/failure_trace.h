#pragma once

#include "engine/base/failure.h"

namespace formlet {

// Whether the environment asks for every ignored failure to be shown: FORMLET_TRACE=1.
bool FailureTraceRequested();

// Writes the failure's line (IgnoredFailureLine) to standard error.
void WriteIgnoredFailure(const IgnoredFailure& failure) noexcept;

// Installs WriteIgnoredFailure as the trace of ignored failures when FailureTraceRequested.
// The process's engine calls it once, when it is made; so does formlet-front.
void TraceIgnoredFailuresWhenRequested();

}  // namespace formlet
