#include "engine/platform/system_call.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/platform/error.h"

namespace formlet {

SystemError::SystemError(const std::string& what, int errorNumber)
    : Error(what + ": " + std::strerror(errorNumber)), errorNumber_(errorNumber) {}

void ThrowSystemError(const char* what, int errorNumber) { throw SystemError(what, errorNumber); }

void FileDescriptor::Reset(int fd) {
    if (fd_ >= 0) {
        // A failing close leaves nothing to recover: the descriptor is released either way.
        ::close(fd_);
    }
    fd_ = fd;
}

}  // namespace formlet
