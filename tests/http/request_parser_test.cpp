#include "engine/http/request_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace formlet {
namespace {

using namespace std::string_literals;

struct ParseCase {
    std::string request;
    std::string method;
    std::string path;
    std::string data;
};

TEST(ParseRequest, TakesPathAndDataFromTargetOrBody) {
    const std::vector<ParseCase> cases = {
        {"GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n", "GET", "/index.html", ""},
        {"GET /a?x=1+2?y HTTP/1.1\r\n\r\n", "GET", "/a", "x=1 2"},
        {"GET /a? HTTP/1.1\r\n\r\n", "GET", "/a", ""},
        // Every method but POST is read like a GET; method words are case-sensitive.
        {"get /x?y=1 HTTP/1.1\r\n\r\n", "", "/x", "y=1"},
        {"HEAD /x?y=1 HTTP/1.1\r\n\r\n", "", "/x", "y=1"},
        // A POST's data is its body, counted from the end; its query is dropped.
        {"POST /p?q=1 HTTP/1.1\r\nContent-Length: 7\r\n\r\na=b+c&d", "POST", "/p", "a=b c&d"},
        {"POST /p HTTP/1.1\r\ncontent-length:3\r\n\r\nxyz", "POST", "/p", "xyz"},
        {"POST /p HTTP/1.1\r\nCONTENT-LENGTH:   2  \r\n\r\nxyz", "POST", "/p", "yz"},
        // A blank before the colon hides the header: the POST has no data.
        {"POST /p HTTP/1.1\r\nContent-Length : 3\r\n\r\nxyz", "POST", "/p", ""},
        {"POST /p HTTP/1.1\r\n\r\nxyz", "POST", "/p", ""},
        {"POST /p HTTP/1.1\r\nContent-Length: 0\r\n\r\nxyz", "POST", "/p", ""},
        // A length beyond the text takes the whole text.
        {"POST /p HTTP/1.1\r\nContent-Length: 999\r\n\r\nab", "POST", "/p",
         "POST /p HTTP/1.1\r\nContent-Length: 999\r\n\r\nab"},
        // Halves round to the even neighbour: 2.5 reads as 2.
        {"POST /p HTTP/1.1\r\nContent-Length: 2.5\r\n\r\nxyz", "POST", "/p", "yz"},
        // Only the header block is searched, never the body.
        {"POST /p HTTP/1.1\r\n\r\nContent-Length: 4\r\n", "POST", "/p", ""},
        // The body stays encoded; %2B survives as the escape and "+" became a blank.
        {"POST /p HTTP/1.1\r\nContent-Length: 7\r\n\r\na%2Bb+c", "POST", "/p", "a%2Bb c"},
    };
    for (const ParseCase& c : cases) {
        const ParsedRequest parsed = ParseRequest(c.request);
        EXPECT_EQ(parsed.method, c.method) << c.request;
        EXPECT_EQ(parsed.path, c.path) << c.request;
        EXPECT_EQ(parsed.data, c.data) << c.request;
    }
}

TEST(ParseRequest, RejectsRequestsItCannotTakeApart) {
    const std::vector<std::string> hostile = {
        "GARBAGE\r\n\r\n",
        "GET\r\n\r\n",
        "GET  /two-blanks HTTP/1.1\r\n\r\n",
        "",
        "POST /p HTTP/1.1\r\nContent-Length: -1\r\n\r\nxyz",
        "POST /p HTTP/1.1\r\nContent-Length: -7\r\n\r\n",
        "POST /p HTTP/1.1\r\nContent-Length\r\n\r\nxyz",
    };
    for (const std::string& request : hostile) {
        EXPECT_THROW(ParseRequest(request), RequestError) << request;
    }
}

TEST(ParseHelpers, HeaderValueMatchesNameBeforeSeparatorInAnyCase) {
    struct Case {
        std::string text;
        std::string name;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"GET / HTTP/1.1\r\nContent-Length: 12\r\n", "Content-Length", "12"},
        {"content-length:12", "CONTENT-LENGTH", "12"},
        {"Content-Length : 12", "Content-Length", ""},
        {"Host: a:8000", "host", "A"},  // cut at the separator, upper-cased
        {"Host: first\r\nHost: second", "Host", "FIRST"},
        {"Accept: */*", "Host", ""},
        {"", "Host", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HeaderValue(c.text, "\r\n", c.name, ":"), c.value) << c.text;
    }
    EXPECT_THROW(HeaderValue("Host\r\nX: y", "\r\n", "Host", ":"), RequestError);
}

TEST(ParseHelpers, FindLineContainingReturnsFirstPieceHoldingTheNeedle) {
    EXPECT_EQ(FindLineContaining("a\r\nPOST /x\r\nPOST /y", "POST", "\r\n"), "POST /x");
    EXPECT_EQ(FindLineContaining("a\r\nb", "post", "\r\n"), "");
    EXPECT_EQ(FindLineContaining("\r\n\r\nfirst\r\nsecond", "", "\r\n"), "first");
    EXPECT_EQ(FindLineContaining("", "", "\r\n"), "");
}

TEST(ParseHelpers, UrlDecodeReadsEachEscapeOnceAndLeavesMalformedOnes) {
    struct Case {
        std::string encoded;
        std::string decoded;
    };
    const std::vector<Case> cases = {
        {"%41%42", "AB"},     {"100%25", "100%"},
        {"%4a%4A", "JJ"},     {"%2541%41", "%41A"},  // a decoded "%" is not read again
        {"%252525", "%2525"}, {"a%", "a%"},
        {"a%4", "a%4"},       {"%zz", "%zz"},
        {"%4 x", "%4 x"},     {"%g1%1g", "%g1%1g"},
        {"a+b", "a+b"},  // "+" is the parser's business
        {"%00x", "\0x"s},     {"%FF%80", "\xff\x80"},
        {"%%41", "%A"},       {"", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.encoded;
        const std::string returned = UrlDecode(text);
        EXPECT_EQ(text, c.decoded) << c.encoded;
        EXPECT_EQ(returned, c.decoded) << c.encoded;
    }
}

TEST(ParseHelpers, HexValueWeighsDigitsFromTheEndAndSkipsOthers) {
    struct Case {
        std::string text;
        double value;
    };
    const std::vector<Case> cases = {
        {"%41", 65}, {"%4a", 74}, {"%4", 4}, {"%", 0},   {"%G1", 1},
        {"%1G", 16}, {"FF", 255}, {"", 0},   {"10", 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexValue(c.text), c.value) << c.text;
    }
}

}  // namespace
}  // namespace formlet
