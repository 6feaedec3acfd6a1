// The whole road of a request over real loopback sockets: page builds, posted fields and
// handlers, redirects, the message box and files, as a browser would see them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/interaction/msgbox_form.h"
#include "formlet/controls.h"
#include "formlet/option_button.h"
#include "tests/support/server_fixture.h"

namespace formlet {
namespace {

using testing::Exchange;

// Returns everything after the first blank line. An answer without one, such as a cut-off header,
// gives an empty body.
std::string Body(const std::string& response) {
    const auto end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}

// The frame holds a text box, two option buttons sharing the name Option1 at indexes 0 and 1, and
// a command button. A post must carry sid=S3ss10n to change anything.
class PageRequests : public testing::ServerFixture {
  protected:
    void SetUp() override {
        auto& frame = mainForm.Add<Frame>("Frame1", {240, 240, 6000, 4000}).Caption("Order");
        text = &mainForm.Add<TextBox>("Text1", {120, 360, 2400, 285}).Inside(frame);
        mainForm.AddMember<OptionButton>("Option1", 0, {120, 900, 1500, 255})
            .Caption("Small")
            .Inside(frame);
        mainForm.AddMember<OptionButton>("Option1", 1, {120, 1200, 1500, 255})
            .Caption("Large")
            .Inside(frame);
        mainForm.Add<CommandButton>("Command1", {120, 1800, 1500, 375})
            .Caption("Order")
            .Inside(frame);
        // Records the text and the chosen option as seen at the click. For example, text "abc"
        // with index 1 chosen gives "abc/Large", so tests can tell whether the fields were applied
        // before the handler ran.
        mainForm.On("Command1_Click", [this] {
            seenAtClick = text->text() + "/" +
                          (mainForm.Find<OptionButton>("Option1", 1).value() ? "Large" : "Small");
        });
        // A second form, reached only through Redirect.
        other.Add<Label>("Label1", {240, 240, 3000, 255}).Caption("the other form");
        server.SessionID("S3ss10n");
        StartServer();
    }
    std::string Post(const std::string& body) {
        // Content-Length is the byte count of the body as sent, percent escapes included, not of
        // its decoded text.
        return Exchange(
            loop, port,
            "POST /FMC1test HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    // A post that changes the form, as a browser makes it: answered "303 See Other" to the
    // page's address, whose GET gives the page.
    std::string PostAndFollow(const std::string& body) {
        const std::string answer = Post(body);
        // EXPECT rather than ASSERT, so a wrong answer is reported and the GET still runs for the
        // caller's checks.
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 303 See Other\r\nLocation: ./FMC1test\r\n"))
            << answer.substr(0, 200);
        return Get("/FMC1test");
    }

    TextBox* text = nullptr;
    Form other{"Other"};
    std::string seenAtClick;
};

TEST_F(PageRequests, ThePageAddressBuildsTheCurrentFormAndSendsIt) {
    const std::string answer = Get("/FMC1test");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer.substr(0, 200);
    EXPECT_NE(answer.find("Content-Type: text/html\r\n"), std::string::npos);
    EXPECT_EQ(Body(answer), *ReadWholeFile(pages.File("FMC1test.html")))
        << "the page file is what is sent";
    // Field names follow Form.TYPE.Name.property, the shape the tests post back. The hidden sid
    // field carries the session identifier.
    EXPECT_NE(answer.find("name=\"Main.TEXTBOX.Text1.text\""), std::string::npos);
    EXPECT_NE(answer.find("name=\"sid\" value=\"S3ss10n\""), std::string::npos);
}

// Serving a page, handlers on every request included, edits nothing, so a page asked for again
// can be the page built last; a post that changes a control shows at once.
TEST_F(PageRequests, AskingForAPageAgainEditsNothingAndAPostShowsAtOnce) {
    int requests = 0;
    // Counts every request the form hears, GETs included.
    mainForm.On("ASPRequest", [&](const Value&) { ++requests; });
    engine.navigation().PreviousForm = &mainForm;  // the form that hears every request
    const std::string first = Body(Get("/FMC1test"));
    // Taken after the first build. A second GET must give the same bytes and add no edit, even
    // though the request handler ran again.
    const std::uint64_t edits = EditCount();
    EXPECT_EQ(Body(Get("/FMC1test")), first);
    EXPECT_EQ(EditCount(), edits);
    EXPECT_EQ(requests, 2);

    // After a post that sets the text, the page shows the new value, and a later GET returns that
    // same page.
    const std::string posted = Body(PostAndFollow("Main.TEXTBOX.Text1.text=new&sid=S3ss10n"));
    EXPECT_NE(posted.find("value=\"new\""), std::string::npos);
    EXPECT_EQ(Body(Get("/FMC1test")), posted);
}

TEST_F(PageRequests, TextThenOptionThenClickWhateverTheirOrder) {
    // The click comes first in the body, yet the handler must see the text and the option already
    // set. The text decodes %26 to &, + to space, %3D to = and %27 to ', giving "R&D a=b It's".
    const std::string fields[] = {
        "Main.COMMANDBUTTON.Command1.click=Order",
        "Main.OPTIONBUTTON.Option1.option=Large",
        "Main.TEXTBOX.Text1.text=R%26D+a%3Db+It%27s",
        "sid=S3ss10n",
    };
    const std::string answer =
        PostAndFollow(fields[0] + "&" + fields[1] + "&" + fields[2] + "&" + fields[3]);
    EXPECT_EQ(seenAtClick, "R&D a=b It's/Large");
    // Sent back inside the value attribute, & becomes &amp; and ' becomes &#39;.
    EXPECT_NE(Body(answer).find("value=\"R&amp;D a=b It&#39;s\""), std::string::npos)
        << "typed text goes back to the browser intact";
}

// Typed wiring registers the very handler a posted click raises by name.
TEST_F(PageRequests, APostedClickCallsTheHandlersWiredByType) {
    std::vector<std::string> seen;
    mainForm.Find<CommandButton>("Command1").OnClick([&] { seen.push_back("Command1"); });
    // Both buttons of the array get a handler, but only index 1, captioned Large, is posted. So
    // only Option1(1) is seen, and it comes before the click.
    for (int index : {0, 1}) {
        mainForm.Find<OptionButton>("Option1", index).OnClick([&](int i) {
            seen.push_back("Option1(" + std::to_string(i) + ")");
        });
    }
    PostAndFollow(
        "Main.OPTIONBUTTON.Option1.option=Large&Main.COMMANDBUTTON.Command1.click=Order"
        "&sid=S3ss10n");
    EXPECT_EQ(seen, (std::vector<std::string>{"Option1(1)", "Command1"}));
    EXPECT_EQ(seenAtClick, "") << "the handler registered by name was replaced";
}

TEST_F(PageRequests, WithoutTheSessionIdentifierNothingChanges) {
    // The cases are: no sid, an unknown one, one differing only in case, and one missing a
    // character. Each gets the page with 200 instead of 303, with no field set and no handler run.
    for (const char* sid : {"", "&sid=wrong", "&sid=s3ss10n", "&sid=S3ss10"}) {
        const std::string answer =
            Post("Main.TEXTBOX.Text1.text=changed&Main.COMMANDBUTTON.Command1.click=Order" +
                 std::string(sid));
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK")) << sid;
        EXPECT_EQ(text->text(), "") << sid;
        EXPECT_EQ(seenAtClick, "") << sid;
    }
}

TEST_F(PageRequests, AHandlerThatSwitchesFormsMakesTheNewFormThePage) {
    // Replaces the named handler with one that switches to the other form. The following GET then
    // builds that form.
    mainForm.On("Command1_Click", [this] { server.Redirect(Value(other)); });
    const std::string answer = PostAndFollow("Main.COMMANDBUTTON.Command1.click=Order&sid=S3ss10n");
    EXPECT_NE(answer.find("the other form"), std::string::npos);
    EXPECT_NE(answer.find("<FORM Name=\"Other\""), std::string::npos);
    // The form that was left by the switch becomes PreviousForm.
    EXPECT_EQ(engine.navigation().PreviousForm, &mainForm);
}

TEST_F(PageRequests, ARedirectToAnAddressIsAnsweredWith302OrWithTheRedirectionText) {
    // The spaces around the address are trimmed before it goes into the Location header.
    mainForm.On("Command1_Click", [this] { server.Redirect(Value(" http://example.test/next ")); });
    const std::string text =
        "<REDIRECTION:http://example.test/next>\r\n<a href=\"http://example.test/next\">"
        "http://example.test/next</A>\r\n\r\n";
    const std::string answer = Post("Main.COMMANDBUTTON.Command1.click=Order&sid=S3ss10n");
    // Checked byte for byte: status 302, the trimmed Location, a Content-Length equal to the size
    // of the redirection text, then that text as the body.
    EXPECT_EQ(answer,
              "HTTP/1.1 302 Moved\r\nLocation: http://example.test/next\r\nContent-Length: " +
                  std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text);
    // A GET after the 302 gets the ordinary page, so the redirect applies to one answer only.
    EXPECT_TRUE(Body(Get("/FMC1test")).starts_with("<HTML>")) << "the redirect is consumed";

    // With ClientType 1 the same redirect comes back as 200, with the redirection text as the
    // body.
    server.ClientType(1);
    const std::string forClient = Post("Main.COMMANDBUTTON.Command1.click=Order&sid=S3ss10n");
    EXPECT_TRUE(forClient.starts_with("HTTP/1.1 200 OK\r\n")) << forClient;
    EXPECT_EQ(Body(forClient), text);
}

// A host that redirects to what a visitor typed: a line end in the text must not become a
// header of the answer, so no redirect to it is made and the post leads to the page.
TEST_F(PageRequests, AVisitorsAddressWithALineEndMakesNoRedirect) {
    // The handler redirects to whatever the visitor typed into the text box.
    mainForm.On("Command1_Click", [this] { server.Redirect(Value(text->text())); });
    // %0D%0A decodes to CR LF, so the typed address carries a second header line.
    const std::string answer = Post(
        "Main.TEXTBOX.Text1.text=http://example.test/%0D%0ASet-Cookie:%20a=b"
        "&Main.COMMANDBUTTON.Command1.click=Order&sid=S3ss10n");
    // The text box keeps the text as typed, line end included. Only the redirect is withheld.
    EXPECT_EQ(text->text(), "http://example.test/\r\nSet-Cookie: a=b");
    const std::string header = answer.substr(0, answer.find("\r\n\r\n"));
    // The answer is the usual 303 to the page. Neither the typed address nor the extra header
    // appears anywhere in the header block.
    EXPECT_TRUE(header.starts_with("HTTP/1.1 303 See Other\r\nLocation: ./FMC1test\r\n")) << header;
    EXPECT_EQ(header.find("Set-Cookie"), std::string::npos) << header;
    EXPECT_EQ(header.find("example.test"), std::string::npos) << header;
}

TEST_F(PageRequests, TheMessageBoxAnswerReachesTheAskingForm) {
    std::vector<int> answers;
    mainForm.On("MsgBoxReply", [&](const Value& answer) { answers.push_back(answer.ToInt()); });
    // The click asks a question, and the box page shows it with a Retry button.
    mainForm.On("Command1_Click", [this] { server.WebMsgBox(Value("Proceed?"), Value(1)); });
    server.Redirect(Value(mainForm));  // the asking form must be current through a switch

    const std::string box = PostAndFollow("Main.COMMANDBUTTON.Command1.click=Order&sid=S3ss10n");
    EXPECT_NE(box.find("Proceed?"), std::string::npos);
    EXPECT_NE(box.find("value = \"Retry\""), std::string::npos);
    // Clicking Retry posts to command2 of MsgBoxForm. The asking form's MsgBoxReply then receives
    // 1, as the next line checks.
    const std::string retry =
        PostAndFollow("MsgBoxForm.COMMANDBUTTON.command2.click=Retry&sid=S3ss10n");
    EXPECT_EQ(answers, std::vector<int>{1});
    // The message box form stays current, since the reply handler switches nothing.
    EXPECT_EQ(engine.navigation().CurrentForm, &engine.MessageBoxForm())
        << "the host did not switch back";
    EXPECT_TRUE(retry.starts_with("HTTP/1.1 200 OK"));
    // Reloading shows the box again, and the reply handler does not run a second time.
    EXPECT_NE(Get("/FMC1test").find("Proceed?"), std::string::npos) << "reloaded";
    EXPECT_EQ(answers, std::vector<int>{1}) << "reloading the box answers nothing";
}

TEST_F(PageRequests, FilesArriveWholeWithTheirTypeAndMissingOnesGetTheNotFoundPage) {
    std::string bytes(2500, '\0');
    // Byte i is i*7 modulo 256; for example, i=37 gives 259, stored as 3. Zero bytes occur
    // throughout, so the body must pass through whole, not as C text.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    WritePage("picture.bmp", bytes);
    // 404b.html in the page directory is the body sent for a missing file.
    WritePage("404b.html", "<p>no such page</p>");
    const std::string answer = Get("/picture.bmp");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\nContent-Type: image/bmp\r\n"))
        << answer.substr(0, 80);
    EXPECT_EQ(Body(answer), bytes);
    const std::string missing = Get("/nothing.html");
    EXPECT_TRUE(missing.starts_with("HTTP/1.1 404 Not Found\r\n"));
    EXPECT_EQ(Body(missing), "<p>no such page</p>");
}

}  // namespace
}  // namespace formlet
