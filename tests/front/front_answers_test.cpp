#include "front/front_answers.h"

#include <gtest/gtest.h>

namespace front {
namespace {

TEST(ReadRequest, OnlyGetOrHeadOfTheRootStartsASession) {
    struct Case {
        std::string request;
        Asked asked;
    };
    const Case cases[] = {
        {"GET / HTTP/1.0\r\nHost: x\r\n\r\n", Asked::kNewSession},
        {"HEAD / HTTP/1.1\r\n\r\n", Asked::kNewSession},
        {"GET /?from=mail HTTP/1.0\r\n\r\n", Asked::kNewSession},
        {"POST / HTTP/1.0\r\nContent-Length: 0\r\n\r\n", Asked::kEnded},
        {"GET /session-ended HTTP/1.0\r\n\r\n", Asked::kEnded},
        {"GET /s/ended HTTP/1.0\r\n\r\n", Asked::kEnded},
        {"GET //evil HTTP/1.0\r\n\r\n", Asked::kEnded},
        {"GET / HTTP/1.0\r\nHost: x\r\n", Asked::kIncomplete},
        {"", Asked::kIncomplete},
        {"GET /\r\n\r\n", Asked::kBad},
        {"hello there\r\n\r\n", Asked::kBad},
        {"GET / FTP/1.0\r\n\r\n", Asked::kBad},
        {"GET / HTTP/1.0\r\nX: " + std::string(kLargestRequestHead, 'a') + "\r\n\r\n", Asked::kBad},
        {"GET / HTTP/1.0\r\nX: " + std::string(kLargestRequestHead, 'a'), Asked::kBad},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadRequest(c.request), c.asked) << c.request.substr(0, 60);
    }
}

TEST(FrontAnswers, CarryTheirStatusHeadersAndPages) {
    const std::string redirect =
        SessionRedirect("/s/0123456789ABCDEF0123/FMC10123456789ABCDEF0123");
    EXPECT_TRUE(redirect.starts_with("HTTP/1.1 303 See Other\r\n"));
    EXPECT_NE(redirect.find("\r\nLocation: /s/0123456789ABCDEF0123/FMC10123456789ABCDEF0123\r\n"),
              std::string::npos);

    const std::string ended = EndedPage(false);
    EXPECT_TRUE(ended.starts_with("HTTP/1.1 410 Gone\r\n"));
    EXPECT_NE(ended.find("this session has ended"), std::string::npos);
    EXPECT_NE(ended.find("<a href=\"/\">"), std::string::npos);

    for (const std::string& busy : {BusyPage(false, 30), StartFailedPage(false, 30)}) {
        EXPECT_TRUE(busy.starts_with("HTTP/1.1 503 Service Unavailable\r\n"));
        EXPECT_NE(busy.find("\r\nRetry-After: 30\r\n"), std::string::npos);
    }
    // A HEAD answer announces the page's length but leaves the page out.
    const std::string head = EndedPage(true);
    EXPECT_TRUE(head.ends_with("\r\n\r\n"));
    const std::size_t body = ended.find("\r\n\r\n") + 4;
    EXPECT_NE(head.find("Content-Length: " + std::to_string(ended.size() - body)),
              std::string::npos);
}

}  // namespace
}  // namespace front
