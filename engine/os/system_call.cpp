#include "engine/os/system_call.h"

#include <unistd.h>

#include "formlet/error.h"

namespace formlet {

void ThrowSystemError(const char* what, int errorNumber) { throw SystemError(what, errorNumber); }

void FileDescriptor::Reset(int fd) {
    if (fd_ >= 0) {
        // A failing close leaves nothing to recover: the descriptor is released either way.
        ::close(fd_);
    }
    fd_ = fd;
}

}  // namespace formlet
