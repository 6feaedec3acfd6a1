#include "engine/interaction/posted_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/os/clock.h"
#include "formlet/controls.h"
#include "formlet/error.h"
#include "formlet/form.h"
#include "formlet/option_button.h"
#include "tests/support/trace_lines.h"

namespace formlet {
namespace {

using testing::TraceLinesOf;

TEST(SplitPostedFields, CutsBeforeDecodingAndKeepsFurtherEquals) {
    struct Case {
        std::string data;
        std::vector<std::pair<std::string, std::string>> fields;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"x.TEXTBOX.t.text=R%26D", {{"x.TEXTBOX.t.text", "R&D"}}},
        {"t=a%3Db&u=c=d", {{"t", "a=b"}, {"u", "c=d"}}},
        {"noequals&a=&=v", {{"a", ""}, {"", "v"}}},
        {"n%61me=%2541%41", {{"name", "%41A"}}},
        {"a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
    };
    for (const Case& c : cases) {
        const auto fields = SplitPostedFields(c.data);
        ASSERT_EQ(fields.size(), c.fields.size()) << c.data;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i].name, c.fields[i].first) << c.data;
            EXPECT_EQ(fields[i].value, c.fields[i].second) << c.data;
        }
    }
}

TEST(PostedFieldsIndexInList, FindsItemsRegardlessOfCase) {
    struct Case {
        std::string list;
        std::string item;
        int index;
    };
    const std::vector<Case> cases = {
        {"TEXT|COMBOTEXT", "combotext", 1},
        {"TEXT|COMBOTEXT", "TEXT", 0},
        {"OPTION", "TEXT", -1},
        {"OPTION", "", 1},  // the appended separator leaves an empty last piece
        {"", "", 0},
        {"a||b", "", 1},
        {"rtf|doc", "DOC", 1},
        {"rtf|doc", "rtf|doc", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IndexInList(c.list, c.item, "|"), c.index) << c.list << " / " << c.item;
    }
}

// A small form as a browser posts it back: a text box, an array of three option
// buttons, two buttons and a menu item, with handlers that note what they saw.
class PostedFieldsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.Add<TextBox>("Text1", {0, 0, 100, 100});
        for (int i = 0; i < 3; ++i) {
            const char* captions[] = {"First", "Second", "Third"};
            form.AddMember<OptionButton>("Option1", i, {0, 200.0 * i, 100, 100})
                .Caption(captions[i]);
        }
        form.Add<CommandButton>("Command1", {0, 800, 100, 100}).Caption("OK");
        form.Add<CommandButton>("Command2", {0, 900, 100, 100}).Caption("Next");
        form.Add<Menu>("TextFrm1").Caption("Text");
        form.On("Option1_Click", [this](const Value& index) {
            events.push_back("Option1_Click(" + index.ToText() + ") text=" + Text());
        });
        form.On("Command1_Click", [this] {
            events.push_back("Command1_Click text=" + Text() + " option=" + ChosenOption());
        });
        form.On("TextFrm1_Click", [this] { events.push_back("TextFrm1_Click"); });
        state.navigation.CurrentForm = &form;
    }
    std::string Text() const { return form.Find<TextBox>("Text1").text(); }
    std::string ChosenOption() const {
        for (int i = 0; i < 3; ++i) {
            if (form.Find<OptionButton>("Option1", i).value()) return std::to_string(i);
        }
        return "none";
    }
    void Post(std::string data) { ApplyPostedData(data, state); }
    bool ApplyPostedFieldsReport(std::string data) { return ApplyPostedData(data, state); }

    ManualClock clock;
    EngineState state{clock};
    Form form{"TextBxExample"};
    std::vector<std::string> events;
};

TEST_F(PostedFieldsTest, TextThenOptionThenClickWhateverTheirOrder) {
    std::vector<std::string> fields = {
        "TextBxExample.COMMANDBUTTON.Command1.click=OK",
        "TextBxExample.OPTIONBUTTON.Option1.option=Second",
        "TextBxExample.TEXTBOX.Text1.text=hello world",
    };
    std::sort(fields.begin(), fields.end());
    do {
        std::string data;
        for (const std::string& field : fields) data += (data.empty() ? "" : "&") + field;
        form.Find<TextBox>("Text1").SetText("");
        for (int i = 0; i < 3; ++i) form.Find<OptionButton>("Option1", i).Selected(false);
        events.clear();
        Post(data);
        const std::vector<std::string> expected = {
            "Option1_Click(1) text=hello world",
            "Command1_Click text=hello world option=1",
        };
        EXPECT_EQ(events, expected) << data;
    } while (std::next_permutation(fields.begin(), fields.end()));
}

// A click field may name a control array member after its kind; the member's index reaches
// the handler. Anything after the kind that is not a whole number names no member.
TEST_F(PostedFieldsTest, ClickFieldsOfArrayMembersCarryTheirIndex) {
    for (int i = 0; i < 3; ++i) form.AddMember<CommandButton>("Size", i).Caption("S");
    form.On("Size_Click",
            [this](const Value& index) { events.push_back("Size_Click(" + index.ToText() + ")"); });
    struct Case {
        std::string data;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"F.COMMANDBUTTON.Size.click.2=S", {"Size_Click(2)"}},
        {"MENU=F.COMMANDBUTTON.Size.click.1", {"Size_Click(1)"}},
        {"F.COMMANDBUTTON.Size.click=S", {"Size_Click(0)"}},
        {"F.COMMANDBUTTON.Size.click.x=S", {"Size_Click(0)"}},
        {"F.COMMANDBUTTON.Size.click.1x=S", {"Size_Click(0)"}},
        {"F.COMMANDBUTTON.Size.click.9=S", {}},
    };
    for (const Case& c : cases) {
        events.clear();
        EXPECT_TRUE(ApplyPostedFieldsReport(c.data)) << c.data;
        EXPECT_EQ(events, c.events) << c.data;
    }
}

// The router answers a request that applied something with a redirect to the page, so the
// report says whether any field of the five kinds reached the form.
TEST_F(PostedFieldsTest, ReportsWhetherAnyFieldWasApplied) {
    state.settings.SessionID = "S1D";
    const std::pair<std::string, bool> cases[] = {
        {"TextBxExample.TEXTBOX.Text1.text=x&sid=S1D", true},
        {"MENU=TextBxExample.MENU.TextFrm1.click&sid=S1D", true},
        {"TextBxExample.TEXTBOX.Nothing.text=x&sid=S1D", true},  // offered, though no control
        {"TextBxExample.TEXTBOX.Text1.text=x&sid=wrong", false},
        {"TextBxExample.TEXTBOX.Text1.text=x", false},
        {"sid=S1D&a=b&MENU", false},
        {"", false},
    };
    for (const auto& [data, applied] : cases) {
        std::string posted = data;
        EXPECT_EQ(ApplyPostedData(posted, state), applied) << data;
    }
}

TEST_F(PostedFieldsTest, TypedValuesComeThroughIntact) {
    struct Case {
        std::string posted;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"R%26D", "R&D"},     {"a%3Db", "a=b"}, {"a=b", "a=b"},
        {"It%27s", "It's"},   {"It's", "It's"}, {"100%25", "100%"},
        {"%2541%41", "%41A"}, {"50%", "50%"},   {"1 %2B 1", "1 + 1"},
        {"%zz", "%zz"},       {"", ""},         {"  padded  ", "  padded  "},
    };
    for (const Case& c : cases) {
        Post("sid=x&TextBxExample.TEXTBOX.Text1.text=" + c.posted + "&after.TEXTBOX.Text1.x=1");
        EXPECT_EQ(Text(), c.text) << c.posted;
    }
}

TEST_F(PostedFieldsTest, DataIsLeftDecodedOnceAsTheHostReceivesIt) {
    std::string data = "a=R%26D&b=%2541&sid=1";
    ApplyPostedData(data, state);
    EXPECT_EQ(data, "a=R&D&b=%41&sid=1");
}

TEST_F(PostedFieldsTest, KindCaseAndFormNameDoNotMatter) {
    for (const std::string field :
         {"AnyForm.TEXTBOX.Text1.text", " X .TEXTBOX.text1.TEXT", ".TEXTBOX.TEXT1.Text"}) {
        form.Find<TextBox>("Text1").SetText("");
        Post(field + "=typed");
        EXPECT_EQ(Text(), "typed") << field;
    }
}

TEST_F(PostedFieldsTest, FieldsWithoutAKnownKindAreSkipped) {
    Post(
        "sid=1&Form.TEXTBOX.Text1=nokind&Form.TEXTBOX.Text1.texts=wrongkind&"
        "Form.textbox.Text1.text=lowertype&Form.COMMANDBUTTON.Command1=noclick&plain");
    // The type is not compared for text, so the lower-case type still writes; the rest do not.
    EXPECT_EQ(Text(), "lowertype");
    EXPECT_TRUE(events.empty());
}

TEST_F(PostedFieldsTest, MenuAndImageLinksCarryTheFieldNameAsTheirValue) {
    Post("MENU=MenusExample1.MENU.TextFrm1.click");
    EXPECT_EQ(events, std::vector<std::string>{"TextFrm1_Click"});
    events.clear();
    Post("menu=MenusExample1.MENU.TextFrm1.click&Menu=MenusExample1.MENU.TextFrm1.click");
    EXPECT_TRUE(events.empty());
}

TEST_F(PostedFieldsTest, NothingIsAppliedWithoutTheSessionIdentifier) {
    state.settings.SessionID = "A1B2C3";
    const std::string fields =
        "Form.TEXTBOX.Text1.text=changed&Form.OPTIONBUTTON.Option1.option=Third&"
        "Form.COMMANDBUTTON.Command1.click=OK";
    const std::vector<std::string> refused = {
        fields,
        fields + "&sid=",
        fields + "&sid=WRONG",
        fields + "&sid=a1b2c3",
        fields + "&SID=A1B2C3",
        fields + "&sid=A1B2C3X",
        fields + "&sid=%20A1B2C3",
        "sid=WRONG&" + fields + "&sid=A1B2C3",
        "MENU=Form.MENU.TextFrm1.click",
        "MENU=Form.MENU.TextFrm1.click&sid=other",
    };
    for (const std::string& data : refused) {
        std::string posted = data;
        ApplyPostedData(posted, state);
        EXPECT_EQ(Text(), "") << data;
        EXPECT_EQ(ChosenOption(), "none") << data;
        EXPECT_TRUE(events.empty()) << data;
    }

    Post("MENU=Form.MENU.TextFrm1.click&sid=A1B2C3");
    EXPECT_EQ(events, std::vector<std::string>{"TextFrm1_Click"});
    events.clear();
    Post(fields + "&sid=A1B2C3");
    EXPECT_EQ(Text(), "changed");
    EXPECT_EQ(ChosenOption(), "2");
    EXPECT_EQ(events.back(), "Command1_Click text=changed option=2");
}

TEST_F(PostedFieldsTest, AHandlerSwitchingFormsSendsLaterFieldsToTheNewForm) {
    Form other("Other");
    other.Add<CommandButton>("Command2");
    form.On("Command1_Click", [&] { state.navigation.CurrentForm = &other; });
    form.On("Command2_Click", [&] { events.push_back("old Command2_Click"); });
    other.On("Command2_Click", [&] { events.push_back("new Command2_Click"); });
    Post("F.COMMANDBUTTON.Command1.click=OK&F.COMMANDBUTTON.Command2.click=Next");
    EXPECT_EQ(events, std::vector<std::string>{"new Command2_Click"});
}

TEST_F(PostedFieldsTest, AnEmptyFieldNameFailsTheRestOfTheRequest) {
    for (const std::string data :
         {"F.TEXTBOX.Text1.text=kept&=v&F.COMMANDBUTTON.Command1.click=OK",
          "F.TEXTBOX.Text1.text=kept&MENU=&F.COMMANDBUTTON.Command1.click=OK"}) {
        std::string posted = data;
        EXPECT_THROW(ApplyPostedData(posted, state), Error) << data;
        EXPECT_EQ(Text(), "kept") << data;  // applied before the failure
        EXPECT_TRUE(events.empty()) << data;
    }
}

// A field that names no control of the form is a host's page out of step with its form (or a
// visitor's own field): traced the first time its name arrives, naming the field and the form.
// Posting it again, from a page left open, adds no line; fields naming controls add none.
TEST_F(PostedFieldsTest, AFieldNamingNoControlIsTracedTheFirstTimeOnly) {
    const std::string prefix = "formlet: ignored in ApplyFieldPass (interaction/posted_fields.cpp:";
    const auto unknown = [&](const std::string& field) {
        return "): the posted field \"" + field + "\" names no control of form TextBxExample";
    };
    const std::string data =
        "F.TEXTBOX.Text9.text=x&F.TEXTBOX.Text1.text=y&MENU=F.MENU.mnuGone.click&"
        "F.COMMANDBUTTON.Command1.click=OK&sid=1";
    const std::vector<std::string> first = TraceLinesOf([&] { Post(data); });
    ASSERT_EQ(first.size(), 2u);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_TRUE(first[i].starts_with(prefix)) << first[i];
        EXPECT_TRUE(
            first[i].ends_with(unknown(i == 0 ? "F.TEXTBOX.Text9.text" : "F.MENU.mnuGone.click")))
            << first[i];
    }
    EXPECT_EQ(Text(), "y");  // the fields that name controls are applied as ever
    EXPECT_EQ(events, std::vector<std::string>{"Command1_Click text=y option=none"});

    EXPECT_EQ(TraceLinesOf([&] { Post(data); }), std::vector<std::string>{});
    const std::vector<std::string> other =
        TraceLinesOf([&] { Post(data + "&F.TEXTBOX.Text9.TEXT=x"); });
    ASSERT_EQ(other.size(), 1u);  // another name for the same control is another field
    EXPECT_TRUE(other[0].ends_with(unknown("F.TEXTBOX.Text9.TEXT"))) << other[0];
}

// What a visitor posts cannot make the trace or the engine's memory of told names grow
// without end: names are told by their first ReportedNames::kMaxNameLength bytes, on one line,
// and after ReportedNames::kMaxNames of them no new name is told.
TEST_F(PostedFieldsTest, TheTraceOfFieldsNamingNoControlIsBounded) {
    const std::string longName = "F.TEXTBOX.Line\nBreak" + std::string(500, 'x') + ".text";
    std::string data = "F.TEXTBOX.Line%0ABreak" + std::string(500, 'x') + ".text=1";
    for (std::size_t i = 0; i < ReportedNames::kMaxNames + 10; ++i) {
        data += "&F.TEXTBOX.Missing" + std::to_string(i) + ".text=1";
    }
    const std::vector<std::string> lines = TraceLinesOf([&] { Post(data); });
    ASSERT_EQ(lines.size(), ReportedNames::kMaxNames);
    std::string shown = longName.substr(0, ReportedNames::kMaxNameLength) + "...";
    shown[shown.find('\n')] = '?';
    EXPECT_NE(lines[0].find("\"" + shown + "\""), std::string::npos) << lines[0];
    EXPECT_TRUE(lines.back().ends_with(
        "Missing" + std::to_string(ReportedNames::kMaxNames - 2) +
        ".text\" names no control of form TextBxExample; further such fields are not traced"))
        << lines.back();
    EXPECT_EQ(TraceLinesOf([&] { Post("F.TEXTBOX.NeverSeen.text=1"); }),
              std::vector<std::string>{});
}

// The trace shows a posted name on its one line: every byte below 32 and DEL as "?", a blank,
// "~" and bytes above DEL as they came; a name of 128 bytes whole, one longer cut there with
// "..." after it.
TEST_F(PostedFieldsTest, TracedNamesHideControlBytesAndAreCutPastTheirLimit) {
    struct Case {
        const char* what;
        std::string posted;  // percent-encoded, as a browser posts it
        std::string shown;
    };
    const std::string box = "F.TEXTBOX.";
    const std::string filler113(113, 'n');
    const Case cases[] = {
        {"byte 0", box + "A%00.text", box + "A?.text"},
        {"byte 31", box + "A%1F.text", box + "A?.text"},
        {"a blank", box + "A%20.text", box + "A .text"},
        {"a tilde", box + "A~.text", box + "A~.text"},
        {"DEL", box + "A%7F.text", box + "A?.text"},
        {"a byte above DEL", box + "A%80.text", box + "A\x80.text"},
        {"128 bytes", box + filler113 + ".text", box + filler113 + ".text"},
        {"129 bytes", box + filler113 + "n.text", box + filler113 + "n.tex..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.UnknownFieldsTraced = ReportedNames();
        const std::vector<std::string> lines = TraceLinesOf([&] { Post(c.posted + "=1"); });
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].ends_with("): the posted field \"" + c.shown +
                                       "\" names no control of form TextBxExample"))
            << lines[0];
    }
}

TEST_F(PostedFieldsTest, FieldsNeedACurrentForm) {
    state.navigation.CurrentForm = nullptr;
    EXPECT_NO_THROW(Post("sid=1&nokind=1"));
    EXPECT_THROW(Post("F.TEXTBOX.Text1.text=x"), Error);
}

}  // namespace
}  // namespace formlet
