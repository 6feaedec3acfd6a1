#pragma once

#include <string>
#include <string_view>

#include "engine/http/mime_table.h"
#include "engine/state/engine_state.h"
#include "formlet/value.h"

namespace formlet {

// The page shown in place of a file that does not exist or may not be served.
inline constexpr std::string_view kNotFoundPage = "404b.html";

// True when an ordinary file exists at `path` (after following symbolic links); a
// directory does not count.
bool FileExists(const std::string& path);

// Maps a request path to the file of the page directory (the settings' HTMLPageDirectory) that
// answers it, sets ResolvedPath and ResolvedToNotFound, and returns the path. The path loses its
// leading "/" and is otherwise used as it is (no percent decoding), joined to the directory with
// "/" (PageDirectoryFile). Every request stays inside the directory: a path with a ".." segment, a
// backslash, a NUL, or an encoded dot, slash or backslash ("%2e", "%2f", "%5c", any case), and a
// path whose file lies outside the directory once symbolic links are followed, gets the not-found
// page, as do a missing file, a directory and the root "/".
std::string ResolvePath(EngineState& state, std::string_view path);

// Sets ResolvedPath to the not-found page of the page directory, marked as standing in for what
// was asked (ResolvedToNotFound), and returns it.
std::string ResolveToNotFound(EngineState& state);

// The text of a file, every line followed by CR LF; an empty value when the file cannot be
// read. Never fails.
Value ReturnFileRO(const std::string& fn);

}  // namespace formlet
