#pragma once

#include <optional>
#include <string>

#include "engine/os/system_call.h"

namespace formlet {

// The descriptor where a starting process finds the first socket handed to it.
inline constexpr int kFirstInheritedDescriptor = 3;

// A listening socket handed to this process when it was started, after the convention of
// systemd's socket activation: LISTEN_PID holds the process id the sockets are meant for,
// LISTEN_FDS how many descriptors were handed over, the first at `firstDescriptor` (3 unless a
// test chooses another). The socket is a stream socket that listens, TCP or Unix-domain.
//
// Once the variables have been read they are removed from the environment, whether or not they
// were meant for this process, so that programs this one starts do not take them for theirs.
// The socket taken becomes non-blocking and is closed on exec; so are the further descriptors
// handed over, which stay unused.
//
// nullopt when no socket was handed to this process. Throws Error when the variables name this
// process but the descriptor is no listening stream socket.
std::optional<FileDescriptor> TakeInheritedListener(
    int firstDescriptor = kFirstInheritedDescriptor);

// Whether LISTEN_PID and LISTEN_FDS say that a socket was handed to this process, without
// taking it or touching the environment: a program may check its command line with it first.
bool ListenerHandedOver();

// A second descriptor of the same open socket or file, closed on exec.
FileDescriptor DuplicateDescriptor(const FileDescriptor& descriptor);

// What a listening socket is bound to, for messages: "port 8000" or "unix:/run/x.sock".
std::string ListeningAddress(const FileDescriptor& socket);

}  // namespace formlet
