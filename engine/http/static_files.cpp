#include "engine/http/static_files.h"

#include "engine/base/failure.h"
#include "engine/base/text.h"
#include "engine/os/files.h"
#include "engine/render/page_assembly.h"
#include "engine/state/settings.h"

namespace formlet {

namespace {

// Names that could leave the directory before the file system is even asked.
bool LooksLikeEscape(std::string_view fileName) {
    if (fileName.find('\\') != std::string_view::npos) return true;
    if (fileName.find('\0') != std::string_view::npos) return true;
    for (const std::string_view encoded : {"%2E", "%2F", "%5C"}) {
        if (ContainsIgnoreCase(fileName, encoded)) return true;
    }
    for (const std::string_view segment : SplitView(fileName, "/")) {
        if (segment == "..") return true;
    }
    return false;
}

// True when `path` exists as an ordinary file whose real location, symbolic links
// followed, lies below the real location of `directory`.
bool IsServableFile(const std::string& path, const std::string& directory) {
    if (!FileExists(path)) return false;
    // With no symbolic link anywhere on the path it lies where it reads: below the directory
    // it was joined to, as ".." was refused before. Only links need the real locations.
    if (!directory.empty() && ResolvesWithoutLinks(path)) return true;
    const auto realDirectory = CanonicalPath(directory);
    const auto realFile = CanonicalPath(path);
    if (!realDirectory || !realFile) return false;
    const std::string prefix = *realDirectory == "/" ? "/" : *realDirectory + "/";
    return realFile->compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool FileExists(const std::string& path) { return IsRegularFile(path); }

std::string ResolvePath(EngineState& state, std::string_view path) {
    const std::string_view fileName =
        path == "/" || path.empty() ? std::string_view() : path.substr(1);
    const std::string candidate = PageDirectoryFile(state.settings, fileName);
    const bool servable = !fileName.empty() && !LooksLikeEscape(fileName) &&
                          IsServableFile(candidate, state.settings.HTMLPageDirectory);
    if (!servable) return ResolveToNotFound(state);
    state.ResolvedToNotFound = false;
    state.ResolvedPath = candidate;
    return state.ResolvedPath;
}

std::string ResolveToNotFound(EngineState& state) {
    state.ResolvedToNotFound = true;
    state.ResolvedPath = PageDirectoryFile(state.settings, kNotFoundPage);
    return state.ResolvedPath;
}

Value ReturnFileRO(const std::string& fn) {
    Value text;
    IgnoringFailure([&] {
        if (auto content = ReadTextFile(fn)) text = Value(std::move(*content));
    });
    return text;
}

}  // namespace formlet
