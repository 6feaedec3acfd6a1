/*
 * Parses and checks the front's command line into FrontOptions, and derives its limits from the
 * machine: sessions from available memory and questions at once from the descriptor limit. A table
 * maps each option name to a closure that stores its value into the options being built and
 * reports whether the value was usable. Options come in name–value pairs. Checks across fields run
 * once every pair has been read: missing --host or --state, an unusable prefix or page, and a
 * front page holding ":" are all refused.
 */
#include "front/front_options.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>

#include "engine/os/files.h"
#include "front/session_users.h"

namespace front {

namespace {

// The whole text must be a decimal number within [least, most]. "10s" stops at 's', and " 5" or
// "+5" are not read by from_chars at all, so each gives nullopt.
std::optional<int> Count(const std::string& text, int least, int most) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value < least ||
        value > most) {
        return std::nullopt;
    }
    return value;
}

// A prefix is empty or "/" and letters, digits, "-" and "_": it is written into Location
// headers and nginx locations as it is.
bool IsUsablePrefix(const std::string& prefix) {
    if (prefix.empty()) return true;
    // "/" alone is too short, and 32 characters including the slash allows at most 31 after it.
    if (prefix[0] != '/' || prefix.size() < 2 || prefix.size() > 32) return false;
    for (char c : prefix.substr(1)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!plain) return false;
    }
    return true;
}

// A page name is written into a Location header and a request line: printable, no blank, no
// "/", and it names the session.
bool IsUsablePage(const std::string& page) {
    // At most 100 characters. Blanks and control characters fall under c <= ' '. Bytes of 128 or
    // more are refused either way: they are negative where char is signed, or at least 127 where
    // it is not.
    if (page.empty() || page.size() > 100 || page.find("{sid}") == std::string::npos) return false;
    for (char c : page) {
        if (c <= ' ' || c >= 127 || c == '/' || c == '?' || c == '#' || c == '%') return false;
    }
    return true;
}

}  // namespace

std::string Usage() {
    return "usage: formlet-front --host PROGRAM --state DIRECTORY [options]\n"
           "  --static DIRECTORY    the host's static files, linked into every page directory\n"
           "  --listen ADDRESS      127.0.0.1:PORT or unix:PATH (default: the socket handed\n"
           "                        over at start, LISTEN_FDS)\n"
           "  --front-page NAME     fourth field of the host's command line (default.asp)\n"
           "  --page NAME           the page a new visitor is sent to (FMC1{sid})\n"
           "  --prefix /TAG         before /s/<sid>/ in addresses, for a machine behind a\n"
           "                        balancer (none)\n"
           "  --socket-group GROUP  the web server's group: it may connect to the sessions\n"
           "                        (and to the front's own socket given with --listen unix:)\n"
           "  --max-sessions N      sessions at most (default: from the memory available)\n"
           "  --session-mib N       memory to count per session for that default (16)\n"
           "  --pool N              started sessions kept ready for new visitors (0)\n"
           "  --start-seconds N     a session not answering by then is ended (10)\n"
           "  --first-page-seconds N  a session whose visitor has not asked for its page\n"
           "                        by then is ended (10); the host writes the page file\n"
           "                        <page>.html then (its SolutionName is the --page value)\n"
           "  --liveness-seconds N  every session is asked this often whether it answers,\n"
           "                        and one that does not answer within it is ended (30)\n"
           "  --max-lifetime-seconds N  sessions are ended after this long (0: never)\n"
           "  --users FIRST-LAST    the user ids sessions run as, one each\n"
           "                        (1879048192-1879148191)\n";
}

std::optional<FrontOptions> ParseFrontOptions(const std::vector<std::string>& arguments,
                                              std::string& error) {
    FrontOptions options;
    // The setter stores even an empty value before reporting failure. A failure ends the whole
    // parse, so that empty value is never returned.
    const auto text = [](std::string& field) {
        return [&field](const std::string& value) {
            field = value;
            return !value.empty();
        };
    };
    // On a refused value the field keeps its default.
    const auto count = [](int& field, int least, int most) {
        return [&field, least, most](const std::string& value) {
            const std::optional<int> parsed = Count(value, least, most);
            if (parsed) field = *parsed;
            return parsed.has_value();
        };
    };
    const std::map<std::string, std::function<bool(const std::string&)>> setters = {
        {"--host", text(options.host)},
        {"--state", text(options.stateDirectory)},
        {"--static", text(options.staticFiles)},
        {"--listen", text(options.listen)},
        {"--front-page", text(options.frontPage)},
        {"--page", text(options.page)},
        {"--prefix", text(options.prefix)},
        {"--socket-group", text(options.socketGroup)},
        {"--max-sessions", count(options.maxSessions, 1, 1000000)},
        {"--session-mib", count(options.sessionMiB, 1, 1 << 20)},
        {"--pool", count(options.pool, 0, 10000)},
        {"--start-seconds", count(options.startSeconds, 1, 3600)},
        {"--first-page-seconds", count(options.firstPageSeconds, 1, 3600)},
        {"--liveness-seconds", count(options.livenessSeconds, 1, 3600)},
        {"--max-lifetime-seconds", count(options.maxLifetimeSeconds, 0, 100000000)},
        {"--users",
         [&options](const std::string& value) {
             // The user range is stored only when it parses.
             const auto range = ParseUserRange(value);
             if (range) options.users = *range;
             return range.has_value();
         }},
    };
    // Stepping by two keeps a value from ever being read as an option name. A repeated option
    // overwrites the earlier one: "--pool 3 --pool 5" leaves 5.
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        const auto setter = setters.find(arguments[i]);
        if (setter == setters.end()) {
            error = "unknown option " + arguments[i];
            return std::nullopt;
        }
        // A name at the end with no value after it, such as a lone "--pool", fails here.
        if (i + 1 == arguments.size() || !setter->second(arguments[i + 1])) {
            error = "option " + arguments[i] + " needs a usable value";
            return std::nullopt;
        }
    }
    // Checked only after the loop, so --host and --state may appear anywhere among the options.
    if (options.host.empty() || options.stateDirectory.empty()) {
        error = "--host and --state are needed";
        return std::nullopt;
    }
    if (!IsUsablePrefix(options.prefix)) {
        error = "--prefix is \"/\" and up to 31 letters, digits, \"-\" or \"_\"";
        return std::nullopt;
    }
    if (!IsUsablePage(options.page)) {
        error = "--page is one path segment holding {sid}";
        return std::nullopt;
    }
    // The session's host command line is built as "0:0:<sid>:<front page>", so a colon in the
    // front page would shift the fields.
    if (options.frontPage.find(':') != std::string::npos) {
        error = "--front-page cannot hold \":\", which separates the host's command line fields";
        return std::nullopt;
    }
    return options;
}

std::string PageOfSession(const FrontOptions& options, const std::string& sid) {
    std::string page = options.page;
    // Every occurrence is replaced: "FMC1{sid}" with sid "ab" gives "FMC1ab".
    for (std::size_t at; (at = page.find("{sid}")) != std::string::npos;) {
        page.replace(at, 5, sid);
    }
    return page;
}

int SessionLimitFor(std::uint64_t availableBytes, int sessionMiB) {
    // sessionMiB is at most 1 << 20, so the shift gives at most 2^40 and stays within 64 bits.
    const std::uint64_t perSession = static_cast<std::uint64_t>(sessionMiB) << 20;
    // Dividing before multiplying keeps large byte counts from overflowing. For example,
    // 8589934592 bytes / 4 * 3 = 6442450944, and divided by 16 MiB (16777216) that gives 384
    // sessions.
    const std::uint64_t inMemory = availableBytes / 4 * 3 / perSession;
    // Unreadable memory (0) still yields one session.
    return static_cast<int>(std::clamp<std::uint64_t>(inMemory, 1, 1000000));
}

int QuestionsAtOnceFor(std::uint64_t descriptors) {
    // 1024 descriptors give (1024 - 64) / 2 = 480, capped to 256; 100 give 18; 64 or fewer give 1
    // after the clamp.
    const std::uint64_t spare =
        descriptors > kReservedDescriptors ? (descriptors - kReservedDescriptors) / 2 : 0;
    return static_cast<int>(std::clamp<std::uint64_t>(spare, 1, kMostQuestionsAtOnce));
}

std::uint64_t DescriptorLimit() {
    rlimit limit{};
    // A failed call or an unlimited soft limit both count as 1000000.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 1000000;
    }
    return limit.rlim_cur;
}

std::uint64_t AvailableMemory() {
    // A missing or unreadable file gives 0, which SessionLimitFor turns into a single session
    // unless --max-sessions is given.
    const std::optional<std::string> meminfo = formlet::ReadWholeFile("/proc/meminfo");
    if (!meminfo) return 0;
    const std::size_t at = meminfo->find("MemAvailable:");
    if (at == std::string::npos) return 0;
    // 13 is the length of "MemAvailable:". strtoull skips the blanks before the figure.
    return std::strtoull(meminfo->c_str() + at + 13, nullptr, 10) * 1024;  // the figure is in kB
}

}  // namespace front
