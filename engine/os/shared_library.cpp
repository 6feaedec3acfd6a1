#include "engine/os/shared_library.h"

#include <dlfcn.h>

#include <vector>

namespace formlet {

namespace {

// The directory this library was loaded from, found through the address of one of its own
// functions; empty when the loader cannot tell.
std::string OwnLibraryDirectory() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&OpenLibraryBesideOwn), &info) == 0 ||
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

}  // namespace

void* OpenLibraryBesideOwn(const std::string& fileName, std::string& failure) {
    std::vector<std::string> candidates;
    const std::string own = OwnLibraryDirectory();
    if (!own.empty()) candidates.push_back(own + "/" + fileName);
    candidates.push_back(fileName);
    for (const std::string& candidate : candidates) {
        if (void* library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
        failure = LastLoaderError();
    }
    return nullptr;
}

void* LibrarySymbol(void* library, const char* name) { return ::dlsym(library, name); }

}  // namespace formlet
