/*
 * Derives page-directory file paths and their permission bits from Settings.
 */
#include "engine/state/settings.h"

namespace formlet {

std::string PageDirectoryFile(const Settings& settings, std::string_view fileName) {
    std::string path = settings.HTMLPageDirectory;
    path += '/';
    path += fileName;
    return path;
}

unsigned PageFileMode(const Settings& settings) {
    // Masking keeps only the nine permission bits, e.g. 04644 becomes 0644.
    return static_cast<unsigned>(settings.pageFileMode) & 0777U;
}

}  // namespace formlet
