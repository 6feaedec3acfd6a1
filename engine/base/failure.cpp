/*
 * Holds the one process-wide trace for passed-over failures: TraceIgnoredFailuresWith sets it,
 * NoteIgnoredFailure hands each failure to it when one is set, and IgnoredFailureLine formats a
 * failure as the trace's line.
 */
#include "engine/base/failure.h"

namespace formlet {
namespace {

IgnoredFailureTrace installedTrace = nullptr;

// The file's folder and name: "server/connections.cpp".
std::string_view ShortFileName(std::string_view path) {
    // For "a/b/c.cpp" the last slash is at 3 and the one before at 1, giving "b/c.cpp"; a path
    // with fewer than two slashes, or only a leading one, comes back whole.
    const std::size_t last = path.rfind('/');
    if (last == std::string_view::npos || last == 0) return path;
    const std::size_t folder = path.rfind('/', last - 1);
    return folder == std::string_view::npos ? path : path.substr(folder + 1);
}

}  // namespace

IgnoredFailureTrace TraceIgnoredFailuresWith(IgnoredFailureTrace trace) {
    const IgnoredFailureTrace previous = installedTrace;
    installedTrace = trace;
    return previous;
}

IgnoredFailureTrace InstalledIgnoredFailureTrace() { return installedTrace; }

void NoteIgnoredFailure(std::string_view what, const StepPlace& step) noexcept {
    if (installedTrace != nullptr) installedTrace(IgnoredFailure{what, step});
}

std::string IgnoredFailureLine(const IgnoredFailure& failure) {
    std::string line = "formlet: ignored in ";
    line += failure.step.function;
    line += " (";
    line += ShortFileName(failure.step.file);
    line += ':';
    line += std::to_string(failure.step.line);
    line += "): ";
    line += failure.what;
    return line;
}

}  // namespace formlet
