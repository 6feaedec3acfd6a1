#pragma once

#include <string>

#include "formlet/value.h"

namespace formlet {

class Engine;

// A session identifier: 20 upper-case hexadecimal digits in 10 pairs, each pair a
// random number from 1 to 255 (so "00" never occurs), drawn from the operating
// system's random source so that identifiers cannot be guessed.
std::string GenSessionID();
std::string RandomHexString();

// Starts a program and returns its process id at once; a program that cannot be
// started is reported to the caller as an error.
double ShellExecB(const Value& ProgPath, const Value& ExecType);

// Waits `insecs` seconds while the event loop goes on handling sockets and timers.
void pause(Engine& engine, const Value& insecs);

// The value of `KeyName` in config.txt of the engine's config directory, or the empty
// value (after telling the desktop "Cannot locate Key ...") when it is not there.
Value ReadVal(Engine& engine, const std::string& KeyName);

}  // namespace formlet
