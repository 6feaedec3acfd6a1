#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/os/system_call.h"
#include "formlet/value.h"

namespace formlet {

class Engine;

// The connection layer: accepts browser connections on socket members 1..100 (when all
// are taken, in place of the one open longest without completing its request),
// collects each connection's bytes until its request is complete, hands the request
// to the router and closes the connection once its answer has gone out.

// Starts serving: purges stale page files, notes the start form, opens the listening
// member on HTTPPort and builds the MIME table. A listening socket handed to the process at
// start (LISTEN_FDS, LISTEN_PID) is served instead of HTTPPort, which is then not bound. Every step
// from choosing the port on is skipped when it fails, so a port that is taken leaves nothing
// listening and is not reported. `showStatus` receives the texts of the port and directory labels.
void StartServer(
    Engine& engine,
    const std::function<void(const std::string& port, const std::string& dir)>& showStatus);
// Closes the listener and destroys every connection member.
void unloadControls(Engine& engine);
// Closes member ConnId and counts it down once if it carried an open connection. A value that
// is no number closes nothing; a number outside the 16-bit range throws HostError.
void TerminateConnection(Engine& engine, const Value& ConnId);
void AdjustConnectionCount(Engine& engine, int delta);
// Takes a pending connection on `member`; returns false when the accept failed.
bool AcceptConnection(Engine& engine, int member, std::int32_t requestId);
// Takes `socket`, a connected stream socket (one end of a socket pair), as a browser's connection
// accepted by the listener: on the lowest free member, or in place of the connection waiting
// longest, as OnConnectionRequest does. From then on it is served as any other connection.
// Returns false when every member is being answered, and `socket` is closed.
bool AcceptInMemoryConnection(Engine& engine, FileDescriptor socket);

// Socket events of the array.
void OnConnectionRequest(Engine& engine, int index, std::int32_t requestId);
void OnDataArrival(Engine& engine, int index);
void OnSendComplete(Engine& engine, int index);

}  // namespace formlet
