// Posts, menu links and image links over real loopback sockets whose "sid" field is
// missing or not exactly the session identifier: each is answered with the page, and
// none changes a control or raises a handler.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formlet/combo_box.h"
#include "formlet/controls.h"
#include "formlet/image.h"
#include "formlet/option_button.h"
#include "formlet/picture.h"
#include "tests/support/server_fixture.h"

namespace formlet {
namespace {

constexpr const char* kFields =
    "Main.TEXTBOX.Text1.text=changed&Main.OPTIONBUTTON.Option1.option=Second"
    "&Main.COMBOBOX.Combo1.combotext=Pears&Main.COMBOBOX.Combo1.dropdown="
    "&Main.COMMANDBUTTON.Command1.click=Go";

// A form with one control of each kind a request can act on, every handler noting its call.
class SessionIdentifier : public testing::ServerFixture {
  protected:
    void SetUp() override {
        text = &mainForm.Add<TextBox>("Text1", {100, 100, 2000, 300}).Text("original");
        first = &mainForm.AddMember<OptionButton>("Option1", 0, {100, 500, 2000, 300})
                     .Caption("First")
                     .Selected();
        second = &mainForm.AddMember<OptionButton>("Option1", 1, {100, 800, 2000, 300})
                      .Caption("Second");
        combo = &mainForm.Add<ComboBox>("Combo1", {100, 1200, 2000, 300});
        combo->AddItem("Apples");
        combo->AddItem("Pears");
        mainForm.Add<CommandButton>("Command1", {100, 1600, 1200, 400}).Caption("Go");
        mainForm.Add<Menu>("mnuFile").Caption("File");
        mainForm.Add<Image>("Image1", {3000, 100, 600, 600})
            .SetPicture(Picture::FromPixels(1, 1, {10, 20, 30}));
        for (const char* handler :
             {"Command1_Click", "Combo1_dropdown", "mnuFile_Click", "Image1_Click"}) {
            mainForm.On(handler, [this, handler] { calls.push_back(handler); });
        }
        mainForm.On("Option1_Click", [this](const Value&) { calls.push_back("Option1_Click"); });
        server.SessionID("S1D-Secret");
        StartServer();
    }

    // Everything a request could change.
    std::string Snapshot() const {
        return text->text() + "|" + (first->value() ? "1" : "0") + (second->value() ? "1" : "0") +
               "|" + std::to_string(combo->listIndex());
    }

    // The three carriers of fields: a posted form, a menu link and an image link.
    std::vector<std::pair<std::string, std::string>> Requests(const std::string& sid) {
        const std::string tail = sid.empty() ? "" : "&" + sid;
        const std::string body = kFields + tail;
        return {
            {"post", "POST /FMC1test HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\n\r\n" + body},
            {"menu", "GET /FMC1test?MENU=Main.MENU.mnuFile.click" + tail + " HTTP/1.1\r\n\r\n"},
            {"image",
             "GET /FMC1test?IMAGECLICK=Main.IMAGE.Image1.click" + tail + " HTTP/1.1\r\n\r\n"},
        };
    }

    std::string Send(const std::string& request) { return testing::Exchange(loop, port, request); }

    TextBox* text = nullptr;
    OptionButton* first = nullptr;
    OptionButton* second = nullptr;
    ComboBox* combo = nullptr;
    std::vector<std::string> calls;
};

TEST_F(SessionIdentifier, RequestsWithoutTheExactIdentifierChangeNothing) {
    const std::vector<std::string> sids = {
        "",                          // missing
        "sid=",                      // empty
        "sid=wrong",                 // another value
        "sid=S1D-Secre",             // truncated
        "sid=S",                     // truncated to one character
        "sid=S1D-Secretx",           // extended
        "sid=s1d-secret",            // lower case
        "sid=S1D-SECRET",            // upper case
        "SID=S1D-Secret",            // the field's name in upper case
        "Sid=S1D-Secret",            // the field's name capitalised
        "sid=%20S1D-Secret",         // a leading blank
        "sid=S1D-Secret+",           // a trailing blank
        "sid=S1D-Secret%00",         // a trailing NUL
        "sid=S1D+Secret",            // a blank for the dash
        "sid=wrong&sid=S1D-Secret",  // the right one second: the first counts
        "sid%20=S1D-Secret",         // a blank in the name
        "xsid=S1D-Secret",           // a longer name
        "sid",                       // a name without a value
    };
    const std::string before = Snapshot();
    for (const std::string& sid : sids) {
        for (const auto& [carrier, request] : Requests(sid)) {
            const std::string answer = Send(request);
            EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << carrier << " " << sid;
            EXPECT_NE(answer.find("name=\"sid\""), std::string::npos)
                << carrier << " " << sid << ": the page is answered as usual";
            EXPECT_EQ(Snapshot(), before) << carrier << " " << sid;
            EXPECT_TRUE(calls.empty()) << carrier << " " << sid << ": " << calls.front();
            calls.clear();
        }
    }
}

TEST_F(SessionIdentifier, TheExactIdentifierIsObeyedOnEveryCarrier) {
    // The same requests with the right identifier do act, so the refusals above are the
    // identifier's doing; once percent-decoded the value must equal it exactly.
    for (const std::string sid : {"sid=S1D-Secret", "sid=S1D%2DSecret"}) {
        const auto requests = Requests(sid);
        // Each carrier that acted is sent on to the page: a post, and a GET with a menu or
        // image link alike.
        for (const auto& [carrier, request] : requests) {
            const std::string answer = Send(request);
            EXPECT_TRUE(answer.starts_with("HTTP/1.1 303 See Other\r\nLocation: ./FMC1test\r\n"))
                << carrier << ": " << answer.substr(0, 120);
        }
        calls.clear();
        text->SetText("original");
        first->Selected();
        second->Selected(false);
        combo->SetListIndex(-1);
        Send(requests[0].second);
        EXPECT_EQ(Snapshot(), "changed|01|1") << sid;
        EXPECT_EQ(calls,
                  (std::vector<std::string>{"Option1_Click", "Combo1_dropdown", "Command1_Click"}))
            << sid;
        calls.clear();
        Send(requests[1].second);
        Send(requests[2].second);
        EXPECT_EQ(calls, (std::vector<std::string>{"mnuFile_Click", "Image1_Click"})) << sid;
        calls.clear();
        text->SetText("original");
        first->Selected();
        second->Selected(false);
        combo->SetListIndex(-1);
    }
}

}  // namespace
}  // namespace formlet
