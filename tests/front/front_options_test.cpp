/*
 * These tests cover the front's command-line parsing. ParseFrontOptions takes the argument list
 * and an error string and returns an optional FrontOptions, which is empty on refusal. The tests
 * check every default and each range and character limit, confirm that refusal messages match word
 * for word, and pin the full Usage text. They also check how PageOfSession builds a page name, and
 * how the session limit and the number of questions at once are derived from memory and
 * descriptors. Most cases go through the Parse helper; cases that check the message call
 * ParseFrontOptions directly.
 */
#include "front/front_options.h"

#include <gtest/gtest.h>

namespace front {
namespace {

// Puts the two required options first and appends the case's own arguments, dropping the error
// text, so only acceptance or refusal is seen. When an option is repeated, the later one is read
// back, as the --host case at 146 shows.
std::optional<FrontOptions> Parse(std::vector<std::string> extra) {
    std::vector<std::string> arguments{"--host", "/bin/site", "--state", "/var/lib/f"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::string error;
    return ParseFrontOptions(arguments, error);
}

TEST(FrontOptions, ValuesAreTakenAndUnusableOnesRefused) {
    const auto options =
        Parse({"--max-sessions", "7", "--pool", "2", "--prefix", "/m2", "--static", "/srv/pages",
               "--page", "Main{sid}", "--first-page-seconds", "4", "--liveness-seconds", "5",
               "--max-lifetime-seconds", "3600", "--users", "70000-70009"});
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(options->maxSessions, 7);
    EXPECT_EQ(options->pool, 2);
    EXPECT_EQ(options->prefix, "/m2");
    EXPECT_EQ(options->firstPageSeconds, 4);
    EXPECT_EQ(options->livenessSeconds, 5);
    EXPECT_EQ(options->maxLifetimeSeconds, 3600);
    // --users FIRST-LAST is read into a pair of user ids, first and last inclusive.
    EXPECT_EQ(options->users, (std::pair<uid_t, uid_t>{70000, 70009}));
    // Parse with no extras must succeed, since it is dereferenced without a check.
    const FrontOptions defaults = *Parse({});
    EXPECT_EQ(defaults.firstPageSeconds, 10);
    EXPECT_EQ(defaults.livenessSeconds, 30);
    EXPECT_EQ(defaults.maxLifetimeSeconds, 0);
    // The default range holds 100000 ids: 1879148191 - 1879048192 + 1.
    EXPECT_EQ(defaults.users, (std::pair<uid_t, uid_t>{1879048192, 1879148191}));
    // PageOfSession puts the session id in place of {sid}: "Main{sid}" becomes "Main" followed by
    // the 20-character id. With no --page, the default "FMC1{sid}" gives "FMC1…".
    EXPECT_EQ(PageOfSession(*options, "0123456789ABCDEF0123"), "Main0123456789ABCDEF0123");
    EXPECT_EQ(PageOfSession(*Parse({}), "0123456789ABCDEF0123"), "FMC10123456789ABCDEF0123");

    // Each case is appended after the required options and must be refused. For example, "/m2/"
    // has a trailing slash, "/a\r\nX: y" holds a line break, a --users first id of 0 or a last of
    // 4294967295 is refused, and an empty --host is refused even though a valid one came earlier.
    const std::vector<std::vector<std::string>> refused = {
        {"--max-sessions", "0"},
        {"--max-sessions", "x"},
        {"--pool", "-1"},
        {"--max-sessions"},
        {"--unknown", "1"},
        {"--prefix", "m2"},
        {"--prefix", "/m 2"},
        {"--prefix", "/m2/"},
        {"--prefix", "/a\r\nX: y"},
        {"--page", "FMC1"},
        {"--page", "a/{sid}"},
        {"--page", "{sid} x"},
        {"--front-page", "a:b"},
        {"--host", ""},
        {"--first-page-seconds", "0"},
        {"--liveness-seconds", "0"},
        {"--max-lifetime-seconds", "-1"},
        {"--users", "5"},
        {"--users", "9-8"},
        {"--users", "0-10"},
        {"--users", "1-4294967295"},
        {"--users", "1-x"},
    };
    for (const auto& extra : refused) {
        // For the one-element case {"--max-sessions"}, the option name is printed twice, because
        // extra[0] and extra.back() are the same element.
        EXPECT_FALSE(Parse(extra).has_value()) << extra[0] << " " << extra.back();
    }
    std::string error;
    // Without --state the whole line is refused, and the error names the missing option.
    EXPECT_FALSE(ParseFrontOptions({"--host", "/bin/site"}, error).has_value());
    EXPECT_NE(error.find("--state"), std::string::npos);
}

// Every option that takes a count, at each end of its range and one past it: the value at an end
// is taken and read back, the one past it refused with the option named.
TEST(FrontOptions, EveryCountIsTakenAtItsEndsAndRefusedOnePast) {
    // A pointer to an int member of FrontOptions lets one loop set and read back every count
    // option.
    struct Range {
        const char* option;
        int FrontOptions::*field;
        long long least;
        long long most;
    };
    // The bounds are inclusive. --pool and --max-lifetime-seconds accept 0; the others start at 1.
    // --session-mib tops out at 1048576.
    const Range ranges[] = {
        {"--max-sessions", &FrontOptions::maxSessions, 1, 1000000},
        {"--session-mib", &FrontOptions::sessionMiB, 1, 1 << 20},
        {"--pool", &FrontOptions::pool, 0, 10000},
        {"--start-seconds", &FrontOptions::startSeconds, 1, 3600},
        {"--first-page-seconds", &FrontOptions::firstPageSeconds, 1, 3600},
        {"--liveness-seconds", &FrontOptions::livenessSeconds, 1, 3600},
        {"--max-lifetime-seconds", &FrontOptions::maxLifetimeSeconds, 0, 100000000},
    };
    for (const Range& range : ranges) {
        SCOPED_TRACE(range.option);
        for (long long taken : {range.least, range.most}) {
            const auto options = Parse({range.option, std::to_string(taken)});
            ASSERT_TRUE(options.has_value()) << taken;
            // `.*` reads, through the member pointer, the field this option should have set.
            EXPECT_EQ((*options).*range.field, taken);
        }
        // The value just outside each end, e.g. -1 for --pool and 0 for --start-seconds, must be
        // refused with the exact message naming the option.
        for (long long refused : {range.least - 1, range.most + 1}) {
            std::vector<std::string> arguments{"--host",     "/bin/site",  "--state",
                                               "/var/lib/f", range.option, std::to_string(refused)};
            std::string error;
            EXPECT_FALSE(ParseFrontOptions(arguments, error).has_value()) << refused;
            EXPECT_EQ(error, std::string("option ") + range.option + " needs a usable value");
        }
        // A count is decimal digits alone, with nothing before or after them.
        for (const char* notACount : {"", " 5", "5 ", "+5", "5x", "0x10", "1e3", "2.0"}) {
            EXPECT_FALSE(Parse({range.option, notACount}).has_value()) << '"' << notACount << '"';
        }
    }
}

// Every option's default, and every option that takes text read back as given.
TEST(FrontOptions, EveryOptionHasItsDefaultAndEveryTextIsTaken) {
    // A maxSessions of 0 stands for "not given"; the usage text says the real limit then comes
    // from available memory.
    const FrontOptions defaults = *Parse({});
    EXPECT_EQ(defaults.host, "/bin/site");
    EXPECT_EQ(defaults.stateDirectory, "/var/lib/f");
    EXPECT_EQ(defaults.staticFiles, "");
    EXPECT_EQ(defaults.listen, "");
    EXPECT_EQ(defaults.frontPage, "default.asp");
    EXPECT_EQ(defaults.page, "FMC1{sid}");
    EXPECT_EQ(defaults.prefix, "");
    EXPECT_EQ(defaults.socketGroup, "");
    EXPECT_EQ(defaults.maxSessions, 0);
    EXPECT_EQ(defaults.sessionMiB, 16);
    EXPECT_EQ(defaults.pool, 0);
    EXPECT_EQ(defaults.startSeconds, 10);
    EXPECT_EQ(defaults.firstPageSeconds, 10);
    EXPECT_EQ(defaults.livenessSeconds, 30);
    EXPECT_EQ(defaults.maxLifetimeSeconds, 0);
    EXPECT_EQ(defaults.users, (std::pair<uid_t, uid_t>{1879048192, 1879148191}));
    // kFirstSessionUser is the first id of the default users range, so the two must change
    // together.
    EXPECT_EQ(kFirstSessionUser, 1879048192u);

    // The same member-pointer approach as Range, here for the text options.
    struct Text {
        const char* option;
        std::string FrontOptions::*field;
        const char* value;
    };
    const Text texts[] = {
        {"--host", &FrontOptions::host, "/opt/other"},
        {"--state", &FrontOptions::stateDirectory, "/srv/state"},
        {"--static", &FrontOptions::staticFiles, "/srv/pages"},
        {"--listen", &FrontOptions::listen, "unix:/run/front.sock"},
        {"--front-page", &FrontOptions::frontPage, "start.asp"},
        {"--page", &FrontOptions::page, "P{sid}"},
        {"--prefix", &FrontOptions::prefix, "/m1"},
        {"--socket-group", &FrontOptions::socketGroup, "www-data"},
    };
    for (const Text& text : texts) {
        SCOPED_TRACE(text.option);
        const auto options = Parse({text.option, text.value});
        ASSERT_TRUE(options.has_value());
        // Text options are stored exactly as given, with nothing trimmed or normalised.
        EXPECT_EQ((*options).*text.field, text.value);
        // No option takes an empty text.
        std::vector<std::string> arguments{"--host",     "/bin/site", "--state",
                                           "/var/lib/f", text.option, ""};
        std::string error;
        EXPECT_FALSE(ParseFrontOptions(arguments, error).has_value());
        EXPECT_EQ(error, std::string("option ") + text.option + " needs a usable value");
    }
    // The user ids: both ends of what a range may hold.
    EXPECT_EQ(Parse({"--users", "1-4294967294"})->users, (std::pair<uid_t, uid_t>{1, 4294967294u}));
    // A first id of 0 is refused even though the last id is within bounds.
    EXPECT_FALSE(Parse({"--users", "0-4294967294"}).has_value());
    EXPECT_FALSE(Parse({"--users", "1-4294967295"}).has_value());
}

// The prefix and the page: each limit of their length and of the characters they may hold.
TEST(FrontOptions, PrefixAndPageAreTakenUpToTheirLimits) {
    // A "/" plus 31 letters is the longest accepted prefix; adding "b" makes 32 and is refused.
    const std::string letters31(31, 'a');
    struct Case {
        const char* what;
        std::vector<std::string> extra;
        bool taken;
    };
    // The prefix cases pair each accepted character band with its ASCII neighbours: '`' and '{'
    // around a-z, '@' and '[' around A-Z, '/' and ':' around 0-9. The page length counts "{sid}"
    // as five characters, so "{sid}" plus 95 letters is the 100-character limit. Page characters
    // must be printable from '!' to '~' and must not be '/', '?', '#' or '%'. A page may contain
    // {sid} more than once.
    const std::vector<Case> cases = {
        {"prefix of 31 characters after the slash", {"--prefix", "/" + letters31}, true},
        {"prefix of 32 characters after the slash", {"--prefix", "/" + letters31 + "b"}, false},
        {"prefix of the slash alone", {"--prefix", "/"}, false},
        {"prefix of every character kind", {"--prefix", "/azAZ09-_"}, true},
        {"prefix with a dot", {"--prefix", "/a.b"}, false},
        {"prefix with a character above z", {"--prefix", "/a{"}, false},
        {"prefix with a character below a", {"--prefix", "/a`"}, false},
        {"prefix with a character above Z", {"--prefix", "/A["}, false},
        {"prefix with a character below A", {"--prefix", "/A@"}, false},
        {"prefix with a character above 9", {"--prefix", "/9:"}, false},
        {"prefix with a character below 0", {"--prefix", "/0/"}, false},
        {"page of 100 characters", {"--page", "{sid}" + std::string(95, 'p')}, true},
        {"page of 101 characters", {"--page", "{sid}" + std::string(96, 'p')}, false},
        {"page with the first printable character", {"--page", "!{sid}"}, true},
        {"page with the last printable character", {"--page", "~{sid}"}, true},
        {"page with a blank", {"--page", " {sid}"}, false},
        {"page with a control character", {"--page", "\t{sid}"}, false},
        {"page with DEL", {"--page", "\x7f{sid}"}, false},
        {"page with a byte above DEL", {"--page", "\xc3\xa9{sid}"}, false},
        {"page with a slash", {"--page", "a/{sid}"}, false},
        {"page with a question mark", {"--page", "a?{sid}"}, false},
        {"page with a hash", {"--page", "a#{sid}"}, false},
        {"page with a percent sign", {"--page", "a%{sid}"}, false},
        {"page without {sid}", {"--page", "FMC1sid"}, false},
        {"page naming the session twice", {"--page", "{sid}{sid}"}, true},
        {"front page with a colon", {"--front-page", "a:b"}, false},
        {"front page with a colon at its end", {"--front-page", "a:"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parse(c.extra).has_value(), c.taken) << c.what;
    }
}

// What the front says when it refuses its command line, each reason whole.
TEST(FrontOptions, RefusalsNameTheirReasonWhole) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    const std::vector<std::string> needed{"--host", "/bin/site", "--state", "/var/lib/f"};
    // Builds a full argument list from the required options plus the extras, for the cases whose
    // message is checked.
    const auto with = [&needed](std::vector<std::string> extra) {
        std::vector<std::string> arguments = needed;
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    };
    // An empty argument list, or one missing either required option, gives the same single
    // message. Only the --pool case shows the "needs a usable value" message when an option has no
    // value.
    const Case cases[] = {
        {with({"--colour", "red"}), "unknown option --colour"},
        {with({"--pool"}), "option --pool needs a usable value"},
        {{}, "--host and --state are needed"},
        {{"--host", "/bin/site"}, "--host and --state are needed"},
        {{"--state", "/var/lib/f"}, "--host and --state are needed"},
        {with({"--prefix", "m2"}),
         "--prefix is \"/\" and up to 31 letters, digits, \"-\" or \"_\""},
        {with({"--page", "FMC1"}), "--page is one path segment holding {sid}"},
        {with({"--front-page", "a:b"}),
         "--front-page cannot hold \":\", which separates the host's command line fields"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseFrontOptions(c.arguments, error).has_value()) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(FrontOptions, UsageListsEveryOptionWithItsDefault) {
    // The whole usage text is compared, so any change to an option's wording or default must be
    // made here too.
    EXPECT_EQ(Usage(),
              "usage: formlet-front --host PROGRAM --state DIRECTORY [options]\n"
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
              "                        (1879048192-1879148191)\n");
}

// The session limit is three quarters of the memory divided by the per-session MiB, kept within 1
// to 1000000. For example, 16 GiB × 3/4 is 12288 MiB, divided by 16 gives 768, and 4 GiB with 8
// MiB per session gives 384.
TEST(SessionLimit, ThreeQuartersOfTheAvailableMemoryAndQuestionsAsTheDescriptorsAllow) {
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    constexpr std::uint64_t kMany = 1 << 20;
    EXPECT_EQ(SessionLimitFor(16 * kGiB, 16), 768);
    EXPECT_EQ(SessionLimitFor(4 * kGiB, 8), 384);
    EXPECT_EQ(SessionLimitFor(0, 16), 1);
    // At least 1 and at most 1,000,000: each end met and passed.
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    // 2 MiB × 3/4 is 1.5 MiB, and the fraction is dropped, giving 1.
    EXPECT_EQ(SessionLimitFor(2 * kMiB, 1), 1);  // 1.5 sessions' worth
    EXPECT_EQ(SessionLimitFor(8 * kMiB, 3), 2);
    EXPECT_EQ(SessionLimitFor(4 * 333333 * kMiB, 1), 999999);
    // 3 × 349525333334 bytes is just over 1000000 MiB, so this lands exactly on the upper bound.
    EXPECT_EQ(SessionLimitFor(4 * std::uint64_t{349525333334}, 1), 1000000);
    // 3 × 349525682859 bytes is just over 1000001 MiB, one more than the upper bound, so the
    // result is held at 1000000.
    EXPECT_EQ(SessionLimitFor(4 * std::uint64_t{349525682859}, 1), 1000000);  // 1,000,001 fit
    // With exactly 64 descriptors there are none beyond the kept ones. The half would be 0, so the
    // floor of 1 applies.
    EXPECT_EQ(QuestionsAtOnceFor(64), 1);
    EXPECT_EQ(QuestionsAtOnceFor(68), 2);
    EXPECT_EQ(QuestionsAtOnceFor(64 + 514), 256);
    // Questions take half the descriptors beyond the 64 the front keeps, from 1 to 256.
    EXPECT_EQ(QuestionsAtOnceFor(kMany), 256);
    EXPECT_EQ(QuestionsAtOnceFor(64 + 512), 256);
    EXPECT_EQ(QuestionsAtOnceFor(64 + 510), 255);
    // (100 - 64) / 2 gives 18. At 66 the half is 1. At 10, fewer than 64 descriptors still yields
    // the floor of 1.
    EXPECT_EQ(QuestionsAtOnceFor(100), 18);
    EXPECT_EQ(QuestionsAtOnceFor(66), 1);
    EXPECT_EQ(QuestionsAtOnceFor(10), 1);
    // These two read the running machine, so only a positive result is checked.
    EXPECT_GT(AvailableMemory(), 0u);
    EXPECT_GT(DescriptorLimit(), 0u);
}

}  // namespace
}  // namespace front
