/*
 * Tests HandleRequest, which consumes a raw request buffer and answers through a sink with a page,
 * a file, a redirect or an error. Along the way it parses the request, applies posted fields and
 * clicks to live host forms, and passes the request data to the previous form's ASPRequest
 * handler. The fixture sets the session, solution and page file name, writes a not-found page, and
 * wires two forms whose ASPRequest handlers record into log which form heard what. Many tests send
 * sequences of requests, because a POST that changes anything is answered with a redirect and only
 * the GET that follows builds the page file. Each call goes through Handle, which uses a fresh
 * sink and checks that the buffer was consumed.
 */
#include "engine/http/router.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/http/mime_table.h"
#include "engine/http/response_writer.h"
#include "engine/http/static_files.h"
#include "engine/interaction/form_switching.h"
#include "engine/interaction/msgbox_form.h"
#include "engine/os/clock.h"
#include "engine/os/files.h"
#include "formlet/combo_box.h"
#include "formlet/controls.h"
#include "formlet/error.h"
#include "formlet/form.h"
#include "tests/support/collecting_sink.h"
#include "tests/support/trace_lines.h"

namespace formlet {
namespace {

using testing::CollectingSink;
using testing::TraceLinesOf;

// The target carries the path and query unchanged, with no body.
std::string Get(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
}

// Content-Length is the body's byte count, so the parser takes exactly the body.
std::string Post(const std::string& target, const std::string& body) {
    return "POST " + target +
           " HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// A page directory in a fresh temporary directory and two small host forms: "First" with
// a text box, a button that moves on to "Second" and a menu item; "Second" with a label.
// Both forms take ASPRequest and note what they received.
class RouterTest : public ::testing::Test {
  protected:
    // "S1D" is the session that posted "sid" fields must match, and aspName is the page file
    // written into the page directory. The not-found page body is 16 bytes, a count that a later
    // test relies on.
    void SetUp() override {
        state.settings.HTMLPageDirectory = pages.path();
        state.settings.SolutionName = "FMC1test";
        state.settings.aspName = "FMC1test.html";
        state.settings.SessionID = "S1D";
        BuildMimeTable(state);
        WriteWholeFile(pages.File("404b.html"), "<p>not found</p>");

        first.Add<Label>("Label1", {100, 100, 2000, 300}).Caption("first page");
        first.Add<TextBox>("Text1", {100, 600, 2000, 300});
        first.Add<CommandButton>("Command1", {100, 1200, 1200, 400}).Caption("Next");
        first.Add<Menu>("mnuHelp").Caption("Help");
        // The click handler makes Second the current form for the next page.
        first.On("Command1_Click", [this] { Redirect(state, Value(second)); });
        first.On("mnuHelp_Click", [this] { log.push_back("mnuHelp_Click"); });
        second.Add<Label>("Label2", {100, 100, 2000, 300}).Caption("second page");
        // The same recorder goes on both forms, prefixed with the form's name, so the log shows
        // which one was the previous form.
        for (Form* form : {&first, &second}) {
            form->On("ASPRequest", [this, form](const Value& data) {
                log.push_back(form->name() + " ASPRequest " + data.ToText());
            });
        }
        // First starts as the current form. PreviousForm is left unset, so ASPRequest reaches no
        // form until a switch or a test sets one.
        state.navigation.CurrentForm = &first;
    }

    // Works on a copy because HandleRequest empties its buffer. The check that the buffer is empty
    // shows the whole request was taken. The result is every send joined together.
    std::string Handle(const std::string& request) {
        std::string buffer = request;
        CollectingSink sink;
        HandleRequest(state, *workspace, sink, buffer);
        EXPECT_TRUE(buffer.empty());
        return sink.All();
    }
    std::string PageFile() const {
        return ReadWholeFile(pages.File("FMC1test.html")).value_or("<none>");
    }
    // The body starts after the first blank line. A response without one, such as the empty answer
    // to a one-character request, gives an empty body.
    static std::string Body(const std::string& response) {
        const auto end = response.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : response.substr(end + 4);
    }
    static std::string StatusLine(const std::string& response) {
        // With no CRLF, find returns npos and the whole response is returned.
        return response.substr(0, response.find("\r\n"));
    }
    static bool Contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    ManualClock clock;
    EngineState state{clock};
    std::unique_ptr<PageWorkspace> workspace = std::make_unique<PageWorkspace>();
    TemporaryDirectory pages;
    Form first{"First"};
    Form second{"Second"};
    std::vector<std::string> log;
};

// The body must equal the page file on disk. Field names take the form Form.TYPE.Control.property,
// as in "First.TEXTBOX.Text1.text".
TEST_F(RouterTest, PageAddressBuildsTheCurrentFormAndSendsThatFile) {
    const std::string response = Handle(Get("/FMC1test.html"));
    EXPECT_EQ(StatusLine(response), "HTTP/1.1 200 OK");
    EXPECT_TRUE(Contains(response, "\r\nContent-Type: text/html\r\n"));
    EXPECT_TRUE(
        Contains(response, "\r\nContent-Length: " + std::to_string(PageFile().size()) + "\r\n"));
    EXPECT_EQ(Body(response), PageFile());
    EXPECT_TRUE(Contains(Body(response), "first page"));
    EXPECT_TRUE(Contains(Body(response), "First.TEXTBOX.Text1.text"));
}

TEST_F(RouterTest, EveryPageRequestRebuildsThePageFromTheLiveForm) {
    Handle(Get("/FMC1test.html"));
    first.Find<Label>("Label1").SetCaption("changed caption");
    // Any path holding "FMC", even as a directory and with a query, is answered with a page
    // rebuilt from the form's present state rather than from a cached page.
    const std::string response = Handle(Get("/anything/FMC/else?x=1"));
    EXPECT_TRUE(Contains(Body(response), "changed caption"));
    EXPECT_FALSE(Contains(Body(response), "first page"));
    EXPECT_EQ(Body(response), PageFile());
}

TEST_F(RouterTest, AFileWhoseNameCarriesTheMarkerGetsThePageInstead) {
    // Even an existing file whose name holds "FMC" is never sent; the page is sent in its place.
    WriteWholeFile(pages.File("FMC-secret.txt"), "secret bytes");
    const std::string response = Handle(Get("/FMC-secret.txt"));
    EXPECT_FALSE(Contains(response, "secret bytes"));
    EXPECT_EQ(Body(response), PageFile());
}

TEST_F(RouterTest, PostedTextIsAppliedAndARedirectingHandlerMakesTheNewFormThePage) {
    // "R%26D+%3D+It%27s" decodes to "R&D = It's": %26 is "&", %3D is "=", %27 is "'" and "+" is a
    // blank. The click moves to Second and makes First the previous form, so the 303 comes from
    // that switch. ASPRequest gets the whole body decoded, where the "&" in the value can no
    // longer be told apart from the separators.
    const std::string response = Handle(Post("/FMC1test.html",
                                             "First.COMMANDBUTTON.Command1.click=Next&First."
                                             "TEXTBOX.Text1.text=R%26D+%3D+It%27s&sid=S1D"));
    EXPECT_EQ(first.Find<TextBox>("Text1").text(), "R&D = It's");
    EXPECT_EQ(state.navigation.CurrentForm, &second);
    EXPECT_EQ(state.navigation.PreviousForm, &first);
    EXPECT_EQ(StatusLine(response), "HTTP/1.1 303 See Other");
    // ASPRequest goes to the form left behind, with the data decoded once.
    EXPECT_EQ(log,
              std::vector<std::string>{"First ASPRequest First.COMMANDBUTTON.Command1.click=Next&"
                                       "First.TEXTBOX.Text1.text=R&D = It's&sid=S1D"});
    // The browser's GET of the address it is sent on to builds the new form's page.
    const std::string page = Handle(Get("/FMC1test.html"));
    EXPECT_TRUE(Contains(Body(page), "second page"));
    EXPECT_FALSE(Contains(Body(page), "first page"));
}

// A request that applies fields or raises a click is answered with a redirect to the page,
// built by the GET that follows; the answer itself builds no page.
TEST_F(RouterTest, RequestsThatApplyFieldsAreSentOnToThePageAddress) {
    struct Case {
        std::string name;
        std::string request;
        std::string location;
    };
    // Location is "./" plus the last path segment posted to; when that segment lacks the marker,
    // as with default.asp, the page's own name is used. Content-Length counts the RedirectionText
    // of that location.
    const std::vector<Case> cases = {
        {"post of a text", Post("/FMC1test.html", "First.TEXTBOX.Text1.text=x&sid=S1D"),
         "./FMC1test.html"},
        {"post of a click", Post("/FMC1test", "First.COMMANDBUTTON.Command1.click=Next&sid=S1D"),
         "./FMC1test"},
        {"menu link", Get("/FMC1test.html?MENU=First.MENU.mnuHelp.click&sid=S1D"),
         "./FMC1test.html"},
        {"image link", Get("/FMC1test.html?IMAGECLICK=First.IMAGE.Nothing.click&sid=S1D"),
         "./FMC1test.html"},
        {"behind a path prefix", Post("/app/v1/FMC1test", "First.TEXTBOX.Text1.text=x&sid=S1D"),
         "./FMC1test"},
        {"a link to a page name without the marker",
         Get("/default.asp?MENU=First.MENU.mnuHelp.click&sid=S1D"), "./FMC1test"},
    };
    for (const Case& c : cases) {
        state.navigation.CurrentForm = &first;
        // The page file is deleted before each case, so FileExists shows that the 303 itself built
        // no page.
        DeleteFile(pages.File("FMC1test.html"));
        const std::string text = RedirectionText(c.location);
        EXPECT_EQ(Handle(c.request), "HTTP/1.1 303 See Other\r\nLocation: " + c.location +
                                         "\r\nContent-Length: " + std::to_string(text.size()) +
                                         "\r\nConnection: close\r\n\r\n" + text)
            << c.name;
        EXPECT_FALSE(FileExists(pages.File("FMC1test.html"))) << c.name;
    }
}

// Reload and Back only fetch the page again: the handler ran once, for the click itself.
TEST_F(RouterTest, ReloadAndBackAfterAClickDoNotRunTheHandlerAgain) {
    int clicks = 0;
    // This handler replaces the fixture's, so the count covers only this test. The sequence is the
    // click POST, the GET that follows the redirect, and a reload.
    first.On("Command1_Click", [&] {
        ++clicks;
        Redirect(state, Value(second));
    });
    ASSERT_EQ(
        StatusLine(Handle(Post("/FMC1test", "First.COMMANDBUTTON.Command1.click=Next&sid=S1D"))),
        "HTTP/1.1 303 See Other");
    Handle(Get("/FMC1test"));  // the browser follows the redirect
    const std::string reloaded = Handle(Get("/FMC1test"));
    EXPECT_TRUE(Contains(Body(reloaded), "second page"));

    // A menu link naming a menu that Second lacks runs nothing, and the GET after it still leaves
    // the count at one.
    Handle(Get("/FMC1test.html?MENU=Second.MENU.mnuNone.click&sid=S1D"));
    Handle(Get("/FMC1test"));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(state.navigation.CurrentForm, &second);
}

TEST_F(RouterTest, ClientsOtherThanBrowsersReadThePageAddressFromTheBody) {
    // ClientType 1 gets a 200 text/html whose redirection text carries the address, in place of a
    // 303.
    state.settings.ClientType = 1;
    const std::string text = RedirectionText("./FMC1test");
    EXPECT_EQ(Handle(Post("/FMC1test", "First.TEXTBOX.Text1.text=x&sid=S1D")),
              "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                  std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text);
}

TEST(PageAddressAfterChange, KeepsTheAddressPostedToOrNamesThePageAndEscapesTheRest) {
    struct Case {
        std::string path;
        std::string address;
    };
    // The last segment is kept when it holds the marker; otherwise, including for a trailing slash
    // or an empty path, the page name is used. CR and LF become %0D%0A, a blank becomes %20, '"'
    // becomes %22, "<" becomes %3C and byte 0x80 becomes %80. "%", ":" and "=" pass unchanged.
    const std::vector<Case> cases = {
        {"/FMC1test", "./FMC1test"},
        {"/prefix/FMC1test.html", "./FMC1test.html"},
        {"/FMC1test/", "./FMC1test"},  // the marker only in a directory: the page's own name
        {"/logo.gif", "./FMC1test"},
        {"", "./FMC1test"},
        {"/x:FMC", "./x:FMC"},  // "./" keeps it from reading as a scheme
        {"/FMC\r\nSet-Cookie: a=b", "./FMC%0D%0ASet-Cookie:%20a=b"},
        {"/FMC%20x\"<\x80", "./FMC%20x%22%3C%80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PageAddressAfterChange(c.path, "FMC1test"), c.address) << c.path;
    }
    // Inside a page name, "/" is escaped as %2F, so the name stays a single segment.
    EXPECT_EQ(PageAddressAfterChange("/", "FMC 1/x"), "./FMC%201%2Fx");
}

TEST_F(RouterTest, ARequestWithoutTheSessionIsAnsweredButChangesNothing) {
    state.navigation.PreviousForm = &second;
    // Neither a missing sid nor "s1d" matches "S1D", so the check is case-sensitive. Nothing is
    // applied and First's page is sent, but the previous form, Second, still hears the raw body.
    for (const std::string body :
         {"First.TEXTBOX.Text1.text=x&First.COMMANDBUTTON.Command1.click=Next",
          "First.TEXTBOX.Text1.text=x&First.COMMANDBUTTON.Command1.click=Next&sid=s1d"}) {
        log.clear();
        const std::string response = Handle(Post("/FMC1test.html", body));
        EXPECT_EQ(first.Find<TextBox>("Text1").text(), "") << body;
        EXPECT_EQ(state.navigation.CurrentForm, &first) << body;
        EXPECT_TRUE(Contains(Body(response), "first page")) << body;
        EXPECT_EQ(log, std::vector<std::string>{"Second ASPRequest " + body}) << body;
    }
}

TEST_F(RouterTest, MenuLinkRunsItsHandlerOnceAndThePostBackDoesNotRepeatIt) {
    // The MENU query of a GET raises the menu's click.
    Handle(Get("/FMC1test.html?MENU=First.MENU.mnuHelp.click&sid=S1D"));
    EXPECT_EQ(log, std::vector<std::string>{"mnuHelp_Click"});
    log.clear();
    // The page's form posts back to its own address, menu query included; for a POST
    // only the body is request data.
    Handle(Post("/FMC1test.html?MENU=First.MENU.mnuHelp.click&sid=S1D",
                "First.TEXTBOX.Text1.text=y&sid=S1D"));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(first.Find<TextBox>("Text1").text(), "y");
}

TEST_F(RouterTest, FileRequestsPassTheirDataToTheHostBeforeTheFileIsSent) {
    state.navigation.PreviousForm = &second;
    WriteWholeFile(pages.File("logo.gif"), "GIF89a");
    // Advancing the clock makes the check on LastRequestTime show that this request updated it.
    clock.AdvanceSeconds(90);
    const std::string response = Handle(Get("/logo.gif?x=1+2"));
    EXPECT_EQ(response,
              "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 6\r\n"
              "Connection: close\r\n\r\nGIF89a");
    // The file request's query reaches the previous form decoded, with "+" as a blank, and the
    // file is sent without building the page.
    EXPECT_EQ(log, std::vector<std::string>{"Second ASPRequest x=1 2"});
    EXPECT_EQ(state.LastRequestTime, clock.Now());
    EXPECT_FALSE(FileExists(pages.File("FMC1test.html")));  // no page was built
}

TEST_F(RouterTest, RootAndMissingFilesGetTheNotFoundPage) {
    // The root and traversal attempts, plain or percent-encoded, all get the 16-byte not-found
    // page.
    for (const std::string target : {"/", "/missing.html", "/../etc/passwd", "/%2e%2e/x"}) {
        EXPECT_EQ(Handle(Get(target)),
                  "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 16\r\n"
                  "Connection: close\r\n\r\n<p>not found</p>")
            << target;
    }
}

TEST_F(RouterTest, ASPRequestReachesOnlyAPreviousFormAndItsFailuresAreIgnored) {
    Handle(Get("/logo.gif?a=1"));
    EXPECT_TRUE(log.empty());  // no switch yet: no previous form
    state.navigation.PreviousForm = &second;
    // Second's ASPRequest throws, yet the page is still served, so ASPRequest failures do not stop
    // the answer.
    second.On("ASPRequest", [](const Value&) { throw std::runtime_error("host failure"); });
    const std::string response = Handle(Get("/FMC1test.html?a=1"));
    EXPECT_TRUE(Contains(Body(response), "first page"));
}

// What the engine tries on every occasion and a host may leave out is no failure: a visit that
// switches to a form with a combo box and posts it, where no form handles Form_Activate or
// ASPRequest and the combo box has no MaxLength, traces nothing, while all of it is applied.
TEST_F(RouterTest, AVisitToFormsWithoutOptionalHandlersTracesNothing) {
    // Neither form has Form_Activate or ASPRequest handlers, and the combo box has no MaxLength
    // set, so each optional step is tried and finds nothing to call.
    Form start("Start");
    start.Add<TextBox>("Name", {100, 100, 2000, 300});
    start.Add<CommandButton>("Go", {100, 600, 1200, 400}).Caption("Go");
    Form order("Order");
    auto& size = order.Add<ComboBox>("Size", {100, 100, 2400, 300});
    size.AddItem("Small");
    size.AddItem("Large");
    auto& note = order.Add<TextBox>("Note", {100, 600, 2000, 300});
    start.On("Go_Click", [&] { Redirect(state, Value(order)); });
    state.navigation.CurrentForm = &start;

    std::string orderPage;
    // TraceLinesOf returns the lines traced while the lambda runs; none may appear.
    const std::vector<std::string> lines = TraceLinesOf([&] {
        Handle(Get("/FMC1test.html"));
        Handle(Post("/FMC1test.html",
                    "Start.TEXTBOX.Name.text=Ann&Start.COMMANDBUTTON.Go.click=Go"
                    "&sid=S1D"));
        orderPage = Body(Handle(Get("/FMC1test.html")));
        Handle(Post("/FMC1test.html",
                    "Order.COMBOBOX.Size.text=Large&Order.COMBOBOX.Size.combotext=Large&"
                    "Order.TEXTBOX.Note.text=soon&sid=S1D"));
        Handle(Get("/FMC1test.html?after=1"));
    });
    EXPECT_EQ(lines, std::vector<std::string>{});
    EXPECT_EQ(state.navigation.CurrentForm, &order);
    EXPECT_EQ(state.navigation.PreviousForm, &start);
    EXPECT_EQ(start.Find<TextBox>("Name").text(), "Ann");
    EXPECT_TRUE(Contains(orderPage, "name=\"Order.COMBOBOX.Size.text\"")) << orderPage;
    // Index 1 because "Large" was the second item added, counting from 0.
    EXPECT_EQ(size.listIndex(), 1);
    EXPECT_EQ(size.text(), "Large");
    EXPECT_EQ(note.text(), "soon");
}

// A failure of the host's own handlers is still traced: one line each, with its message.
TEST_F(RouterTest, FailuresOfTheHostsHandlersAreStillTraced) {
    struct Case {
        // Each case names the failing handler, the message it throws, a setup that registers it,
        // and the request that triggers it.
        const char* handler;
        std::string message;
        std::function<void()> arrange;  // registers the failing handler
        std::string request;
    };
    const std::string click =
        Post("/FMC1test.html", "First.COMMANDBUTTON.Command1.click=Next&sid=S1D");
    const Case cases[] = {
        {"Command1_Click", "click failed",
         [&] { first.On("Command1_Click", [] { throw std::runtime_error("click failed"); }); },
         click},
        {"Form_Activate", "activate failed",
         [&] { second.On("Form_Activate", [] { throw HostError("activate failed"); }); }, click},
        {"ASPRequest", "request failed",
         [&] {
             state.navigation.PreviousForm = &second;
             second.On("ASPRequest", [](const Value&) { throw Error("request failed"); });
         },
         Get("/logo.gif?a=1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        // No failing handler is left from the case before.
        first.On("Command1_Click", [&] { Redirect(state, Value(second)); });
        second.On("Form_Activate", [] {});
        second.On("ASPRequest", [](const Value&) {});
        state.navigation.CurrentForm = &first;
        // With no previous form, only the third case's setup gives ASPRequest a form to reach.
        state.navigation.PreviousForm = nullptr;
        c.arrange();
        // Each failure, whether runtime_error, HostError or Error, gives exactly one trace line
        // that ends with its message.
        const std::vector<std::string> lines = TraceLinesOf([&] { Handle(c.request); });
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("formlet: ignored in ")) << lines[0];
        EXPECT_TRUE(lines[0].ends_with("): " + c.message)) << lines[0];
    }
}

TEST_F(RouterTest, APendingRedirectToAnotherAddressIsTheAnswerInsteadOfThePage) {
    // The blanks around the address are trimmed before it becomes the Location.
    first.On("Command1_Click", [this] { Redirect(state, Value(" http://example.test/away ")); });
    const std::string text = RedirectionText("http://example.test/away");
    const std::string body = "First.COMMANDBUTTON.Command1.click=Next&sid=S1D";

    // An address of another site gets a 302, not the 303 used for the page address.
    EXPECT_EQ(Handle(Post("/FMC1test.html", body)),
              "HTTP/1.1 302 Moved\r\nLocation: http://example.test/away\r\nContent-Length: " +
                  std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text);
    EXPECT_TRUE(Contains(PageFile(), "first page"));  // the page file is still written

    state.settings.ClientType = 1;
    // First is still current, so the same click redirects again. ClientType 1 gets the text under
    // a 200, and the redirect is consumed.
    EXPECT_EQ(Handle(Post("/FMC1test.html", body)),
              "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                  std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text);
    EXPECT_TRUE(state.navigation.RedirectURL.empty());
}

TEST_F(RouterTest, MessageBoxRoundTrip) {
    // Asks the question from the click handler. The reply arrives later, through MsgBoxReply on
    // First, when a box button is posted.
    MsgBoxForm box(state);
    std::vector<int> answers;
    first.On("Command1_Click", [&] {
        WebMsgBox(state, box, Value("Really leave?"), Value(static_cast<std::int16_t>(1)));
    });
    first.On("MsgBoxReply", [&](const Value& answer) {
        answers.push_back(answer.ToInt());
        Redirect(state, Value(first));
    });

    Handle(Post("/FMC1test.html", "First.COMMANDBUTTON.Command1.click=Next&sid=S1D"));
    const std::string question = Handle(Get("/FMC1test.html"));
    EXPECT_TRUE(Contains(Body(question), "Really leave?"));
    EXPECT_TRUE(Contains(Body(question), "MsgBoxForm.COMMANDBUTTON.command2.click"));
    EXPECT_FALSE(Contains(Body(question), "first page"));

    // Posting the box's command2 button delivers the answer 1 once. The reply handler's redirect
    // makes First current again.
    Handle(Post("/FMC1test.html", "MsgBoxForm.COMMANDBUTTON.command2.click=Retry&sid=S1D"));
    EXPECT_EQ(answers, std::vector<int>{1});
    // Reloading the page that follows asks the box nothing again.
    Handle(Get("/FMC1test.html"));
    const std::string answer = Handle(Get("/FMC1test.html"));
    EXPECT_EQ(answers, std::vector<int>{1});
    EXPECT_EQ(state.navigation.CurrentForm, &first);
    EXPECT_TRUE(Contains(Body(answer), "first page"));
}

// A form the host destroys while the engine names it is dropped from every role it held.
// Pages and posted fields then go to the start form, or, with none, a page request is
// answered with the not-found page and applies nothing.
TEST_F(RouterTest, AFormDestroyedInARoleIsDroppedFromIt) {
    struct Case {
        std::string roles;
        bool current;
        bool previous;
        bool start;
    };
    const std::vector<Case> cases = {
        {"current", true, false, false},  {"previous", false, true, false},
        {"start", false, false, true},    {"current and start", true, false, true},
        {"every role", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roles);
        // Owned by a unique_ptr so that reset() destroys the form while Navigation still points at
        // it.
        auto doomed = std::make_unique<Form>("Doomed");
        doomed->Add<Label>("Label1", {100, 100, 2000, 300}).Caption("doomed page");
        doomed->Add<TextBox>("Text1", {100, 600, 2000, 300});
        doomed->On("ASPRequest", [this](const Value&) { log.push_back("Doomed ASPRequest"); });
        Navigation& navigation = state.navigation;
        navigation.CurrentForm = c.current ? doomed.get() : &first;
        navigation.PreviousForm = c.previous ? doomed.get() : &second;
        navigation.StartForm = c.start ? doomed.get() : &first;
        first.Find<TextBox>("Text1").SetText("");
        log.clear();
        doomed.reset();

        EXPECT_EQ(navigation.CurrentForm, c.current ? nullptr : &first);
        EXPECT_EQ(navigation.PreviousForm, c.previous ? nullptr : &second);
        EXPECT_EQ(navigation.StartForm, c.start ? nullptr : &first);
        // Pages can still be served unless the form was both current and start, since First takes
        // the place of a current or start form that was dropped.
        const bool servable = !(c.current && c.start);
        const std::string posted =
            Handle(Post("/FMC1test", "Doomed.TEXTBOX.Text1.text=typed&sid=S1D"));
        const std::string page = Handle(Get("/FMC1test"));
        if (servable) {
            EXPECT_EQ(StatusLine(posted), "HTTP/1.1 303 See Other");
            // The posted Doomed field lands in First's Text1 once First stands in for the
            // destroyed form.
            EXPECT_EQ(first.Find<TextBox>("Text1").text(), "typed");
            EXPECT_EQ(StatusLine(page), "HTTP/1.1 200 OK");
            EXPECT_TRUE(Contains(Body(page), "first page"));
        } else {
            for (const std::string& answer : {posted, page}) {
                EXPECT_EQ(StatusLine(answer), "HTTP/1.1 404 Not Found");
                EXPECT_EQ(Body(answer), "<p>not found</p>");
            }
            EXPECT_EQ(first.Find<TextBox>("Text1").text(), "");
        }
        // Second, as previous form, hears the POST body and then the GET's empty data. When the
        // destroyed form was the previous one, nothing is heard.
        const std::vector<std::string> heard = {
            "Second ASPRequest Doomed.TEXTBOX.Text1.text=typed&sid=S1D", "Second ASPRequest "};
        EXPECT_EQ(log, c.previous ? std::vector<std::string>{} : heard)
            << "ASPRequest reaches the previous form only while it lives";
    }
}

TEST_F(RouterTest, UnparsableRequestsGet400AndReachNoHost) {
    state.navigation.PreviousForm = &second;
    const DateTime before = state.LastRequestTime;
    clock.AdvanceSeconds(5);
    // Each request gets exactly the 400 StatusResponse. No host hears it, LastRequestTime stays
    // unchanged despite the 5-second advance, and no page file is written.
    for (const std::string request :
         {"GARBAGE\r\n\r\n", "GET  /FMC1test.html HTTP/1.1\r\n\r\n",
          "POST /FMC1test.html HTTP/1.1\r\nContent-Length: -3\r\n\r\n"}) {
        EXPECT_EQ(Handle(request), StatusResponse(400, "Bad Request", "Bad Request")) << request;
    }
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(state.LastRequestTime, before);
    EXPECT_FALSE(FileExists(pages.File("FMC1test.html")));
}

TEST_F(RouterTest, ARequestOfOneCharacterIsDroppedUnanswered) {
    // A request of one character or none gets no answer at all.
    EXPECT_EQ(Handle("G"), "");
    EXPECT_EQ(Handle(""), "");
}

TEST_F(RouterTest, FailuresOfUnprotectedStepsRiseBeforeAnyByteIsSent) {
    struct Case {
        std::string name;
        std::string request;
        std::function<void()> prepare;
    };
    // The three cases are a field with an empty name, text posted into a label through a file
    // request, and a missing page directory; each must throw.
    const std::vector<Case> cases = {
        {"field with an empty name", Post("/FMC1test.html", "=x&sid=S1D"), [] {}},
        {"text into a label", Post("/logo.gif", "F.LABEL.Label1.text=x&sid=S1D"), [] {}},
        {"page directory gone", Get("/FMC1test.html"),
         [this] { state.settings.HTMLPageDirectory = pages.File("no-such-dir"); }},
    };
    for (const Case& c : cases) {
        c.prepare();
        std::string buffer = c.request;
        CollectingSink sink;
        // Only std::exception is required, so the cases may throw different types. In every case
        // nothing is sent and the buffer is still consumed.
        EXPECT_THROW(HandleRequest(state, *workspace, sink, buffer), std::exception) << c.name;
        EXPECT_TRUE(sink.sends.empty()) << c.name;
        EXPECT_TRUE(buffer.empty()) << c.name;
    }
}

}  // namespace
}  // namespace formlet
