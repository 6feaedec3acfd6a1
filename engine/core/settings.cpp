/*
 * Builds a path from the HTML page directory, a "/", then the file name.
 */
#include "engine/core/settings.h"

namespace formlet {

std::string PageDirectoryFile(const Settings& settings, std::string_view fileName) {
    std::string path = settings.HTMLPageDirectory;
    path += '/';
    path += fileName;
    return path;
}

}  // namespace formlet
