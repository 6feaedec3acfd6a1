#include "engine/base/failure.h"

namespace formlet {
namespace {

IgnoredFailureTrace installedTrace = nullptr;

// "void formlet::{anonymous}::SendStatus(formlet::ConnectionSink&, int)" gives "SendStatus";
// a member function keeps its class ("Engine::Stop").
std::string_view ShortFunctionName(std::string_view name) {
    name = name.substr(0, name.find('('));
    if (const std::size_t blank = name.rfind(' '); blank != std::string_view::npos)
        name.remove_prefix(blank + 1);
    for (const std::string_view prefix :
         {"formlet::", "{anonymous}::", "(anonymous namespace)::"}) {
        while (name.starts_with(prefix)) name.remove_prefix(prefix.size());
    }
    return name;
}

// The file's folder and name: "server/connections.cpp".
std::string_view ShortFileName(std::string_view path) {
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

void NoteIgnoredFailure(std::string_view what, const std::source_location& step) noexcept {
    if (installedTrace != nullptr) installedTrace(IgnoredFailure{what, step});
}

std::string IgnoredFailureLine(const IgnoredFailure& failure) {
    std::string line = "formlet: ignored in ";
    line += ShortFunctionName(failure.step.function_name());
    line += " (";
    line += ShortFileName(failure.step.file_name());
    line += ':';
    line += std::to_string(failure.step.line());
    line += "): ";
    line += failure.what;
    return line;
}

}  // namespace formlet
