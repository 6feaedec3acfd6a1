#pragma once

#include <string>

namespace front {

// A session's private page directory: made with mode 0700 and filled with the host's static
// files. Each file is a hard link to the original where both lie on one file system, so that
// hundreds of sessions share one copy (in the page cache too); elsewhere it is a copy.
// Subdirectories are made as directories of their own, filled the same way. Throws SystemError.
//
// A host writes into its page directory only files of its own (its page file, picture bitmaps,
// progress pages); those are new files of the session's and never the shared linked ones.
void MakePageDirectory(const std::string& directory, const std::string& staticFiles);

// Removes the directory and everything in it without following symbolic links; what is already
// gone is no failure. Returns false when something could not be removed.
bool RemoveTree(const std::string& path);

}  // namespace front
