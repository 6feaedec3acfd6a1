#pragma once

#include <optional>
#include <string>
#include <vector>

#include "front/host_process.h"

namespace front {

// A session's private page directory, filled with the host's static files. Each file that every
// user may read is a hard link to the original where both lie on one file system, so that
// hundreds of sessions share one copy (in the page cache too); any other file is a copy.
// Subdirectories are made as directories of their own, filled the same way. Symbolic links in
// the static files are not followed, so nothing outside them reaches a session: they are
// skipped, and their paths below `staticFiles` returned. Throws SystemError.
//
// With a `user`, the directory, its subdirectories and the copies belong to that user; the
// directory's group is this process's, which may look up names in it (to see when the host
// wrote its page) but not list it (mode 0710). Without, everything is this process's (0700).
// The engine never writes through a file with more than one link, so the shared linked files
// stay as they are.
std::vector<std::string> MakePageDirectory(const std::string& directory,
                                           const std::string& staticFiles,
                                           const std::optional<SessionUser>& user);

// Removes the directory and everything in it without following symbolic links; what is already
// gone is no failure. Directories of another user are taken back first (which needs CAP_CHOWN
// unless they are this process's user's). Returns false when something could not be removed.
bool RemoveTree(const std::string& path);

}  // namespace front
