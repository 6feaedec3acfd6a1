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
    const auto options = Parse({"--max-sessions", "7", "--pool", "2", "--prefix", "/m2", "--static",
                                "/srv/pages", "--page", "Main{sid}"});
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(options->maxSessions, 7);
    EXPECT_EQ(options->pool, 2);
    EXPECT_EQ(options->prefix, "/m2");
    EXPECT_EQ(PageOfSession(*options, "0123456789ABCDEF0123"), "Main0123456789ABCDEF0123");
    EXPECT_EQ(PageOfSession(*Parse({}), "0123456789ABCDEF0123"), "FMC10123456789ABCDEF0123");

    const std::vector<std::vector<std::string>> refused = {
        {"--max-sessions", "0"}, {"--max-sessions", "x"}, {"--pool", "-1"},
        {"--max-sessions"},      {"--unknown", "1"},      {"--prefix", "m2"},
        {"--prefix", "/m 2"},    {"--prefix", "/m2/"},    {"--prefix", "/a\r\nX: y"},
        {"--page", "FMC1"},      {"--page", "a/{sid}"},   {"--page", "{sid} x"},
        {"--front-page", "a:b"}, {"--host", ""},
    };
    for (const auto& extra : refused) {
        EXPECT_FALSE(Parse(extra).has_value()) << extra[0] << " " << extra.back();
    }
    std::string error;
    EXPECT_FALSE(ParseFrontOptions({"--host", "/bin/site"}, error).has_value());
    EXPECT_NE(error.find("--state"), std::string::npos);
}

TEST(SessionLimit, ThreeQuartersOfTheAvailableMemoryAtLeastOne) {
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    EXPECT_EQ(SessionLimitFor(16 * kGiB, 16), 768);
    EXPECT_EQ(SessionLimitFor(4 * kGiB, 8), 384);
    EXPECT_EQ(SessionLimitFor(0, 16), 1);
    EXPECT_GT(AvailableMemory(), 0u);
}

}  // namespace
}  // namespace front
