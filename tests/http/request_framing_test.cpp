/*
 * Tests how the request framing judges whether a buffer holds one whole HTTP request: incomplete,
 * complete with the length of that request alone, bad, or too large. A shared table of cases is
 * first judged by the stateless CheckRequestComplete. The same table is then replayed prefix by
 * prefix through one RequestFraming object, which must give the stateless answer after every
 * arrival. Further tests pin the body and header limits, requests split at awkward points, and
 * Reset.
 */
#include "engine/http/request_framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace formlet {
namespace {

// The buffer is `request` followed by `extra`; a complete request is `request` alone.
struct FramingCase {
    // Label printed with a failing expectation.
    std::string name;
    // The bytes the request spans; their count is the length a complete result must report.
    std::string request;
    // Bytes after the request, such as the start of a next one, which must never be counted.
    std::string extra;
    Framing status;
};

// A request with no body, ending at its blank line.
const std::string kGet = "GET /FMC1 HTTP/1.1\r\nHost: localhost\r\n\r\n";
// A 42-byte header block announcing a five-byte body; it stays incomplete until five more bytes
// follow.
const std::string kPostHead = "POST /FMC1 HTTP/1.1\r\nContent-Length: 5\r\n\r\n";

// The Content-Length cases show that the name matches in any case, blanks around the value are
// trimmed, the header may repeat only with one value, and the value must be a whole non-negative
// number with no blank before the colon.
std::vector<FramingCase> FramingCases() {
    return {
        {"empty buffer", "", "", Framing::kIncomplete},
        {"request line only", "GET / HTTP/1.1\r\n", "", Framing::kIncomplete},
        {"headers without the blank line", "GET / HTTP/1.1\r\nHost: x\r\n", "",
         Framing::kIncomplete},
        {"blank line cut in half", "GET / HTTP/1.1\r\nHost: x\r\n\r", "", Framing::kIncomplete},
        {"GET without body", kGet, "", Framing::kComplete},
        {"bytes of a next request stay out", kGet, "GET /x", Framing::kComplete},
        {"POST without its body", kPostHead, "", Framing::kIncomplete},
        {"POST with part of its body", kPostHead + "a=b", "", Framing::kIncomplete},
        {"POST with its body", kPostHead + "a=b&c", "", Framing::kComplete},
        {"POST with more than its body", kPostHead + "a=b&c", "XYZ", Framing::kComplete},
        {"no Content-Length means no body", "POST / HTTP/1.1\r\n\r\n", "leftover",
         Framing::kComplete},
        {"name in any case, value padded", "POST / HTTP/1.1\r\ncontent-LENGTH:  2 \r\n\r\nab", "",
         Framing::kComplete},
        {"repeated with the same value",
         "POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab", "",
         Framing::kComplete},
        {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "",
         Framing::kBadRequest},
        {"not a number", "POST / HTTP/1.1\r\nContent-Length: five\r\n\r\n", "",
         Framing::kBadRequest},
        {"number with trailing text", "POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\n", "",
         Framing::kBadRequest},
        {"fraction", "POST / HTTP/1.1\r\nContent-Length: 2.5\r\n\r\nab", "", Framing::kBadRequest},
        {"empty value", "POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", "", Framing::kBadRequest},
        {"no colon", "POST / HTTP/1.1\r\nContent-Length\r\n\r\n", "", Framing::kBadRequest},
        {"blank before the colon", "POST / HTTP/1.1\r\nContent-Length : 2\r\n\r\nab", "",
         Framing::kBadRequest},
        {"repeated with different values",
         "POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", "",
         Framing::kBadRequest},
        {"body announced beyond the limit", "POST / HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n",
         "", Framing::kTooLarge},
        {"absurd length does not overflow",
         "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999999\r\n\r\n", "",
         Framing::kTooLarge},
    };
}

TEST(HttpRequestFraming, JudgesBuffersAsTheyStand) {
    for (const FramingCase& c : FramingCases()) {
        const FramingResult result = CheckRequestComplete(c.request + c.extra);
        EXPECT_EQ(result.status, c.status) << c.name;
        // Any status but complete must report length zero; a complete one counts the request
        // without its extra bytes.
        const std::size_t expectedLength = c.status == Framing::kComplete ? c.request.size() : 0;
        EXPECT_EQ(result.requestLength, expectedLength) << c.name;
    }
}

TEST(HttpRequestFraming, BodyAtTheLimitIsAcceptedAndOneMoreByteIsNot) {
    // The announced 1048576 must equal kMaxRequestPart, or the counted length checked below would
    // not match the body.
    const std::string head = "POST / HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n";
    const std::string body(kMaxRequestPart, 'x');
    const FramingResult atLimit = CheckRequestComplete(head + body);
    EXPECT_EQ(atLimit.status, Framing::kComplete);
    EXPECT_EQ(atLimit.requestLength, head.size() + body.size());
}

// The header limit applies to the buffer as it grows: reaching kMaxRequestPart bytes without a
// blank line is already too large, and one byte fewer is still waiting. Ending that shorter block
// with its blank line pushes it over the limit as well.
TEST(HttpRequestFraming, HeaderBlockBeyondTheLimitIsTooLargeEvenBeforeItEnds) {
    const std::string start = "GET / HTTP/1.1\r\nX-Padding: ";
    std::string unfinished = start + std::string(kMaxRequestPart - start.size(), 'p');
    EXPECT_EQ(CheckRequestComplete(unfinished).status, Framing::kTooLarge);
    unfinished.pop_back();
    EXPECT_EQ(CheckRequestComplete(unfinished).status, Framing::kIncomplete);
    EXPECT_EQ(CheckRequestComplete(unfinished + "\r\n\r\n").status, Framing::kTooLarge);
}

TEST(HttpRequestFraming, RequestArrivingInBlocksCompletesWithItsLastByteOnly) {
    // Blocks cut through the request line, through the blank line and through the body.
    const std::string request = kPostHead + "a=b&c";
    // With a 42-byte head and a 47-byte request, the cuts fall after the \r of the request line
    // (20), before the last \n of the blank line (41), just at the body (42), inside it (44) and
    // one byte short of the end (46).
    const std::vector<std::size_t> cuts = {
        3, 20, kPostHead.size() - 1, kPostHead.size(), kPostHead.size() + 2, request.size() - 1};
    std::string buffer;
    std::size_t taken = 0;
    for (const std::size_t cut : cuts) {
        buffer += request.substr(taken, cut - taken);
        taken = cut;
        // No prefix holds the whole body, so each must be incomplete.
        EXPECT_EQ(CheckRequestComplete(buffer).status, Framing::kIncomplete) << buffer.size();
    }
    buffer += request.substr(taken);
    const FramingResult done = CheckRequestComplete(buffer);
    EXPECT_EQ(done.status, Framing::kComplete);
    EXPECT_EQ(done.requestLength, request.size());
}

// A framing that follows a growing buffer answers, after every arrival, exactly what a look
// at the whole buffer answers, whether the bytes come one at a time or in larger blocks.
TEST(HttpRequestFraming, FollowingArrivalsAnswersAsALookAtTheWholeBuffer) {
    for (const FramingCase& c : FramingCases()) {
        const std::string whole = c.request + c.extra;
        for (const std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
            RequestFraming framing;
            // The first prefix is one block, or the whole buffer if that is shorter; an empty
            // buffer is checked once, at length zero.
            for (std::size_t end = std::min(block, whole.size());;
                 end = std::min(end + block, whole.size())) {
                const std::string_view buffer(whole.data(), end);
                // One RequestFraming object sees every prefix, so whatever it keeps between calls
                // must still give the stateless answer.
                const FramingResult followed = framing.Check(buffer);
                const FramingResult looked = CheckRequestComplete(buffer);
                ASSERT_EQ(followed.status, looked.status)
                    << c.name << " at " << end << " in blocks of " << block;
                ASSERT_EQ(followed.requestLength, looked.requestLength) << c.name << " at " << end;
                // Breaking once the whole buffer has been checked also ends the loop for the empty
                // case.
                if (end == whole.size()) break;
            }
        }
    }
}

TEST(HttpRequestFraming, ResetStartsOverForAnotherBuffer) {
    RequestFraming framing;
    ASSERT_EQ(framing.Check(kPostHead + "a=b&c").status, Framing::kComplete);
    // Reset comes before a buffer that does not continue the one checked before it.
    framing.Reset();
    EXPECT_EQ(framing.Check("GET / HTTP/1.1\r\n").status, Framing::kIncomplete);
    // kGet follows a prefix of a different request line, yet the length reported must be the whole
    // of kGet.
    const FramingResult next = framing.Check(kGet);
    EXPECT_EQ(next.status, Framing::kComplete);
    EXPECT_EQ(next.requestLength, kGet.size());
}

}  // namespace
}  // namespace formlet
