// The tour of FormcastSite with the test kit: every demonstration form, its main interactions
// and the way back to the main page, as tests/browser/tour.test.mjs walks them in Chromium, but
// inside this process, without a port, on a clock the tour moves. The site's forms are the
// program's own (the library formcast_site); only its main() is left out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "formlet/form.h"
#include "formlet/formlet_control.h"
#include "formlet/testing.h"
#include "site.h"

namespace formcast {
namespace {

namespace fs = std::filesystem;
using formlet::testing::TestFailure;
using formlet::testing::Visitor;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The site's page directory copied into a fresh temporary directory, so that the pages and
// pictures the site writes never land in the source or build tree.
class PageCopy {
  public:
    PageCopy() {
        std::string pattern = (fs::temp_directory_path() / "formcast-tour-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        fs::copy(FORMCAST_PAGES, path_);
    }
    ~PageCopy() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    PageCopy(const PageCopy&) = delete;
    PageCopy& operator=(const PageCopy&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

class KitTour : public ::testing::Test {
  protected:
    // The visitor first, so that the site's StartServer binds no port; the site is destroyed
    // after the visitor, once nothing of it runs.
    void SetUp() override {
        visitor.emplace();
        site.emplace(StartOptions{8000, false, "TOUR1", "default.asp"}, pages.path().string());
        site->openBrowser = false;
        ASSERT_TRUE(site->Load());
        visitor->Open();
        ASSERT_EQ(visitor->FormName(), "WSFrm1");
    }
    void TearDown() override { visitor.reset(); }

    // Picks a demonstration on the main page and presses "Demo Selected Control".
    void ChooseDemo(const std::string& caption) {
        ASSERT_EQ(visitor->FormName(), "WSFrm1");
        visitor->Choose("Option1", caption);
        visitor->Click("Command1");
    }
    void ExpectMainPage() {
        EXPECT_EQ(visitor->FormName(), "WSFrm1");
        EXPECT_EQ(visitor->Text("Label1"), "Welcome to the Formlet web site!");
    }

    PageCopy pages;
    std::optional<Site> site;
    std::optional<Visitor> visitor;
};

// The site's command line "port:gui:sid:front", field by field: what each field reads as, the
// default line for an empty one, and lines of fewer than four fields refused.
TEST(SiteCommandLine, EveryFieldIsReadAndShortLinesAreRefused) {
    struct Case {
        const char* line;
        std::int32_t port;
        bool guiUser;
        const char* sessionId;
        const char* frontPage;
    };
    const Case cases[] = {
        {"", 8000, false, "12345", "default.asp"},  // the default line
        {"8001:1:abc:start.asp", 8001, true, "abc", "start.asp"},
        {"8001:0:abc:start.asp", 8001, false, "abc", "start.asp"},
        {"8001:-1:abc:start.asp", 8001, true, "abc", "start.asp"},  // any number but 0
        {"8001:2x:abc:start.asp", 8001, true, "abc", "start.asp"},  // its leading number
        {"8001:x:abc:start.asp", 8001, false, "abc", "start.asp"},  // no number: 0
        {"8001::abc:start.asp", 8001, false, "abc", "start.asp"},
        {"8000.5:0:s:f", 8000, false, "s", "f"},  // halves go to the even neighbour
        {"8001.5:0:s:f", 8002, false, "s", "f"},
        {"8001.4:0:s:f", 8001, false, "s", "f"},
        {"0:0:s:f", 0, false, "s", "f"},
        {":::", 0, false, "", ""},              // four empty fields
        {"::::", 0, false, "", ""},             // five empty fields
        {"1:0:s:f:extra", 1, false, "s", "f"},  // a fifth field is ignored
        {"65535:0:0123456789ABCDEF0123:FMC1x", 65535, false, "0123456789ABCDEF0123", "FMC1x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto options = ParseCommandLine(c.line);
        ASSERT_TRUE(options.has_value());
        EXPECT_EQ(options->port, c.port);
        EXPECT_EQ(options->guiUser, c.guiUser);
        EXPECT_EQ(options->sessionId, c.sessionId);
        EXPECT_EQ(options->frontPage, c.frontPage);
    }
    for (const char* shortLine : {"8000", "8000:0", "8000:0:12345", "::", "8000:0:12345default"}) {
        EXPECT_FALSE(ParseCommandLine(shortLine).has_value()) << shortLine;
    }
}

// The port field is a whole number from 1 to 65535 in at most five digits, or 0 when a
// listening socket was handed over; anything else is named in one fixed sentence.
TEST(SiteCommandLine, ThePortIsAWholeNumberFromOneTo65535) {
    struct Case {
        const char* port;
        bool taken;            // without a socket handed over
        bool takenWithSocket;  // with one
    };
    const Case cases[] = {
        {"1", true, true},        {"65535", true, true},   {"8000", true, true},
        {"00080", true, true},    {"0", false, true},      {"00000", false, true},
        {"65536", false, false},  {"99999", false, false}, {"000080", false, false},
        {"-1", false, false},     {"", false, false},      {"80x", false, false},
        {"8000.5", false, false}, {" 80", false, false},   {"80 ", false, false},
        {"+80", false, false},    {"0x50", false, false},  {"http", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("port \"") + c.port + "\"");
        const std::string line = std::string(c.port) + ":0:12345:default.asp";
        const std::string refusal =
            std::string("the port \"") + c.port + "\" is not a whole number from 1 to 65535";
        EXPECT_EQ(PortFieldProblem(line, false), c.taken ? "" : refusal);
        EXPECT_EQ(PortFieldProblem(line, true), c.takenWithSocket ? "" : refusal);
    }
    // An empty line is the default line, whose port is 8000.
    EXPECT_EQ(PortFieldProblem("", false), "");
}

TEST_F(KitTour, MainPageOptionButtonsAndTheMessageBox) {
    EXPECT_TRUE(Contains(visitor->VisibleText(), "Welcome to the Formlet web site!"));
    EXPECT_TRUE(Contains(visitor->VisibleText(), "Formcast")) << "the header include is shown";
    EXPECT_EQ(visitor->Text("Option1"), "Option Buttons") << "the demonstration chosen at start";
    EXPECT_EQ(visitor->Items("Option1").size(), 16u);
    // Without another choice the button opens the option button demonstration.
    visitor->Click("Command1");
    EXPECT_EQ(visitor->FormName(), "OptionBoxDemoFrm1");
    EXPECT_EQ(visitor->Text("Label1"), "Enter milkshake flavor:");
    EXPECT_EQ(visitor->Text("Option1"), "Chocolate");
    visitor->Choose("Option1", "Vanilla");
    visitor->Click("Command2");
    EXPECT_EQ(visitor->MessageText(), "You picked Vanilla");
    visitor->Answer("Ignore");
    ExpectMainPage();
    // The option chosen by its member index; the main page's own message box.
    visitor->Choose("Option1", 19);
    EXPECT_EQ(visitor->Text("Option1"), "MsgBox");
    visitor->Click("Command1");
    EXPECT_EQ(visitor->MessageText(), "MSGBOX: You select MsgBox Demo Option Button #19.");
    visitor->Answer("Retry");
    ExpectMainPage();
    EXPECT_EQ(visitor->Text("Option1"), "MsgBox") << "the page keeps the choice";
}

TEST_F(KitTour, AClickLeadsToThePageAddressAndOpeningItAgainRepeatsNothing) {
    ChooseDemo("MsgBox");
    EXPECT_EQ(visitor->Address(), "/FMC1TOUR1") << "the 303 leads to the page address itself";
    visitor->Open(visitor->Address());  // Reload
    EXPECT_EQ(visitor->MessageText(), "MSGBOX: You select MsgBox Demo Option Button #19.");
    visitor->Answer("Retry");
    visitor->Open();
    ExpectMainPage();
    // A menu link's answer leads to the page address too.
    ChooseDemo("Menus");
    visitor->Click("TextFrm1");
    EXPECT_EQ(visitor->Address(), "/FMC1TOUR1");
    visitor->Open(visitor->Address());
    EXPECT_EQ(visitor->FormName(), "LabelExampleForm");
}

TEST_F(KitTour, TextBoxesScoreResultsSaveRecordAndTheComboBox) {
    ChooseDemo("Text Boxes");
    ASSERT_EQ(visitor->FormName(), "TextBxExample");
    const std::string name = "Ann O'Neil & <Co>";
    visitor->Type("Text1", name);
    for (const auto& [typed, shown] :
         std::vector<std::pair<std::string, std::string>>{{"8", "Results: 125%"},
                                                          {"0", "Results: 0%"},
                                                          {"abc", "Results: 0%"},
                                                          {"3", "Results: 333%"}}) {
        visitor->Type("Score1", typed);
        visitor->Click("Command1");
        EXPECT_EQ(visitor->Text("ResultLabel"), shown) << typed;
        EXPECT_EQ(visitor->Text("Score1"), typed) << "the typed score comes back";
        EXPECT_EQ(visitor->Text("Text1"), name) << "typed text survives the round trip";
    }
    const std::vector<std::string> games = {"Pole Vault", "100 Meter dash", "Discus throw",
                                            "1 mile swim"};
    EXPECT_EQ(visitor->Items("Combo1"), games);
    // Picking a game submits the page at once and keeps the choice.
    visitor->Pick("Combo1", "Discus throw");
    EXPECT_EQ(visitor->Text("Label1"), "Olympics World Record Athlete Entry Form:");
    EXPECT_EQ(visitor->Text("Combo1"), "Discus throw");
    // The message box's text is HTML: the typed name goes into it escaped, and shows as typed.
    visitor->Type("Text1", "<b>&\"");
    visitor->Click("Command2");
    EXPECT_EQ(visitor->MessageText(), "Record for athlete [<b>&\"] Saved.");
    visitor->Answer("Abort");
    // Showing the form again does not add the games twice.
    ChooseDemo("Combo Boxes");
    EXPECT_EQ(visitor->Items("Combo1"), games);
    EXPECT_EQ(visitor->Text("Frame1"), "This frame contains an example input form:");
    visitor->Click("TxtBxExampleFrm");
    ExpectMainPage();
}

TEST_F(KitTour, TextAreaLinesComeBackAsLines) {
    ChooseDemo("Text Area");
    EXPECT_EQ(visitor->Text("Text1"), "Enter text here...");
    visitor->Type("Text1", "first line\nsecond line");
    visitor->Click("Command2");
    EXPECT_EQ(visitor->Text("YouTyped1"), "You Typed the following: first line\nsecond line");
    EXPECT_EQ(visitor->Text("Text1"), "first line\nsecond line");
    visitor->Click("Command1");
    ExpectMainPage();
}

TEST_F(KitTour, LabelsAndTheDownloadPage) {
    ChooseDemo("Labels");
    EXPECT_EQ(visitor->FormName(), "LabelExampleForm");
    EXPECT_EQ(visitor->Text("Label1", 0), "This is label #1.");
    EXPECT_EQ(visitor->Text("Label1", 3),
              "Now is the time for all good men to come to the aid of the party.");
    visitor->Click("Command1");
    ExpectMainPage();
    visitor->Click("Command2");
    EXPECT_EQ(visitor->FormName(), "Download1");
    EXPECT_EQ(visitor->Text("Label1"), "Get Formlet for your own program:");
    EXPECT_EQ(visitor->Text("Label2"), "Download the Formlet library and this demonstration site");
    // The label's link leads to a file of the page directory.
    visitor->Open("download.html");
    EXPECT_EQ(visitor->FormName(), "");
    EXPECT_TRUE(Contains(visitor->VisibleText(), "Formlet is a C++20 library"));
    visitor->Open();
    visitor->Click("Main1");
    ExpectMainPage();
}

TEST_F(KitTour, MenusWebLinksImagesAndTheFaqPage) {
    ChooseDemo("Menus");
    EXPECT_EQ(visitor->FormName(), "MenusExample1");
    EXPECT_EQ(visitor->Text("Navigate1"), "Navigation Menu");
    visitor->Click("TextFrm1");
    EXPECT_EQ(visitor->FormName(), "LabelExampleForm");
    visitor->Click("Command1");

    ChooseDemo("Web Links");
    EXPECT_EQ(visitor->FormName(), "WebLinks1");
    visitor->Click("Command4");
    EXPECT_EQ(visitor->MessageText(), "You pressed command button #2");
    visitor->Answer("Retry");
    ChooseDemo("Command Buttons");
    visitor->Click("Command3");
    EXPECT_EQ(visitor->MessageText(), "You pressed command button #1");
    visitor->Answer("Ignore");
    // A redirect to another address is reported, not followed.
    ChooseDemo("Form Redirection");
    visitor->Click("Command1");
    EXPECT_EQ(visitor->RedirectedTo(), "http://www.google.com/");
    EXPECT_EQ(visitor->FormName(), "WebLinks1");
    visitor->Click("Command6");
    EXPECT_EQ(visitor->FormName(), "LabelExampleForm");
    EXPECT_EQ(visitor->RedirectedTo(), "");
    visitor->Click("Command1");

    ChooseDemo("Images");
    EXPECT_EQ(visitor->FormName(), "ImageDemo");
    visitor->Click("Image2");
    EXPECT_EQ(visitor->MessageText(), "You clicked on Image Image2.");
    visitor->Answer("Ignore");

    visitor->Click("faq1");
    EXPECT_EQ(visitor->FormName(), "IncludePageForm");
    EXPECT_TRUE(Contains(visitor->Text("Label1"), "Frequently asked questions"));
    visitor->Click("Command1");
    visitor->Click("ImageTrees");
    EXPECT_EQ(visitor->MessageText(), "You clicked on ImageTrees.");
    visitor->Answer("Abort");

    ChooseDemo("Menus");
    visitor->Click("MainMenu1");
    ExpectMainPage();
}

TEST_F(KitTour, ProgressBarAdvancesWhileItsHandlerRunsAndTheServerKeepsAnswering) {
    ChooseDemo("Progress Bar");
    ASSERT_EQ(visitor->FormName(), "PbForm1");
    EXPECT_EQ(visitor->Text("Label1"), "Initializing...");
    EXPECT_EQ(visitor->ProgressValue(), 0) << "the bar is hidden";
    // The handler pauses 2 s, then takes the bar from 1 % to 100 % in steps of 40 ms.
    visitor->Click("Command1");
    ASSERT_TRUE(visitor->Loading());
    EXPECT_EQ(visitor->Text("Label1"), "Initializing...") << "the page clicked on stays";
    EXPECT_EQ(visitor->ProgressValue(), 0);
    visitor->Advance(2000);
    EXPECT_EQ(visitor->ProgressValue(), 1) << "1 %";
    visitor->Advance(49 * 40);
    EXPECT_EQ(visitor->ProgressValue(), 13) << "50 %";
    int seen = 13;
    for (int step = 0; step < 12; ++step) {
        visitor->Advance(160);
        const int now = visitor->ProgressValue();
        EXPECT_GT(now, seen) << "the bar grows a cell every 160 ms";
        seen = now;
    }
    EXPECT_TRUE(visitor->Loading());
    visitor->Advance(1000);
    ASSERT_FALSE(visitor->Loading());
    EXPECT_EQ(visitor->Text("Label1"), "Complete.");
    EXPECT_EQ(visitor->ProgressValue(), 0) << "hidden again";
    visitor->Click("ImageClock");
    EXPECT_TRUE(Contains(visitor->MessageText(), "You clicked on the ImageClock at "));
    visitor->Answer("Ignore");
    ChooseDemo("Progress Bar");
    visitor->Click("PbDemoFrm");
    ExpectMainPage();
}

TEST_F(KitTour, GridOfDatedRowsWithAGrandTotalThatAddsUp) {
    ChooseDemo("HFlexGrid");
    ASSERT_EQ(visitor->FormName(), "HFgridFrm1");
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(visitor->Text("fg1"));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
        rows.push_back(cells);
    }
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Date", "Dogs", "Cats", "Total"}));
    const std::regex dated(R"(\d{4}-\d\d-\d\d.*)");
    long totals[3] = {0, 0, 0};
    int datedRows = 0;
    for (const auto& row : rows) {
        if (row.size() != 4 || !std::regex_match(row[0], dated)) continue;
        ++datedRows;
        EXPECT_EQ(std::stol(row[3]), std::stol(row[1]) + std::stol(row[2]));
        for (int c = 0; c < 3; ++c) totals[c] += std::stol(row[c + 1]);
    }
    EXPECT_EQ(datedRows, 18);
    const auto total = std::find_if(rows.begin(), rows.end(),
                                    [](const auto& row) { return row[0] == "Grand Total:"; });
    ASSERT_NE(total, rows.end());
    for (int c = 0; c < 3; ++c) EXPECT_EQ(std::stol((*total)[c + 1]), totals[c]) << c;
    visitor->Click("Command1");
    EXPECT_EQ(visitor->Text("fg1").substr(0, 4), "Date") << "updated in place";
    visitor->Click("Command2");
    ExpectMainPage();
}

TEST_F(KitTour, TheWin32FormShowsWhatTheQueryAddressAnswered) {
    const std::string body = "<results>in-memory answer 42</results>";
    const fs::path answer = pages.path() / "query-answer.xml";
    std::ofstream(answer) << body;
    ::setenv("FORMCAST_QUERY_URL", ("file://" + answer.string()).c_str(), 1);
    ChooseDemo("Win32 Controls w/o GUI");
    ASSERT_EQ(visitor->FormName(), "Win32TestForm");
    visitor->Click("QueryGoogle1");
    // The request is the client library's, on the server's loop: its waits pass on the kit's
    // clock as any other.
    for (int wait = 0; wait < 1000 && visitor->Loading(); ++wait) visitor->Advance(10);
    ::unsetenv("FORMCAST_QUERY_URL");
    ASSERT_FALSE(visitor->Loading());
    EXPECT_EQ(visitor->Text("Output1"), body);
    visitor->Click("MainMenu1");
    ExpectMainPage();
}

TEST_F(KitTour, TheSiteEndsItselfAfterItsIdleTimeOut) {
    // As the program's main does: the main form's unloading ends the loop.
    site->Main().OnUnloaded([] { formlet::StopMainLoop(); });
    site->Web().httpTimeoutSeconds(2);
    visitor->Advance(2000);
    EXPECT_FALSE(visitor->ExitStatus().has_value()) << "2 s idle are not more than 2 s";
    visitor->Advance(1000);
    EXPECT_EQ(visitor->ExitStatus(), 0);
    EXPECT_FALSE(site->Web().Listening());
    EXPECT_THROW(visitor->Open(), TestFailure);
}

}  // namespace
}  // namespace formcast
