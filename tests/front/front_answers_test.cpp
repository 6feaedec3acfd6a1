/*
 * Tests the front's request reading and its fixed answers. ReadRequest sorts raw request bytes
 * into an Asked value, and the tests probe the boundaries between kinds and the head size limit.
 * The answer builders (EndedPage, BusyPage, StartFailedPage, SessionRedirect, RootRedirect,
 * RootMethodNotAllowed, BadRequestAnswer) are compared byte for byte with strings rebuilt here,
 * then checked again by fragments.
 */
#include "front/front_answers.h"

#include <gtest/gtest.h>

namespace front {
namespace {

// Only an upper-case "GET" of exactly "/" with no "?" starts a session: even an empty "/?" counts
// as a query, "get" falls to kRootOtherWay, and "//evil" is another path. A head without its blank
// line is incomplete, while a missing or non-HTTP version, or a head past kLargestRequestHead, is
// bad whether or not it ended.
TEST(ReadRequest, OnlyGetOfTheRootWithoutQueryStartsASession) {
    struct Case {
        std::string request;
        Asked asked;
    };
    const Case cases[] = {
        {"GET / HTTP/1.0\r\nHost: x\r\n\r\n", Asked::kNewSession},
        {"GET / HTTP/1.1\r\n\r\n", Asked::kNewSession},
        // A query on "/": sent to "/" without it.
        {"GET /?from=mail HTTP/1.0\r\n\r\n", Asked::kRootWithQuery},
        {"GET /? HTTP/1.0\r\n\r\n", Asked::kRootWithQuery},
        // Any other method on "/", with a query or without: starts nothing.
        {"HEAD / HTTP/1.1\r\n\r\n", Asked::kRootOtherWay},
        {"HEAD /?x HTTP/1.1\r\n\r\n", Asked::kRootOtherWay},
        {"POST / HTTP/1.0\r\nContent-Length: 0\r\n\r\n", Asked::kRootOtherWay},
        {"PUT / HTTP/1.0\r\n\r\n", Asked::kRootOtherWay},
        {"OPTIONS / HTTP/1.1\r\n\r\n", Asked::kRootOtherWay},
        {"get / HTTP/1.0\r\n\r\n", Asked::kRootOtherWay},
        // Any other path, whatever the method or query.
        {"GET /session-ended HTTP/1.0\r\n\r\n", Asked::kEnded},
        {"GET /s/ended HTTP/1.0\r\n\r\n", Asked::kEnded},
        {"GET /s/ended?x HTTP/1.0\r\n\r\n", Asked::kEnded},
        {"POST /s/ended HTTP/1.0\r\n\r\n", Asked::kEnded},
        {"GET //evil HTTP/1.0\r\n\r\n", Asked::kEnded},
        {"GET //?x HTTP/1.0\r\n\r\n", Asked::kEnded},
        {"GET ?x HTTP/1.0\r\n\r\n", Asked::kEnded},
        {"GET / HTTP/1.0\r\nHost: x\r\n", Asked::kIncomplete},
        {"", Asked::kIncomplete},
        {"GET /\r\n\r\n", Asked::kBad},
        {"hello there\r\n\r\n", Asked::kBad},
        {"GET / FTP/1.0\r\n\r\n", Asked::kBad},
        {"GET / HTTP/1.0\r\nX: " + std::string(kLargestRequestHead, 'a') + "\r\n\r\n", Asked::kBad},
        {"GET / HTTP/1.0\r\nX: " + std::string(kLargestRequestHead, 'a'), Asked::kBad},
    };
    // The message is cut to 60 bytes because two requests exceed 8 KB.
    for (const Case& c : cases) {
        EXPECT_EQ(ReadRequest(c.request), c.asked) << c.request.substr(0, 60);
    }
}

// A request head (through its blank line) of kLargestRequestHead bytes is read; one byte more
// is refused, and so is a buffer of that many bytes that has not ended its head.
TEST(ReadRequest, AHeadIsReadUpToItsLargestSizeAndNotPast) {
    // The size is pinned so the literal sizes below mean exactly the limit and one past it.
    EXPECT_EQ(kLargestRequestHead, 8192u);
    const std::string start = "GET / HTTP/1.0\r\nX: ";
    const auto head = [&start](std::size_t size) {
        return start + std::string(size - start.size() - 4, 'a') + "\r\n\r\n";
    };
    EXPECT_EQ(ReadRequest(head(8192)), Asked::kNewSession);
    EXPECT_EQ(ReadRequest(head(8193)), Asked::kBad);
    // Without a blank line, 8191 bytes may still be waited on, but a buffer reaching 8192 bytes
    // unended is refused.
    const std::string unfinished = start + std::string(8192 - start.size(), 'a');
    EXPECT_EQ(ReadRequest(unfinished.substr(0, 8191)), Asked::kIncomplete);
    EXPECT_EQ(ReadRequest(unfinished), Asked::kBad);
}

// Every page the front answers with, whole: status line, headers and page.
TEST(FrontAnswers, EveryPageIsExact) {
    // Every page repeats its title as the h1 and wraps one paragraph.
    const auto page = [](const std::string& title, const std::string& paragraph) {
        return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
               "</title></head>\n<body>\n<h1>" + title + "</h1>\n<p>" + paragraph +
               "</p>\n</body></html>\n";
    };
    // Headers come in a fixed order with `extra` before Content-Length; for HEAD the length still
    // counts the page, only the page itself is dropped.
    const auto answer = [](const std::string& status, const std::string& extra,
                           const std::string& body, bool head) {
        return "HTTP/1.1 " + status +
               "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n" + extra +
               "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
               (head ? "" : body);
    };
    const std::string ended = page("Sorry, this session has ended",
                                   "It was closed after a while without use, or it stopped. "
                                   "<a href=\"/\">Start a new session</a>.");
    const std::string busy = page("Too many visitors right now",
                                  "Every session this site can run is in use. Please try again "
                                  "in a minute: <a href=\"/\">start a session</a>.");
    const std::string failed = page("Your session could not be started",
                                    "Please try again in a moment: <a href=\"/\">start a "
                                    "session</a>.");
    // Each page is checked once as a GET answer and once as a HEAD answer; the trace names which.
    for (const bool head : {false, true}) {
        SCOPED_TRACE(head ? "HEAD" : "GET");
        EXPECT_EQ(EndedPage(head), answer("410 Gone", "", ended, head));
        // The second argument appears unchanged as Retry-After, 30 or 7 seconds here.
        EXPECT_EQ(BusyPage(head, 30),
                  answer("503 Service Unavailable", "Retry-After: 30\r\n", busy, head));
        EXPECT_EQ(StartFailedPage(head, 7),
                  answer("503 Service Unavailable", "Retry-After: 7\r\n", failed, head));
    }
    // A redirect carries no Content-Type and announces a zero length.
    EXPECT_EQ(SessionRedirect("/s/0123456789ABCDEF0123/FMC10123456789ABCDEF0123"),
              "HTTP/1.1 303 See Other\r\nLocation: /s/0123456789ABCDEF0123/"
              "FMC10123456789ABCDEF0123\r\nCache-Control: no-store\r\nContent-Length: 0\r\n"
              "Connection: close\r\n\r\n");
    // The bad-request answer has neither Content-Type nor Cache-Control.
    EXPECT_EQ(BadRequestAnswer(),
              "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

TEST(FrontAnswers, OfTheRootAreExact) {
    const std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Only a browser's visit "
        "starts a session</title></head>\n<body>\n<h1>Only a browser's visit starts a "
        "session</h1>\n<p>This address starts a session when a browser opens it: <a "
        "href=\"/\">start a session</a>.</p>\n</body></html>\n";
    // Shared by the GET and HEAD cases; the length is that of the full page either way.
    const std::string notAllowedHead =
        "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/html; charset=utf-8\r\n"
        "Cache-Control: no-store\r\nAllow: GET\r\nContent-Length: " +
        std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n";
    struct Case {
        std::string answer;
        std::string expected;
    };
    const Case cases[] = {
        {RootRedirect(),
         "HTTP/1.1 303 See Other\r\nLocation: /\r\nCache-Control: no-store\r\n"
         "Content-Length: 0\r\nConnection: close\r\n\r\n"},
        {RootMethodNotAllowed(false), notAllowedHead + page},
        // HEAD: the page's length is announced, the page left out.
        {RootMethodNotAllowed(true), notAllowedHead},
    };
    for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected);
}

// Looser checks by fragment, so a failure points at the missing status, header or link rather than
// at a long string mismatch.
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

    // Busy and start-failed answers share status and header form and differ only in their pages.
    for (const std::string& busy : {BusyPage(false, 30), StartFailedPage(false, 30)}) {
        EXPECT_TRUE(busy.starts_with("HTTP/1.1 503 Service Unavailable\r\n"));
        EXPECT_NE(busy.find("\r\nRetry-After: 30\r\n"), std::string::npos);
    }
    // A HEAD answer announces the page's length but leaves the page out.
    const std::string head = EndedPage(true);
    EXPECT_TRUE(head.ends_with("\r\n\r\n"));
    // The page's length is the GET answer's size minus the offset just past its blank line; the
    // HEAD answer must announce that number.
    const std::size_t body = ended.find("\r\n\r\n") + 4;
    EXPECT_NE(head.find("Content-Length: " + std::to_string(ended.size() - body)),
              std::string::npos);
}

}  // namespace
}  // namespace front
