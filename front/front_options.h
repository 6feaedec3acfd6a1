#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace front {

// How the front is run; see Usage() for the command line.
struct FrontOptions {
    std::string host;            // the host program every session runs
    std::string stateDirectory;  // sockets/, pages/ and sessions/ below it
    std::string staticFiles;     // the host's static files, linked into every page directory
    std::string listen;          // where the web server reaches the front; empty: handed over
    std::string frontPage = "default.asp";  // the fourth field of the host's command line
    std::string page = "FMC1{sid}";         // the page a new visitor is sent to
    std::string prefix;                     // before "/s/<sid>/" in addresses (a machine tag)
    std::string socketGroup;                // the web server's group, which may connect
    int maxSessions = 0;                    // 0: from the memory the machine has
    int sessionMiB = 16;                    // memory set aside per session for that figure
    int pool = 0;                           // started sessions kept waiting for visitors
    int startSeconds = 10;                  // a session that does not answer by then is ended
};

std::string Usage();

// The options of `arguments` (without the program name); nullopt with `error` set when they
// are not usable.
std::optional<FrontOptions> ParseFrontOptions(const std::vector<std::string>& arguments,
                                              std::string& error);

// The page a visitor of session `sid` is sent to: `page` with "{sid}" replaced.
std::string PageOfSession(const FrontOptions& options, const std::string& sid);

// How many sessions fit into `availableBytes` at `sessionMiB` each, keeping a quarter of it
// for everything else; at least 1.
int SessionLimitFor(std::uint64_t availableBytes, int sessionMiB);

// The memory available on this machine now (MemAvailable); 0 when it cannot be read.
std::uint64_t AvailableMemory();

}  // namespace front
