#include "engine/os/desktop_face.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace formlet {

namespace {

// The directory this library was loaded from, found through the address of one of its own
// functions; empty when the loader cannot tell.
std::string OwnLibraryDirectory() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&DisplayPresent), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    const std::string path = info.dli_fname;
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string LastLoaderError() {
    const char* reason = ::dlerror();
    return reason != nullptr ? reason : "unknown reason";
}

// The library beside libformlet (the build tree and an install keep them together), else
// wherever the dynamic loader finds it. It stays loaded for the rest of the process.
void* OpenDesktopLibrary(std::string& failure) {
    std::vector<std::string> candidates;
    const std::string own = OwnLibraryDirectory();
    if (!own.empty()) candidates.push_back(own + "/" + kDesktopLibraryName);
    candidates.emplace_back(kDesktopLibraryName);
    for (const std::string& candidate : candidates) {
        if (void* library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
        failure = LastLoaderError();
    }
    return nullptr;
}

}  // namespace

bool DisplayPresent() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

std::unique_ptr<DesktopFace> LoadDesktopFace(DesktopUser& user, std::string& failure) {
    if (!DisplayPresent()) {
        failure = "no display (DISPLAY is not set)";
        return nullptr;
    }
    void* library = OpenDesktopLibrary(failure);
    if (library == nullptr) return nullptr;
    void* symbol = ::dlsym(library, kOpenDesktopFaceSymbol);
    if (symbol == nullptr) {
        failure = std::string(kDesktopLibraryName) + " lacks " + kOpenDesktopFaceSymbol;
        return nullptr;
    }
    OpenDesktopFaceFunction open = nullptr;
    std::memcpy(&open, &symbol, sizeof open);
    return std::unique_ptr<DesktopFace>(open(user, failure));
}

}  // namespace formlet
