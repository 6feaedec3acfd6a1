/*
 * Loads the desktop face. LoadDesktopFace checks for a display and opens the library beside the
 * program's own, then OpenDesktopPlugin looks up the entry symbol and calls it. On a missing
 * display, library or symbol, the reason goes into `failure` and null is returned.
 */
#include "engine/server/desktop_plugin.h"

#include <cstring>

#include "engine/os/desktop.h"
#include "engine/os/shared_library.h"

namespace formlet {

std::unique_ptr<DesktopFace> OpenDesktopPlugin(void* library, DesktopUser& user,
                                               std::string& failure) {
    void* symbol = LibrarySymbol(library, kDesktopPluginEntry);
    if (symbol == nullptr) {
        failure = std::string(kDesktopLibraryName) + " lacks " + kDesktopPluginEntry +
                  " (a plug-in of another version)";
        return nullptr;
    }
    DesktopPluginEntry open = nullptr;
    // The symbol's address is copied byte for byte into the function pointer type rather than cast
    // from void*.
    std::memcpy(&open, &symbol, sizeof open);
    return std::unique_ptr<DesktopFace>(open(user, InstalledIgnoredFailureTrace(), failure));
}

std::unique_ptr<DesktopFace> LoadDesktopFace(DesktopUser& user, std::string& failure) {
    if (!DisplayPresent()) {
        failure = "no display (DISPLAY is not set)";
        return nullptr;
    }
    void* library = OpenLibraryBesideOwn(kDesktopLibraryName, failure);
    if (library == nullptr) return nullptr;
    return OpenDesktopPlugin(library, user, failure);
}

}  // namespace formlet
