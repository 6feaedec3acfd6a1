#pragma once

#include <sys/types.h>

#include <string>

#include "engine/os/system_call.h"

namespace front {

// Listening and connecting stream sockets of the front, non-blocking and closed on exec.

// A socket listening at `path` (replacing a socket file left there; anything else at the path is
// refused with Error), whose file gets `mode` (0660: its owner and the group of the web server
// may connect). Throws SystemError.
formlet::FileDescriptor ListenOnUnixSocket(const std::string& path, unsigned mode, int backlog);

// Makes `uid` the owner of the socket file at `path`, keeping its group. Throws SystemError.
void GiveSocketToUser(const std::string& path, uid_t uid);

// A socket listening on `address` ("127.0.0.1:8080", or "unix:/run/front.sock").
formlet::FileDescriptor ListenOn(const std::string& address);

// A connection to the socket at `path` under way (or made): the caller waits for it to become
// writable. Throws SystemError when nobody listens there.
formlet::FileDescriptor ConnectToUnixSocket(const std::string& path);

// The next waiting connection of a listening socket, non-blocking; an invalid descriptor when
// none is waiting or none could be taken, with errno telling which (EAGAIN: none waits; EMFILE
// or ENFILE: no descriptor is left for it).
formlet::FileDescriptor AcceptConnection(const formlet::FileDescriptor& listener);

// Writes what the socket takes at once; returns how many bytes went, 0 when it would block or
// the peer has gone (the front's answers are small enough for one write).
std::size_t SendSome(const formlet::FileDescriptor& socket, std::string_view bytes);

// Appends what can be read now to `into`; false once the peer has closed or failed.
bool ReceiveSome(const formlet::FileDescriptor& socket, std::string& into, std::size_t limit);

}  // namespace front
