#include "engine/os/failure_trace.h"

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "engine/os/files.h"

namespace formlet {

bool FailureTraceRequested() {
    const char* value = std::getenv("FORMLET_TRACE");
    return value != nullptr && std::string_view(value) == "1";
}

void WriteIgnoredFailure(const IgnoredFailure& failure) noexcept {
    try {
        WriteToStandardError(IgnoredFailureLine(failure) + "\n");
    } catch (const std::bad_alloc&) {
        // Making the line is the only step that can fail, when memory runs out; the trace is a
        // diagnosis, and the program goes on without this line rather than end for it.
    }
}

void TraceIgnoredFailuresWhenRequested() {
    if (FailureTraceRequested()) TraceIgnoredFailuresWith(&WriteIgnoredFailure);
}

}  // namespace formlet
