#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace front {

// The first of the user ids sessions run as by default: above the ranges systemd gives to users,
// dynamic users and containers, so that no account and no container shares them.
inline constexpr uid_t kFirstSessionUser = 1879048192;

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
    int firstPageSeconds = 10;              // a visitor sent to a session asks for its page by then
    int livenessSeconds = 30;    // how often a session is asked, and how long it has to answer
    int maxLifetimeSeconds = 0;  // 0: a session may live as long as it runs
    std::pair<uid_t, uid_t> users{kFirstSessionUser, kFirstSessionUser + 99999};  // uid range
};

std::string Usage();

// The options of `arguments` (without the program name); nullopt with `error` set when they
// are not usable.
std::optional<FrontOptions> ParseFrontOptions(const std::vector<std::string>& arguments,
                                              std::string& error);

// The page a visitor of session `sid` is sent to: `page` with "{sid}" replaced.
std::string PageOfSession(const FrontOptions& options, const std::string& sid);

// Descriptors the front keeps for itself (its listener, visitors, files). A running session
// holds none in the front: its process is watched with all the others through one descriptor,
// and one taken over from an earlier front only holds one while it is being ended. Asking a
// session whether it answers takes a socket while the question is under way.
inline constexpr std::uint64_t kReservedDescriptors = 64;
// The most questions under way at once; more wait their turn.
inline constexpr std::uint64_t kMostQuestionsAtOnce = 256;

// How many sessions fit into `availableBytes` at `sessionMiB` each, keeping a quarter of it
// for everything else; at least 1.
int SessionLimitFor(std::uint64_t availableBytes, int sessionMiB);

// How many questions may be under way at once with `descriptors` open descriptors: half of those
// beyond the front's own, at most kMostQuestionsAtOnce, at least 1.
int QuestionsAtOnceFor(std::uint64_t descriptors);

// How many descriptors this process may have open (its soft limit).
std::uint64_t DescriptorLimit();

// The memory available on this machine now (MemAvailable); 0 when it cannot be read.
std::uint64_t AvailableMemory();

}  // namespace front
