#pragma once

#include <string>

#include "formlet/value.h"

namespace formlet {

class Engine;

// Starts a program and returns its process id at once; a program that cannot be
// started is reported to the caller as an error.
double ShellExecB(const Value& ProgPath, const Value& ExecType);

// Waits `insecs` seconds while the event loop goes on handling sockets and timers.
void pause(Engine& engine, const Value& insecs);

// The value of `KeyName` in config.txt of the engine's config directory, or the empty
// value (after telling the desktop "Cannot locate Key ...") when it is not there.
Value ReadVal(Engine& engine, const std::string& KeyName);

}  // namespace formlet
