/*
 * Finds the executable's directory by reading the /proc/self/exe link and cutting it at its last
 * slash.
 */
#include "engine/os/program_location.h"

#include <unistd.h>

#include <climits>

#include "engine/os/system_call.h"

namespace formlet {

std::string ExecutableDirectory() {
    char path[PATH_MAX];
    const auto length = CheckedSystemCall("readlink /proc/self/exe", [&] {
        return ::readlink("/proc/self/exe", path, sizeof path - 1);
    });
    std::string executable(path, static_cast<std::size_t>(length));
    const auto slash = executable.find_last_of('/');
    // An executable at the root, such as "/prog", has its slash at 0 and yields "/".
    return slash == 0 ? "/" : executable.substr(0, slash);
}

}  // namespace formlet
