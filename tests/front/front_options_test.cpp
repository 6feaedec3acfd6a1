#include "front/front_options.h"

#include <gtest/gtest.h>

namespace front {
namespace {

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
    EXPECT_EQ(options->users, (std::pair<uid_t, uid_t>{70000, 70009}));
    const FrontOptions defaults = *Parse({});
    EXPECT_EQ(defaults.firstPageSeconds, 10);
    EXPECT_EQ(defaults.livenessSeconds, 30);
    EXPECT_EQ(defaults.maxLifetimeSeconds, 0);
    EXPECT_EQ(defaults.users, (std::pair<uid_t, uid_t>{1879048192, 1879148191}));
    EXPECT_EQ(PageOfSession(*options, "0123456789ABCDEF0123"), "Main0123456789ABCDEF0123");
    EXPECT_EQ(PageOfSession(*Parse({}), "0123456789ABCDEF0123"), "FMC10123456789ABCDEF0123");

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
        EXPECT_FALSE(Parse(extra).has_value()) << extra[0] << " " << extra.back();
    }
    std::string error;
    EXPECT_FALSE(ParseFrontOptions({"--host", "/bin/site"}, error).has_value());
    EXPECT_NE(error.find("--state"), std::string::npos);
}

TEST(SessionLimit, ThreeQuartersOfTheAvailableMemoryAndQuestionsAsTheDescriptorsAllow) {
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    constexpr std::uint64_t kMany = 1 << 20;
    EXPECT_EQ(SessionLimitFor(16 * kGiB, 16), 768);
    EXPECT_EQ(SessionLimitFor(4 * kGiB, 8), 384);
    EXPECT_EQ(SessionLimitFor(0, 16), 1);
    // Questions take half the descriptors beyond the 64 the front keeps, from 1 to 256.
    EXPECT_EQ(QuestionsAtOnceFor(kMany), 256);
    EXPECT_EQ(QuestionsAtOnceFor(64 + 512), 256);
    EXPECT_EQ(QuestionsAtOnceFor(64 + 510), 255);
    EXPECT_EQ(QuestionsAtOnceFor(100), 18);
    EXPECT_EQ(QuestionsAtOnceFor(66), 1);
    EXPECT_EQ(QuestionsAtOnceFor(10), 1);
    EXPECT_GT(AvailableMemory(), 0u);
    EXPECT_GT(DescriptorLimit(), 0u);
}

}  // namespace
}  // namespace front
