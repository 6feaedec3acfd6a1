#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "formlet/error.h"

namespace formlet {

// Where a step is written: the call of IgnoringFailure or IgnoringHostFailure, with the name
// of the function that makes it.
struct StepPlace {
    const char* file;
    int line;
    const char* function;
};

// One failure a step passed over: its message, and the step's place.
struct IgnoredFailure {
    std::string_view what;
    StepPlace step;
};

// Receives every failure a step passes over. None is installed unless the program asks for
// one: the process's engine installs the standard-error trace when FORMLET_TRACE=1 (see
// engine/os/failure_trace.h), and tests install their own. Installed once, before the event
// loop runs, on the engine's thread.
using IgnoredFailureTrace = void (*)(const IgnoredFailure& failure) noexcept;

// Installs `trace` (nullptr: none) and returns the one it replaces, for a test to put back.
IgnoredFailureTrace TraceIgnoredFailuresWith(IgnoredFailureTrace trace);

// The trace installed now (nullptr: none).
IgnoredFailureTrace InstalledIgnoredFailureTrace();

// Hands the failure to the installed trace, if any.
void NoteIgnoredFailure(std::string_view what, const StepPlace& step) noexcept;

// Hands the trace a failure that a step found without anything being thrown and passes over,
// such as a posted field that names no control: the same line as a failure IgnoringFailure
// passes over, with the caller's place filled in by the compiler.
inline void NotePassedOver(std::string_view what, const char* file = __builtin_FILE(),
                           int line = __builtin_LINE(),
                           const char* function = __builtin_FUNCTION()) noexcept {
    NoteIgnoredFailure(what, StepPlace{file, line, function});
}

// The trace's line for a failure: "formlet: ignored in <function> (<folder>/<file>:<line>):
// <message>".
std::string IgnoredFailureLine(const IgnoredFailure& failure);

// Runs one step whose failure must not stop the operation around it: a failure of ours
// (Error and what derives from it) is passed over, and the caller goes on with its next step.
// Use it only where skipping a failed step is the intended behaviour, so that the call site
// says so. Anything else the step throws is a programming fault, not a failure to skip: it
// goes on to the caller (in a request, the connection layer answers 500).
// The compiler fills in the caller's place (file, line, function) for the trace, with the
// builtins the standard's source_location is made of: the fuzz build's clang has those, but
// not the header.
template <typename Step>
void IgnoringFailure(Step&& step, const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                     const char* function = __builtin_FUNCTION()) {
    try {
        step();
    } catch (const Error& failure) {
        NoteIgnoredFailure(failure.what(), StepPlace{file, line, function});
    }
}

// The same for steps that run the host program's own code: its handlers, its methods called by
// name, the members of its own kinds. What fails inside the host's code ends only the host's
// step, and the engine goes on; that is whatever the host's code throws, of any type, as an
// exception carries no mark of the code that threw it.
template <typename Step>
void IgnoringHostFailure(Step&& step, const char* file = __builtin_FILE(),
                         int line = __builtin_LINE(), const char* function = __builtin_FUNCTION()) {
    try {
        step();
    } catch (const std::exception& failure) {  // Error among them
        NoteIgnoredFailure(failure.what(), StepPlace{file, line, function});
    } catch (...) {
        NoteIgnoredFailure("an exception that is no std::exception",
                           StepPlace{file, line, function});
    }
}

}  // namespace formlet
