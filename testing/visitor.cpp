/*
 * Drives the program under test as a browser visitor would, over in-memory connections, one step
 * at a time. Each Visitor owns a State holding the command line, a ProgramTurns that runs the
 * program on its own thread in turns with the test's thread, the page last shown and at most one
 * click whose answer is still awaited. A request goes out on a fresh socketpair whose other end
 * the kit link hands to the server; Pump gives the program turns while MoveBytes carries bytes
 * until the server closes its end, and Take parses the answer, follows the server's own redirects
 * and reads the page. Public calls first pass CheckCanAct and find controls by name through Named
 * and One, then edit the page's fields in place or submit its form. Advance hands clock time to
 * the program and takes a pending click's answer once it is whole; every failure is a TestFailure
 * naming the call and what the page offers.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "engine/base/percent_escapes.h"
#include "engine/base/text.h"
#include "engine/os/system_call.h"
#include "formlet/error.h"
#include "formlet/testing.h"
#include "testing/page.h"
#include "testing/program_turns.h"

namespace formlet::testing {

namespace {

// Form name that Answer and MessageText compare against, exactly, to tell a message-box page from
// any other.
constexpr std::string_view kMessageBoxForm = "MsgBoxForm";
// Redirects followed one after the other before the visitor gives up, as a browser does.
constexpr int kMostRedirects = 20;
// Room in each direction of an in-memory connection, so that most pages go in one piece.
constexpr int kConnectionBuffer = 4 << 20;

// Puts the text between double quotes for messages and leaves the inside unchanged.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// How a control's kind is called in messages.
std::string KindWord(KindTag kind, bool several = false) {
    // Check box, list box, timer and none fall through to the generic word "control", in the
    // singular and plural alike.
    switch (kind) {
        case KindTag::kTextBox:
            return several ? "text boxes" : "text box";
        case KindTag::kComboBox:
            return several ? "combo boxes" : "combo box";
        case KindTag::kCommandButton:
            return several ? "buttons" : "button";
        case KindTag::kOptionButton:
            return several ? "option buttons" : "option button";
        case KindTag::kMenu:
            return several ? "menu items" : "menu item";
        case KindTag::kImage:
            return several ? "images" : "image";
        case KindTag::kLabel:
            return several ? "labels" : "label";
        case KindTag::kFrame:
            return several ? "frames" : "frame";
        case KindTag::kGrid:
            return several ? "grids" : "grid";
        case KindTag::kWebBrowser:
            return several ? "web browsers" : "web browser";
        case KindTag::kProgressBar:
            return several ? "progress bars" : "progress bar";
        case KindTag::kCheckBox:
        case KindTag::kListBox:
        case KindTag::kTimer:
        case KindTag::kNone:
            break;
    }
    return "control";
}

// application/x-www-form-urlencoded, as a browser writes a form's fields.
std::string FormEncoded(std::string_view text) {
    // Letters, digits and * - . _ pass as they are, a space becomes '+', and every other byte,
    // each byte of a multi-byte UTF-8 character included, goes through AppendPercentEscape; "a b"
    // gives "a+b".
    std::string out;
    for (const char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '*' || c == '-' || c == '.' || c == '_') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            AppendPercentEscape(out, c);
        }
    }
    return out;
}

// Line ends made CR LF, as a form's entries are before they are sent.
std::string WithCrLf(std::string_view text) {
    std::string out;
    // A lone CR, a lone LF and a CR LF pair each become one CR LF: "a\r\nb\nc" gives
    // "a\r\nb\r\nc", while "\n\r" gives two line ends, since an LF followed by a CR is no pair.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            // Skips the LF of a CR LF pair so that the pair yields a single line end.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// An address as a browser puts it on the request line: blanks, quotes, angle brackets and bytes
// outside ASCII escaped, the fragment left off.
std::string RequestTarget(std::string_view address) {
    // The fragment is cut off before escaping; with no '#', find gives npos and substr keeps the
    // whole address.
    address = address.substr(0, address.find('#'));
    std::string out;
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes up to 0x20 cover control characters and the blank, bytes from 0x7F cover DEL and
        // every non-ASCII byte; '%' is not escaped, so escapes already in the address pass through
        // unchanged.
        if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`') {
            AppendPercentEscape(out, c);
        } else {
            out += c;
        }
    }
    return out;
}

bool IsAbsoluteAddress(std::string_view address) {
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view scheme = address.substr(0, colon);
    return std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '-' || c == '.';
    });
}

// `reference` taken from the page at `base` (a path, with or without a query), as a browser
// resolves a link: the path it names, with "." and ".." segments worked out.
std::string Resolve(std::string_view base, std::string_view reference) {
    // A protocol-relative reference ("//host/x") comes back unchanged, before any other case is
    // tried.
    if (reference.starts_with("//")) return std::string(reference);
    const std::string_view basePath = base.substr(0, base.find('?'));
    std::string path;
    std::string query;
    // An empty reference names the base itself, its query included.
    if (reference.empty()) return std::string(base);
    // A query-only reference keeps the base path and replaces the query: base "/a/b?x=1" with
    // "?y=2" gives "/a/b?y=2".
    if (reference.front() == '?') {
        path = std::string(basePath);
        query = std::string(reference);
    } else {
        const auto mark = reference.find('?');
        const std::string_view referencePath = reference.substr(0, mark);
        if (mark != std::string_view::npos) query = std::string(reference.substr(mark));
        if (referencePath.starts_with("/")) {
            path = std::string(referencePath);
        } else {
            // A relative path is joined to the base's directory, up to and including its last
            // slash: base "/a/b?x" with "c" gives "/a/c"; a base with no slash joins to "/".
            const auto slash = basePath.rfind('/');
            path =
                std::string(slash == std::string_view::npos ? "/" : basePath.substr(0, slash + 1));
            path += referencePath;
        }
    }
    // Dot segments.
    std::vector<std::string> segments;
    // Walking starts past the leading slash; `start <= path.size()` lets a trailing slash yield
    // one last empty segment, so "/a/" keeps its end slash.
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t stop = path.find('/', start);
        if (stop == std::string::npos) stop = path.size();
        const std::string segment = path.substr(start, stop - start);
        const bool last = stop == path.size();
        // ".." drops the segment before it and never climbs above the root; when it is the last
        // segment an empty one is left so the result ends in a slash: "/a/b/.." gives "/a/", and
        // "/.." gives "/".
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
            if (last) segments.emplace_back();
        } else if (segment == ".") {
            // A last "." likewise leaves the path ending in a slash: "/a/." gives "/a/".
            if (last) segments.emplace_back();
        } else {
            segments.push_back(segment);
        }
        start = stop + 1;
    }
    std::string resolved;
    for (const std::string& segment : segments) resolved += "/" + segment;
    if (resolved.empty()) resolved = "/";
    // The query is appended after the dot segments are worked out and is never touched by them.
    return resolved + query;
}

// The path of an address, without its query.
std::string_view PathOf(std::string_view address) { return address.substr(0, address.find('?')); }

// The number of characters a browser counts in `text` (UTF-16 code units of UTF-8 text).
std::size_t CharacterCount(std::string_view text) {
    // Each byte that is not a UTF-8 continuation byte starts a character; a lead byte of 0xF0 or
    // more starts a four-byte character and counts twice, so "aé😀" counts 1 + 1 + 2 = 4.
    std::size_t count = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++count;
        if (byte >= 0xF0) ++count;  // beyond the basic plane: two units
    }
    return count;
}

// The first `limit` characters of `text` (counted as CharacterCount does).
std::string FirstCharacters(std::string_view text, std::size_t limit) {
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t units = byte >= 0xF0 ? 2 : 1;
        // Stops before a character whose units would pass the limit, so a four-byte character is
        // never half kept: "a😀" with limit 2 gives "a", since 1 + 2 > 2.
        if (count + units > limit) break;
        count += units;
        std::size_t next = at + 1;
        // Skips the character's continuation bytes so that the cut always falls on a character
        // boundary.
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) {
            ++next;
        }
        at = next;
    }
    return std::string(text.substr(0, at));
}

// One request on an in-memory connection and what has come back of its answer. Its end of the
// connection is watched (ProgramTurns::Watch) while it exists.
struct Exchange {
    // Construction does not watch the socket; Connect does so once the socket is set.
    explicit Exchange(ProgramTurns& turns) : turns(turns) {}
    // The destructor body runs before the socket member is destroyed, so the descriptor number is
    // still the one that was watched; Unwatch erases it, and erasing a number already unwatched by
    // MoveBytes does nothing.
    ~Exchange() { turns.Unwatch(socket.get()); }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    ProgramTurns& turns;
    std::string target;
    FileDescriptor socket;  // the visitor's end
    // Request bytes the non-blocking socket has not taken yet; MoveBytes sends them on later
    // calls.
    std::string unsent;
    // Answer bytes read so far; the answer counts as whole only once `closed` is set.
    std::string received;
    bool closed = false;  // the server closed its end: the answer is whole
};

struct Response {
    int status = 0;
    std::string statusLine;
    std::map<std::string, std::string> headers;  // names lower case
    std::string body;
};

// Only called once the server has closed its end, so everything after the blank line is the body.
Response ParseResponse(const Exchange& exchange) {
    const std::string& text = exchange.received;
    const auto headerEnd = text.find("\r\n\r\n");
    // An empty answer is checked first so that a connection closed at once is reported as such,
    // not as a malformed answer.
    if (text.empty()) {
        throw TestFailure("the server closed the connection of " + exchange.target +
                          " without an answer");
    }
    if (headerEnd == std::string::npos || !text.starts_with("HTTP/")) {
        throw TestFailure("the answer to " + exchange.target +
                          " is no HTTP answer: " + Quoted(text.substr(0, 200)));
    }
    Response response;
    const std::vector<std::string_view> lines =
        SplitView(std::string_view(text).substr(0, headerEnd), "\r\n");
    response.statusLine = std::string(lines.front());
    // The status is read by atoi from the first blank: "HTTP/1.1 302 Found" gives 302; with no
    // blank it stays 0, which Take and Fetch then refuse as not 200.
    const auto blank = response.statusLine.find(' ');
    if (blank != std::string::npos)
        response.status = std::atoi(response.statusLine.c_str() + blank);
    // Lines with no colon are skipped, names are stored upper-cased (hence the lookups of
    // "LOCATION" and "CONTENT-LENGTH"), and a later header of the same name replaces an earlier
    // one.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto colon = lines[i].find(':');
        if (colon == std::string_view::npos) continue;
        response.headers[UpperCase(lines[i].substr(0, colon))] =
            TrimmedCopy(lines[i].substr(colon + 1));
    }
    response.body = text.substr(headerEnd + 4);
    // Content-Length is compared as text with the decimal body size, so a body shorter than
    // announced fails as cut short.
    if (const auto length = response.headers.find("CONTENT-LENGTH");
        length != response.headers.end() &&
        std::to_string(response.body.size()) != length->second) {
        throw TestFailure("the answer to " + exchange.target +
                          " was cut short: " + std::to_string(response.body.size()) + " of " +
                          length->second + " bytes");
    }
    return response;
}

}  // namespace

struct Visitor::State {
    // The command line outlives the program, which ends with `turns`.
    std::vector<std::string> arguments;
    // Pointers into the strings of `arguments`, ending in a null pointer as a C main expects;
    // `arguments` must not be changed once these are taken.
    std::vector<char*> argv;
    ProgramTurns turns;
    std::optional<Page> page;
    // Declared after `turns`, so it is destroyed first and its Unwatch runs while `turns` still
    // exists.
    std::unique_ptr<Exchange> pending;  // a click whose answer is awaited
    // The absolute or protocol-relative address of the last redirect that left the server; Open,
    // Submit and link clicks clear it before navigating.
    std::string redirectedTo;

    // ---- The program ----

    std::string EndText() const {
        // The stored exception is rethrown only to read its message; a program that returned
        // normally is reported with its exit status.
        if (std::exception_ptr failure = turns.Failure()) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& thrown) {
                return "the program has ended: it threw " + Quoted(thrown.what());
            } catch (...) {
                return "the program has ended: it threw";
            }
        }
        return "the program has ended (it returned " +
               std::to_string(turns.ExitStatus().value_or(0)) + ")";
    }

    // Fails `call` unless a visitor may act now: the program runs and no answer is awaited.
    void CheckCanAct(const std::string& call) const {
        // An ended program is reported before a pending click, since no answer can come once it
        // has returned.
        if (turns.Ended()) throw TestFailure(call + ": " + EndText());
        if (pending) {
            throw TestFailure(call + ": the page is still loading: the program has not answered " +
                              pending->target +
                              " yet, as its handler waits for time to pass (pause, a timer); "
                              "Advance the clock until it has");
        }
    }

    const Page& CurrentPage(const std::string& call) const {
        if (!page) throw TestFailure(call + ": no page is open yet: Open() one first");
        return *page;
    }

    // ---- Connections ----

    // Moves what can be moved without waiting: the request's rest out, the answer's bytes in.
    // Returns whether anything moved.
    bool MoveBytes(Exchange& exchange) {
        // A closed exchange has nothing left to move in either direction.
        if (exchange.closed) return false;
        bool moved = false;
        while (!exchange.unsent.empty()) {
            // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
            // SIGPIPE; a full buffer or any error stops sending and leaves the rest in `unsent`.
            const ssize_t sent = ::send(exchange.socket.get(), exchange.unsent.data(),
                                        exchange.unsent.size(), MSG_NOSIGNAL);
            if (sent <= 0) break;
            exchange.unsent.erase(0, static_cast<std::size_t>(sent));
            moved = true;
        }
        // Reads in 64 KiB pieces until the socket has nothing more for now.
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::recv(exchange.socket.get(), buffer, sizeof buffer, 0);
            if (got > 0) {
                exchange.received.append(buffer, static_cast<std::size_t>(got));
                moved = true;
                continue;
            }
            // Zero means the server closed its end, and the answer is whole; an error other than
            // would-block or interruption also ends the exchange with what has arrived.
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                exchange.closed = true;
                // A closed end polls as hung up, which AnswerReadable counts, so leaving it
                // watched would end every later program turn at once.
                turns.Unwatch(exchange.socket.get());
                moved = true;
            }
            break;
        }
        return moved;
    }

    // Opens an in-memory connection to the server and starts sending `request` on it.
    std::unique_ptr<Exchange> Connect(std::string target, std::string request) {
        // Without a serving link no connection can be handed over, so this fails before a
        // socketpair is made.
        if (!turns.link().Serving()) {
            throw TestFailure("nothing serves " + target +
                              ": the program has not started its server (StartServer), or has "
                              "stopped it");
        }
        int ends[2];
        // Non-blocking, so MoveBytes never stalls the test's thread while the program's thread
        // waits for its turn.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
            throw TestFailure(std::string("no in-memory connection could be made: ") +
                              std::strerror(errno));
        }
        auto exchange = std::make_unique<Exchange>(turns);
        exchange->target = std::move(target);
        // The visitor keeps ends[0]; ends[1] goes to the server through the kit link.
        exchange->socket = FileDescriptor(ends[0]);
        FileDescriptor serverEnd(ends[1]);
        // Both ends get larger buffers in both directions; the results of setsockopt are not
        // checked.
        for (const int fd : ends) {
            ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kConnectionBuffer, sizeof kConnectionBuffer);
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kConnectionBuffer, sizeof kConnectionBuffer);
        }
        // A refused connection fails here; the Exchange made above then unwatches nothing, since
        // Watch has not been called yet.
        if (!turns.link().Connect(std::move(serverEnd))) {
            throw TestFailure("the server took no connection for " + exchange->target +
                              ": every connection it has is being answered");
        }
        exchange->unsent = std::move(request);
        // Watched before the first turn, so the program's turn ends as soon as the answer can be
        // read.
        turns.Watch(exchange->socket.get());
        // The first send runs on the test's thread before the program has a turn; whatever does
        // not fit goes out in later MoveBytes calls.
        MoveBytes(*exchange);
        return exchange;
    }

    // Gives the program turns until the answer is whole (true), or until the program waits for
    // time with the answer outstanding (false).
    bool Pump(Exchange& exchange) {
        while (!exchange.closed) {
            // Turn(0) gives the program no clock time, so it only runs what is ready now.
            const ProgramTurns::Yield why = turns.Turn(0);
            bool moved = MoveBytes(exchange);
            // A click still awaited gets its bytes moved too, so its answer does not stall while
            // another request is pumped.
            if (pending && pending.get() != &exchange) moved |= MoveBytes(*pending);
            // Checked before kEnded, so an answer completed just as the program returned still
            // counts.
            if (exchange.closed) break;
            if (why == ProgramTurns::Yield::kEnded) {
                throw TestFailure(EndText() + " without answering " + exchange.target);
            }
            // Idle with nothing moved means the program now waits for time; after moved bytes
            // another turn is given, since the server may have new input to act on.
            if (why == ProgramTurns::Yield::kIdle && !moved) return false;
        }
        return true;
    }

    // ---- Going to pages ----

    static std::string Request(std::string_view method, const std::string& target,
                               std::string_view body) {
        // HTTP/1.1 request with a fixed Host and Accept; only POST carries a content type and
        // length, and the end of the answer is known by the server closing its end.
        std::string request = std::string(method) + " " + target + " HTTP/1.1\r\n";
        request += "Host: localhost\r\nUser-Agent: formlet-testing\r\nAccept: text/html\r\n";
        if (method == "POST") {
            request += "Content-Type: application/x-www-form-urlencoded\r\n";
            request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        }
        request += "\r\n";
        request += body;
        return request;
    }

    // Goes where the visitor's browser goes: sends the request and takes its answer, following
    // redirects to the server's own pages.
    void Navigate(std::string_view method, const std::string& address, std::string_view body,
                  int redirects = 0) {
        const std::string target = RequestTarget(address);
        auto exchange = Connect(target, Request(method, target, body));
        // An answer that needs the clock to move is kept as `pending`; the page shown stays the
        // old one until SettlePending takes the answer.
        if (!Pump(*exchange)) {
            pending = std::move(exchange);
            return;
        }
        Take(*exchange, redirects);
    }

    // Takes a whole answer to a navigation: a page becomes the page shown.
    void Take(const Exchange& exchange, int redirects) {
        const Response response = ParseResponse(exchange);
        if (response.status >= 300 && response.status < 400) {
            const auto location = response.headers.find("LOCATION");
            if (location == response.headers.end()) {
                throw TestFailure("the answer to " + exchange.target + " (" + response.statusLine +
                                  ") names no address to go to");
            }
            // A redirect to an absolute or protocol-relative address is not followed: it is
            // recorded in `redirectedTo` and the page stays as it was.
            if (IsAbsoluteAddress(location->second) || location->second.starts_with("//")) {
                redirectedTo = location->second;
                return;
            }
            // `redirects` is 0 on the first request, so 20 redirects are followed and the 21st 3xx
            // answer in a row fails.
            if (redirects >= kMostRedirects) {
                throw TestFailure("the server sends " + exchange.target + " round in redirects");
            }
            // Every redirect is followed with GET and an empty body, even after a POST, resolved
            // against the escaped target of the answer that sent it.
            Navigate("GET", Resolve(exchange.target, location->second), "", redirects + 1);
            return;
        }
        if (response.status != 200) {
            throw TestFailure("the server answered " + exchange.target + " with " +
                              Quoted(response.statusLine) +
                              (response.status == 404 ? " (the page shows no form, or the file "
                                                        "is not in the page directory)"
                                                      : ""));
        }
        std::vector<PlacedControl> placed;
        // Controls placed by the engine are taken from the link only when the path holds "FMC";
        // any other page is read with an empty list.
        if (PathOf(exchange.target).find("FMC") != std::string_view::npos) {
            placed = turns.link().PageControls();
        }
        page = Page::Read(exchange.target, response.body, placed);
    }

    // Takes the awaited click's answer if it has come whole.
    void SettlePending() {
        // Nothing to settle without an awaited click, and nothing to take until its answer is
        // whole.
        if (!pending) return;
        MoveBytes(*pending);
        if (!pending->closed) return;
        // Moved out first so that `pending` is empty while Take runs, since a redirect in it may
        // set a new pending exchange; the redirect count starts again at 0.
        const std::unique_ptr<Exchange> answered = std::move(pending);
        Take(*answered, 0);
    }

    // The body of a file of the server, fetched as a frame or a picture is, beside the page;
    // nullopt when the server has no such file (404).
    std::optional<std::string> Fetch(const std::string& address) {
        const std::string target = RequestTarget(address);
        auto exchange = Connect(target, Request("GET", target, ""));
        // A fetch is never left pending: an answer that needs the clock fails the call.
        if (!Pump(*exchange)) {
            throw TestFailure("the program did not answer " + target +
                              " until the clock moved (Advance)");
        }
        const Response response = ParseResponse(*exchange);
        // The pumping above may also have completed an awaited click's answer, which is taken here
        // after this answer is parsed.
        SettlePending();
        if (response.status == 404) return std::nullopt;
        if (response.status != 200) {
            throw TestFailure("the server answered " + target + " with " +
                              Quoted(response.statusLine));
        }
        return response.body;
    }

    // Posts the page's form as a browser does, with `submitter` (a submit button) as the button
    // pressed, or none when a list submits it.
    void Submit(const PageField* submitter) {
        const Page& shown = *page;
        std::string body;
        const auto add = [&](std::string_view name, std::string_view value) {
            if (!body.empty()) body += '&';
            body += FormEncoded(WithCrLf(name)) + "=" + FormEncoded(WithCrLf(value));
        };
        for (const PageField& field : shown.fields) {
            // Fields outside the form, disabled fields and nameless fields are never sent, as a
            // browser leaves them out.
            if (!field.inForm || field.disabled || field.name.empty()) continue;
            if (field.tag == "input") {
                // Buttons are sent only when they are the submitter, compared by address, so
                // Submit(nullptr) sends none.
                if (field.type == "submit" || field.type == "image" || field.type == "button" ||
                    field.type == "reset") {
                    if (&field == submitter) add(field.name, field.value);
                } else if (field.type == "radio" || field.type == "checkbox") {
                    // A checked box or radio without a value sends "on"; file inputs are left out.
                    if (field.checked) add(field.name, field.value.empty() ? "on" : field.value);
                } else if (field.type != "file") {
                    add(field.name, field.value);
                }
            } else if (field.tag == "textarea") {
                add(field.name, field.value);
            } else if (field.tag == "select" && !field.options.empty()) {
                // A select sends the value of its selected option; one with no options sends
                // nothing.
                add(field.name, field.options[field.selected].value);
            }
        }
        redirectedTo.clear();
        // The form is posted to the address of the page shown, with fields in page order joined by
        // '&'.
        Navigate("POST", shown.address, body);
    }

    // ---- Finding controls ----

    // The controls of the page, named in messages: "Text1 (text box), Option1(0, 1) (option
    // buttons)".
    static std::string ControlList(const Page& shown) {
        // Groups controls by upper-cased name and kind, in order of first appearance, so an
        // array's members are listed together.
        std::vector<std::pair<std::string, std::vector<const PageControl*>>> groups;
        for (const PageControl& control : shown.controls) {
            const std::string key = UpperCase(control.placed.name) + "|" +
                                    std::to_string(static_cast<int>(control.placed.kind));
            auto group = std::find_if(groups.begin(), groups.end(),
                                      [&](const auto& entry) { return entry.first == key; });
            if (group == groups.end()) {
                groups.emplace_back(key, std::vector<const PageControl*>{});
                group = groups.end() - 1;
            }
            group->second.push_back(&control);
        }
        std::string list;
        for (const auto& [key, members] : groups) {
            if (!list.empty()) list += ", ";
            const PlacedControl& first = members.front()->placed;
            list += first.name;
            // Only an array (its first member has an index) lists its member indexes, and it gets
            // the plural kind word.
            if (!first.index.empty()) {
                list += "(";
                for (std::size_t m = 0; m < members.size(); ++m) {
                    list += (m == 0 ? "" : ", ") + members[m]->placed.index;
                }
                list += ")";
            }
            list += " (" + KindWord(first.kind, !first.index.empty()) + ")";
        }
        return list.empty() ? "no controls" : list;
    }

    static std::string PageName(const Page& shown) {
        return shown.formName.empty() ? "the page " + shown.address
                                      : "the page of form " + shown.formName;
    }

    // The controls of the page named `name` (an array's members), or member `index` alone.
    std::vector<const PageControl*> Named(const std::string& call, std::string_view name,
                                          std::optional<int> index) const {
        // Names match case-insensitively; with no match the message lists every control of the
        // page.
        const Page& shown = CurrentPage(call);
        std::vector<const PageControl*> named;
        for (const PageControl& control : shown.controls) {
            if (EqualsIgnoreCase(control.placed.name, name)) named.push_back(&control);
        }
        if (named.empty()) {
            throw TestFailure(call + ": " + PageName(shown) + " has no control named " +
                              Quoted(name) + "; it has " + ControlList(shown));
        }
        if (!index) return named;
        std::string members;
        for (const PageControl* control : named) {
            // The index is compared as decimal text with the member's index, so 1 matches "1" but
            // not "01".
            if (control->placed.index == std::to_string(*index)) return {control};
            if (!control->placed.index.empty()) {
                members += (members.empty() ? "" : ", ") + control->placed.index;
            }
        }
        // The members listed are only those with an index; none at all means the name is no
        // control array.
        throw TestFailure(
            call + ": " + PageName(shown) + " has no member " + std::to_string(*index) + " of " +
            Quoted(name) +
            (members.empty() ? ", which is no control array" : "; its members are " + members));
    }

    // The one control named so; fails for a control array without `index`.
    const PageControl& One(const std::string& call, std::string_view name,
                           std::optional<int> index) const {
        const auto named = Named(call, name, index);
        // Named gives member `index` alone.
        if (index || (named.size() == 1 && named.front()->placed.index.empty())) {
            return *named.front();
        }
        {
            std::string members;
            for (const PageControl* control : named) {
                members += (members.empty() ? "" : ", ") + control->placed.index;
            }
            throw TestFailure(call + ": " + Quoted(name) + " is a control array of " +
                              KindWord(named.front()->placed.kind, true) + " on " +
                              PageName(*page) + ": name a member too; its members are " + members);
        }
        return *named.front();
    }

    const PageField& FieldOf(const std::string& call, const PageControl& control,
                             const std::optional<std::size_t>& field) const {
        // A control the page holds without a field of its own fails here rather than reading past
        // the fields.
        if (!field) {
            throw TestFailure(call + ": the page holds no field of " + control.placed.name +
                              ", although its form has the " + KindWord(control.placed.kind));
        }
        return page->fields[*field];
    }

    [[noreturn]] void WrongKind(const std::string& call, const PageControl& control,
                                std::string_view whatFits) const {
        throw TestFailure(call + ": " + control.placed.name + " is a " +
                          KindWord(control.placed.kind) + "; a visitor " + std::string(whatFits));
    }

    // What the control shows as text.
    std::string TextOf(const std::string& call, const PageControl& control) const {
        const Page& shown = *page;
        const auto spanText = [&]() -> std::string {
            if (!control.span) {
                throw TestFailure(call + ": the page shows nothing of " + control.placed.name);
            }
            // The text between the control's span token and the span's end, as the page shows it.
            return VisibleTextOf(shown.tokens, *control.span + 1, shown.SpanEnd(*control.span));
        };
        switch (control.placed.kind) {
            case KindTag::kTextBox:
            case KindTag::kComboBox:
            case KindTag::kCommandButton:
                return FieldOf(call, control, control.field).value;
            case KindTag::kOptionButton: {
                const PageField& radio = FieldOf(call, control, control.field);
                // An option button's caption is the text after its input up to the end of its
                // span, or its value when it has no span.
                if (!control.span) return radio.value;
                return VisibleTextOf(shown.tokens, radio.token + 1, shown.SpanEnd(*control.span));
            }
            case KindTag::kMenu: {
                const PageField& link = FieldOf(call, control, control.field);
                // A menu item's text runs from after its link up to the first closing "a" tag, or
                // to the end of the tokens.
                std::size_t end = link.token + 1;
                while (end < shown.tokens.size() &&
                       !(shown.tokens[end].kind == HtmlToken::kEndTag &&
                         shown.tokens[end].name == "a")) {
                    ++end;
                }
                return VisibleTextOf(shown.tokens, link.token + 1, end);
            }
            case KindTag::kLabel:
            case KindTag::kFrame:
            case KindTag::kGrid:
            case KindTag::kWebBrowser:
                return spanText();
            case KindTag::kImage:
            case KindTag::kProgressBar:
            case KindTag::kCheckBox:
            case KindTag::kListBox:
            case KindTag::kTimer:
            case KindTag::kNone:
                // Kinds with no text of their own give an empty string.
                break;
        }
        return "";
    }

    // Whether the option button `control` is the one chosen of its group.
    bool Chosen(const PageControl& control) const {
        // A control without a field is never chosen.
        return control.field && page->fields[*control.field].checked;
    }

    void ChooseOption(const std::string& call, const PageControl& chosen) {
        const PageField& radio = FieldOf(call, chosen, chosen.field);
        // Unchecks every radio of the same name in the same form or outside it alike, then checks
        // the chosen one, so one option of a group is chosen, as in a browser.
        for (PageField& field : page->fields) {
            if (field.tag == "input" && field.type == "radio" && field.name == radio.name &&
                field.inForm == radio.inForm) {
                field.checked = false;
            }
        }
        page->fields[*chosen.field].checked = true;
    }

    void ClickControl(const std::string& call, const PageControl& control) {
        switch (control.placed.kind) {
            case KindTag::kCommandButton:
                // A command button submits the form as the button pressed; a combo box submits it
                // with its FIND field as the button.
                Submit(&FieldOf(call, control, control.field));
                return;
            case KindTag::kComboBox:
                Submit(&FieldOf(call, control, control.findField));
                return;
            case KindTag::kMenu:
            case KindTag::kImage: {
                const PageField& field = FieldOf(call, control, control.field);
                if (field.link.empty()) {
                    throw TestFailure(call + ": " + control.placed.name + " links nowhere");
                }
                // A link click navigates to the link resolved against the page address, with GET.
                redirectedTo.clear();
                Navigate("GET", Resolve(page->address, field.link), "");
                return;
            }
            default:
                WrongKind(call, control,
                          "clicks a button, a menu item, an image or a combo box's FIND button");
        }
    }
};

namespace {

// Builds the call text used at the start of messages, such as Click("Command1").
std::string Call(std::string_view verb, std::string_view name) {
    return std::string(verb) + "(" + Quoted(name) + ")";
}

std::string Call(std::string_view verb, std::string_view name, std::string_view second) {
    return std::string(verb) + "(" + Quoted(name) + ", " + Quoted(second) + ")";
}

std::string Call(std::string_view verb, std::string_view name, int index) {
    return std::string(verb) + "(" + Quoted(name) + ", " + std::to_string(index) + ")";
}

}  // namespace

Visitor::Visitor() {
    try {
        // An Error thrown while the State, and with it its ProgramTurns, is built is reported as a
        // TestFailure.
        state_ = std::make_unique<State>();
    } catch (const Error& refused) {
        throw TestFailure(std::string("a Visitor cannot be made: ") + refused.what());
    }
}

Visitor::Visitor(std::function<int(int argc, char** argv)> main, std::vector<std::string> arguments)
    : Visitor() {
    State& state = *state_;
    state.arguments = std::move(arguments);
    // Pointers into `state.arguments`, taken after the move so they point into the State's own
    // strings.
    for (std::string& argument : state.arguments) state.argv.push_back(argument.data());
    state.argv.push_back(nullptr);
    // The State is captured by reference; it lives on the heap behind `state_`, and its `turns`
    // ends the program before `arguments` and `argv` go. Start gives the first turn at once, so
    // `main` runs until idle before the constructor returns.
    state.turns.Start([&state, main = std::move(main)] {
        return main(static_cast<int>(state.arguments.size()), state.argv.data());
    });
}

Visitor::~Visitor() = default;

void Visitor::Open() {
    State& state = *state_;
    state.CheckCanAct("Open()");
    state.redirectedTo.clear();
    // Goes to the address the kit link gives as the program's page.
    state.Navigate("GET", state.turns.link().PageAddress(), "");
}

void Visitor::Open(std::string_view address) {
    State& state = *state_;
    state.CheckCanAct("Open(" + Quoted(address) + ")");
    state.redirectedTo.clear();
    // A relative address is resolved against the page shown, or against "/" before any page.
    const std::string base = state.page ? state.page->address : "/";
    state.Navigate("GET", Resolve(base, address), "");
}

void Visitor::Type(std::string_view name, std::string_view text) {
    State& state = *state_;
    const std::string call = Call("Type", name, text);
    state.CheckCanAct(call);
    const PageControl& control = state.One(call, name, std::nullopt);
    if (control.placed.kind != KindTag::kTextBox && control.placed.kind != KindTag::kComboBox) {
        state.WrongKind(call, control, "types into a text box or a combo box's text field");
    }
    const PageField& field = state.FieldOf(call, control, control.field);
    std::string value;
    // A text area takes line ends normalised to LF: "a\rb" and "a\r\nb" both give "a\nb".
    if (field.tag == "textarea") {
        value = WithCrLf(text);
        value = ReplaceAll(value, "\r\n", "\n");
    } else {
        // A one-line field takes no line end.
        for (const char c : text) {
            if (c != '\r' && c != '\n') value += c;
        }
    }
    // The maximum length is counted in UTF-16 units, as CharacterCount counts, and the text is cut
    // on a character boundary; only the field changes, nothing is sent.
    if (field.maxLength && CharacterCount(value) > *field.maxLength) {
        value = FirstCharacters(value, *field.maxLength);
    }
    state.page->fields[*control.field].value = std::move(value);
}

void Visitor::Choose(std::string_view name, std::string_view caption) {
    State& state = *state_;
    const std::string call = Call("Choose", name, caption);
    state.CheckCanAct(call);
    const auto named = state.Named(call, name, std::nullopt);
    std::string offered;
    for (const PageControl* control : named) {
        if (control->placed.kind != KindTag::kOptionButton) {
            state.WrongKind(call, *control, "chooses among option buttons");
        }
        const std::string shown = state.TextOf(call, *control);
        const std::string value = state.FieldOf(call, *control, control->field).value;
        // An option matches by its visible caption or its value, compared exactly, and the first
        // match wins; a member that is no option button fails as soon as it is reached.
        if (shown == caption || value == caption) {
            state.ChooseOption(call, *control);
            return;
        }
        offered += (offered.empty() ? "" : ", ") + Quoted(shown);
    }
    throw TestFailure(call + ": " + Quoted(name) + " has no option " + Quoted(caption) +
                      "; it offers " + offered);
}

void Visitor::Choose(std::string_view name, int index) {
    State& state = *state_;
    const std::string call = Call("Choose", name, index);
    state.CheckCanAct(call);
    const auto named = state.Named(call, name, index);
    // Named with an index gives one member, so only its kind is checked.
    if (named.front()->placed.kind != KindTag::kOptionButton) {
        state.WrongKind(call, *named.front(), "chooses among option buttons");
    }
    state.ChooseOption(call, *named.front());
}

void Visitor::Pick(std::string_view name, std::string_view item) {
    State& state = *state_;
    const std::string call = Call("Pick", name, item);
    state.CheckCanAct(call);
    const PageControl& control = state.One(call, name, std::nullopt);
    if (control.placed.kind != KindTag::kComboBox) {
        state.WrongKind(call, control, "picks items from a combo box's list");
    }
    const PageField& list = state.FieldOf(call, control, control.listField);
    std::string offered;
    for (std::size_t o = 0; o < list.options.size(); ++o) {
        const PageField::Option& option = list.options[o];
        // The item matches by option text or value, exactly; its index is stored before the form
        // is submitted.
        if (option.text == item || option.value == item) {
            state.page->fields[*control.listField].selected = o;
            // The list's onchange submits the page's form, without a button.
            state.Submit(nullptr);
            return;
        }
        // The first option is left out of the items named in the message.
        if (o > 0) offered += (offered.empty() ? "" : ", ") + Quoted(option.text);
    }
    throw TestFailure(call + ": the list of " + control.placed.name + " has no item " +
                      Quoted(item) + "; it offers " +
                      (offered.empty() ? std::string("nothing") : offered));
}

void Visitor::Click(std::string_view name) {
    State& state = *state_;
    const std::string call = Call("Click", name);
    state.CheckCanAct(call);
    state.ClickControl(call, state.One(call, name, std::nullopt));
}

void Visitor::Click(std::string_view name, int index) {
    State& state = *state_;
    const std::string call = Call("Click", name, index);
    state.CheckCanAct(call);
    state.ClickControl(call, state.One(call, name, index));
}

void Visitor::Answer(std::string_view button) {
    State& state = *state_;
    const std::string call = "Answer(" + Quoted(button) + ")";
    state.CheckCanAct(call);
    const Page& shown = state.CurrentPage(call);
    if (shown.formName != kMessageBoxForm) {
        throw TestFailure(call + ": " + State::PageName(shown) + " is no message box");
    }
    std::string offered;
    for (const PageControl& control : shown.controls) {
        // Buttons without a field cannot be matched and are skipped; captions compare
        // case-insensitively.
        if (control.placed.kind != KindTag::kCommandButton || !control.field) continue;
        const std::string caption = shown.fields[*control.field].value;
        if (EqualsIgnoreCase(caption, button)) {
            state.ClickControl(call, control);
            return;
        }
        offered += (offered.empty() ? "" : ", ") + Quoted(caption);
    }
    throw TestFailure(call + ": the message box has no button " + Quoted(button) + "; it has " +
                      offered);
}

void Visitor::Advance(long long milliseconds) {
    State& state = *state_;
    if (milliseconds < 0) {
        throw TestFailure("Advance(" + std::to_string(milliseconds) +
                          "): the clock only moves forward");
    }
    // Once the program has ended the clock is no longer moved, and Advance returns quietly.
    if (state.turns.Ended()) return;
    long long left = milliseconds;
    for (;;) {
        // Each turn spends up to `left` ms; a turn ends early when a watched answer can be read.
        // If no program was started, this first Turn starts the process's main loop.
        const ProgramTurns::Yield why = state.turns.Turn(left);
        left = state.turns.TimeLeft();
        // Takes an awaited answer once it is whole; the loop then goes on with the time left:
        // Advance(1000) with an answer after 300 ms gives a turn of 1000 ms, then one of 700 ms.
        state.SettlePending();
        if (why == ProgramTurns::Yield::kEnded || state.turns.Ended()) break;
        // kIdle comes only when the time given is spent and nothing can be read, so the loop stops
        // there.
        if (why == ProgramTurns::Yield::kIdle) break;
    }
}

std::string Visitor::FormName() const {
    // Empty before any page is shown.
    return state_->page ? state_->page->formName : std::string();
}

std::string Visitor::Text(std::string_view name) const {
    const State& state = *state_;
    const std::string call = Call("Text", name);
    const auto named = state.Named(call, name, std::nullopt);
    // An array of option buttons reads as the text of its chosen member, or as empty text when
    // none is chosen.
    const bool options = std::all_of(named.begin(), named.end(), [](const PageControl* control) {
        return control->placed.kind == KindTag::kOptionButton;
    });
    if (options && !named.front()->placed.index.empty()) {
        for (const PageControl* control : named) {
            if (state.Chosen(*control)) return state.TextOf(call, *control);
        }
        return "";
    }
    // Any other name must give a single control; arrays of other kinds fail in One.
    return state.TextOf(call, state.One(call, name, std::nullopt));
}

std::string Visitor::Text(std::string_view name, int index) const {
    const State& state = *state_;
    const std::string call = Call("Text", name, index);
    return state.TextOf(call, state.One(call, name, index));
}

std::vector<std::string> Visitor::Items(std::string_view name) const {
    const State& state = *state_;
    const std::string call = Call("Items", name);
    const auto named = state.Named(call, name, std::nullopt);
    std::vector<std::string> items;
    // The kind of the first control named decides: a combo box lists its options, any other name
    // must give option buttons only.
    if (named.front()->placed.kind == KindTag::kComboBox) {
        const PageControl& control = state.One(call, name, std::nullopt);
        const PageField& list = state.FieldOf(call, control, control.listField);
        for (std::size_t o = 0; o < list.options.size(); ++o) {
            // A first option whose text starts with "** Please Choose" is left out of the items.
            if (o == 0 && list.options[o].text.starts_with("** Please Choose")) continue;
            items.push_back(list.options[o].text);
        }
        return items;
    }
    for (const PageControl* control : named) {
        if (control->placed.kind != KindTag::kOptionButton) {
            state.WrongKind(call, *control,
                            "reads items of a combo box's list or of option buttons");
        }
        items.push_back(state.TextOf(call, *control));
    }
    return items;
}

std::string Visitor::MessageText() const {
    const State& state = *state_;
    const Page& shown = state.CurrentPage("MessageText()");
    if (shown.formName != kMessageBoxForm) {
        throw TestFailure("MessageText(): " + State::PageName(shown) + " is no message box");
    }
    // The message is the text of the control "msg1" on the message-box page.
    return Text("msg1");
}

int Visitor::ProgressValue(std::string_view name) {
    State& state = *state_;
    // An empty name gives "ProgressValue()" in messages and looks for the page's only progress
    // bar.
    const std::string call = "ProgressValue(" + (name.empty() ? "" : Quoted(name)) + ")";
    if (state.turns.Ended()) throw TestFailure(call + ": " + state.EndText());
    const Page& shown = state.CurrentPage(call);
    std::vector<const PageControl*> bars;
    if (!name.empty()) {
        const PageControl& named = state.One(call, name, std::nullopt);
        if (named.placed.kind != KindTag::kProgressBar) {
            state.WrongKind(call, named, "sees progress on a progress bar");
        }
        bars.push_back(&named);
    }
    // Without a name every progress bar on the page is gathered; more than one fails below.
    for (const PageControl& control : shown.controls) {
        if (name.empty() && control.placed.kind == KindTag::kProgressBar) {
            bars.push_back(&control);
        }
    }
    if (bars.empty()) {
        throw TestFailure(call + ": " + State::PageName(shown) + " has no progress bar; it has " +
                          State::ControlList(shown));
    }
    if (bars.size() > 1) {
        throw TestFailure(call + ": " + State::PageName(shown) +
                          " has several progress bars: name one; it has " +
                          State::ControlList(shown));
    }
    const PageControl& bar = *bars.front();
    // The bar's field names the frame address its progress page is fetched from.
    const std::string frame = state.FieldOf(call, bar, bar.field).source;
    // Before the program first writes it (WebPB), the frame shows the not-found page.
    const std::optional<std::string> progressPage = state.Fetch(Resolve(shown.address, frame));
    int filled = 0;
    // The value is the number of table cells whose bgcolor is "#000080", compared
    // case-insensitively; a missing page counts 0.
    for (const HtmlToken& token : Tokenize(progressPage.value_or(""))) {
        if (token.Is("td") &&
            EqualsIgnoreCase(token.Attribute("bgcolor").value_or(""), "#000080")) {
            ++filled;
        }
    }
    return filled;
}

std::string Visitor::VisibleText() const {
    const State& state = *state_;
    if (!state.page) return "";
    // The visible text of every token of the page shown; empty before any page.
    return VisibleTextOf(state.page->tokens, 0, state.page->tokens.size());
}

const std::string& Visitor::Html() const {
    // A static empty string, so the returned reference stays valid when no page is shown.
    static const std::string kNone;
    return state_->page ? state_->page->html : kNone;
}

std::string Visitor::Address() const {
    return state_->page ? state_->page->address : std::string();
}

std::string Visitor::RedirectedTo() const { return state_->redirectedTo; }

// True while a click's answer waits for the clock; CheckCanAct refuses actions meanwhile.
bool Visitor::Loading() const { return state_->pending != nullptr; }

std::optional<int> Visitor::ExitStatus() const {
    // Empty while the program runs, and also when it ended by throwing.
    if (!state_->turns.Ended()) return std::nullopt;
    return state_->turns.ExitStatus();
}

}  // namespace formlet::testing
