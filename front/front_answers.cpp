/*
 * Classifies a visitor's request head and builds the complete HTTP/1.1 answers the front sends
 * back. ReadRequest looks only at the method and target of the request line. The page answers wrap
 * a small HTML page in headers that forbid caching and close the connection. For HEAD they drop
 * the body but keep its Content-Length. Redirects and the 400 answer carry no body at all.
 */
#include "front/front_answers.h"

namespace front {

namespace {

// Content-Length always counts the body, even when `head` leaves it out, as a HEAD answer must.
// Each extra header has to end with CRLF, as RetryAfter's does.
std::string Answer(std::string_view status, std::string_view extraHeaders, std::string_view body,
                   bool head) {
    std::string answer = "HTTP/1.1 ";
    answer += status;
    answer += "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n";
    answer += extraHeaders;
    answer += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    if (!head) answer += body;
    return answer;
}

// Title and paragraph go in as they are, markup included, so the links in the paragraphs reach the
// page.
std::string Page(std::string_view title, std::string_view paragraph) {
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
    page += title;
    page += "</title></head>\n<body>\n<h1>";
    page += title;
    page += "</h1>\n<p>";
    page += paragraph;
    page += "</p>\n</body></html>\n";
    return page;
}

std::string RetryAfter(int seconds) { return "Retry-After: " + std::to_string(seconds) + "\r\n"; }

}  // namespace

Asked ReadRequest(std::string_view received) {
    // With no blank line yet, a head of kLargestRequestHead (8192) bytes or more is bad; a shorter
    // one is incomplete and the front waits for more.
    const std::size_t end = received.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        return received.size() >= kLargestRequestHead ? Asked::kBad : Asked::kIncomplete;
    }
    // end + 4 is the head's length including its blank line: 8192 bytes pass, 8193 do not.
    if (end + 4 > kLargestRequestHead) return Asked::kBad;
    const std::string_view line = received.substr(0, received.find("\r\n"));
    const std::size_t firstBlank = line.find(' ');
    // When there is no first blank, firstBlank + 1 wraps to 0, and the npos test below refuses the
    // line anyway.
    const std::size_t secondBlank = line.find(' ', firstBlank + 1);
    if (firstBlank == std::string_view::npos || secondBlank == std::string_view::npos ||
        !line.substr(secondBlank + 1).starts_with("HTTP/")) {
        return Asked::kBad;
    }
    const std::string_view method = line.substr(0, firstBlank);
    // "GET /?from=mail HTTP/1.1" gives method "GET" and target "/?from=mail". With the query at 1,
    // the path is "/", so the result is kRootWithQuery.
    const std::string_view target = line.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    const std::size_t query = target.find('?');
    // The path is checked before the method, so a request of any method for any other path, such
    // as "POST /s/x/", gets kEnded.
    if (target.substr(0, query) != "/") return Asked::kEnded;
    if (method != "GET") return Asked::kRootOtherWay;
    return query == std::string_view::npos ? Asked::kNewSession : Asked::kRootWithQuery;
}

// Looks at the raw bytes received, independently of ReadRequest, so it also works on heads
// ReadRequest refused.
bool IsHeadRequest(std::string_view received) { return received.starts_with("HEAD "); }

std::string SessionRedirect(const std::string& location) {
    // The body is empty, so a HEAD request needs no different answer.
    return "HTTP/1.1 303 See Other\r\nLocation: " + location +
           "\r\nCache-Control: no-store\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

std::string RootRedirect() { return SessionRedirect("/"); }

std::string RootMethodNotAllowed(bool head) {
    return Answer("405 Method Not Allowed", "Allow: GET\r\n",
                  Page("Only a browser's visit starts a session",
                       "This address starts a session when a browser opens it: "
                       "<a href=\"/\">start a session</a>."),
                  head);
}

std::string EndedPage(bool head) {
    return Answer("410 Gone", "",
                  Page("Sorry, this session has ended",
                       "It was closed after a while without use, or it stopped. "
                       "<a href=\"/\">Start a new session</a>."),
                  head);
}

std::string BusyPage(bool head, int retryAfterSeconds) {
    return Answer("503 Service Unavailable", RetryAfter(retryAfterSeconds),
                  Page("Too many visitors right now",
                       "Every session this site can run is in use. Please try again in a minute: "
                       "<a href=\"/\">start a session</a>."),
                  head);
}

std::string StartFailedPage(bool head, int retryAfterSeconds) {
    return Answer("503 Service Unavailable", RetryAfter(retryAfterSeconds),
                  Page("Your session could not be started",
                       "Please try again in a moment: <a href=\"/\">start a session</a>."),
                  head);
}

std::string BadRequestAnswer() {
    return "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

}  // namespace front
