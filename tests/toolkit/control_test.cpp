// Typed wiring of handlers (OnClick and the like) beside registration by name.

#include "formlet/control.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "formlet/combo_box.h"
#include "formlet/controls.h"
#include "formlet/form.h"
#include "formlet/image.h"
#include "formlet/option_button.h"

namespace formlet {
namespace {

// One kind's typed wiring: `wire` registers a handler counting into `calls` on the control
// `name` of `form` (adding the control first); the engine raises it as `handler`.
struct Wiring {
    // The handler's name in the case the engine uses when it raises the event, which need not
    // match the case the typed wiring registers.
    const char* handler;
    std::function<void(Form& form, int& calls)> wire;
};

// Built once and shared by every loop pass; each entry adds a different control kind to the form
// it is given, so each pass needs a fresh form.
const std::vector<Wiring>& EveryWiring() {
    static const std::vector<Wiring> wirings = {
        {"Command1_Click",
         [](Form& f, int& calls) { f.Add<CommandButton>("Command1").OnClick([&] { ++calls; }); }},
        {"mnuOpen_Click",
         [](Form& f, int& calls) { f.Add<Menu>("mnuOpen").OnClick([&] { ++calls; }); }},
        {"Image1_Click",
         [](Form& f, int& calls) { f.Add<Image>("Image1").OnClick([&] { ++calls; }); }},
        {"Option1_Click",
         [](Form& f, int& calls) { f.Add<OptionButton>("Option1").OnClick([&] { ++calls; }); }},
        {"Combo1_dropdown",
         [](Form& f, int& calls) { f.Add<ComboBox>("Combo1").OnDropDown([&] { ++calls; }); }},
        {"Timer1_Timer",
         [](Form& f, int& calls) { f.Add<Timer>("Timer1").OnTimer([&] { ++calls; }); }},
    };
    return wirings;
}

TEST(TypedWiring, RegistersTheEntryOfTheHandlersNameEitherWayReplacingTheOther) {
    for (const Wiring& wiring : EveryWiring()) {
        Form form("Form1");
        int typed = 0;
        wiring.wire(form, typed);
        // The typed wiring must have created an entry under the event's name, as if it had been
        // registered by name.
        EXPECT_TRUE(form.HasHandler(wiring.handler)) << wiring.handler;
        form.Call(wiring.handler);  // as the engine raises it, in its own case
        EXPECT_EQ(typed, 1) << wiring.handler;

        // A name registered afterwards is the same entry: it replaces the typed handler ...
        int named = 0;
        // Registering by name under the same name replaces the typed entry rather than adding a
        // second handler.
        form.On(wiring.handler, [&] { ++named; });
        form.Call(wiring.handler);
        EXPECT_EQ(typed, 1) << wiring.handler;
        EXPECT_EQ(named, 1) << wiring.handler;
        // The replacing handler still matches the control's event, so nothing is reported as
        // unmatched.
        EXPECT_TRUE(form.UnmatchedHandlers().empty()) << wiring.handler;
    }
    // ... and typed wiring replaces a handler registered by name.
    Form form("Form1");
    int named = 0;
    int typed = 0;
    // This name differs only in case from the one OnClick registers, yet OnClick replaces it,
    // which shows that entries are keyed without regard to case.
    form.On("COMMAND1_CLICK", [&] { ++named; });
    form.Add<CommandButton>("Command1").OnClick([&] { ++typed; });
    form.Call("command1_click");
    EXPECT_EQ(named, 0);
    EXPECT_EQ(typed, 1);
}

TEST(TypedWiring, AnArrayMembersHandlerReceivesTheIndexOfTheMemberThatRaisedIt) {
    Form form("Form1");
    std::vector<int> seen;
    // Two members of one array share a single click entry; the typed handler takes the index of
    // the member that raised it.
    for (int index : {2, 5}) {
        form.AddMember<OptionButton>("Size", index).OnClick([&](int i) { seen.push_back(i); });
    }
    form.AddMember<CommandButton>("Digit", 7).OnClick([&](int i) { seen.push_back(10 * i); });
    // Members are selected in the order 5 then 2, the reverse of the order they were added, so the
    // seen order shows the index comes from the selected member.
    form.Find<OptionButton>("Size", 5).Select();
    form.Find<OptionButton>("Size", 2).Select();
    // Called by name, the index arrives as a 16-bit Value and reaches the handler as an int: 7
    // becomes 70 through the scaling.
    form.Call("Digit_Click", Value(static_cast<std::int16_t>(7)));
    EXPECT_EQ(seen, (std::vector<int>{5, 2, 70}));
}

TEST(TypedWiring, AHandlerThatCouldNeverBeCalledAsWrittenIsRefused) {
    Form form("Form1");
    auto& member = form.AddMember<CommandButton>("Digit", 1);
    auto& single = form.Add<CommandButton>("Command1");
    CommandButton loose("Loose", {});
    struct Case {
        const char* what;
        std::function<void()> wire;
        const char* mustMention;
    };
    // The refusal names an array member as Name(index), for example Digit(1).
    const Case cases[] = {
        {"no index for an array member", [&] { member.OnClick([] {}); }, "Digit(1)"},
        {"an index for a single control", [&] { single.OnClick([](int) {}); }, "Command1"},
        {"a control on no form", [&] { loose.OnClick([] {}); }, "Loose"},
    };
    for (const Case& c : cases) {
        try {
            c.wire();
            // Reached only if the wiring did not throw.
            ADD_FAILURE() << c.what;
        } catch (const HostError& error) {
            EXPECT_NE(std::string(error.what()).find(c.mustMention), std::string::npos)
                << c.what << ": " << error.what();
        }
    }
    // A refused wiring leaves no entry behind.
    EXPECT_FALSE(form.HasHandler("Digit_Click"));
    EXPECT_FALSE(form.HasHandler("Command1_Click"));

    // The drop-down is raised without an index, so an array member's plain handler is right.
    int dropped = 0;
    // The drop-down is raised without an index, so a handler without one is accepted even on
    // member 3.
    form.AddMember<ComboBox>("Combo1", 3).OnDropDown([&] { ++dropped; });
    form.Call("Combo1_DropDown");
    EXPECT_EQ(dropped, 1);
}

// Wired by name, an array member's click handler without an index is refused as the typed
// wiring refuses it, with the same words; one taking the index, or a drop-down's, is taken.
TEST(TypedWiring, ByNameAnArrayMembersClickWithoutIndexIsRefusedAsTyped) {
    Form form("Form1");
    auto& member = form.AddMember<CommandButton>("Digit", 1);
    // Turns each outcome into a string, either the HostError text or "accepted", so a refusal can
    // be compared word for word with another.
    const auto refusal = [](const std::function<void()>& wire) {
        try {
            wire();
        } catch (const HostError& error) {
            return std::string(error.what());
        }
        return std::string("accepted");
    };
    const std::string typed = refusal([&] { member.OnClick([] {}); });
    EXPECT_NE(typed, "accepted");
    // Registration by name, in any case, gives the same words as the typed refusal.
    EXPECT_EQ(refusal([&] { form.On("Digit_Click", [] {}); }), typed);
    EXPECT_EQ(refusal([&] { form.On("dIGIT_cLICK", [] {}); }), typed);
    EXPECT_FALSE(form.HasHandler("Digit_Click"));

    int seen = 0;
    // HandlerWithArgument marks the handler as taking the index, which is what an array member's
    // click needs.
    form.On("Digit_Click", Form::HandlerWithArgument([&](const Value& i) { seen = i.ToInt(); }));
    form.Call("Digit_Click", Value(static_cast<std::int16_t>(1)));
    EXPECT_EQ(seen, 1);
    form.AddMember<ComboBox>("Combo1", 3);
    // A plain handler is accepted for an array member's drop-down and for a single control's
    // click.
    EXPECT_EQ(refusal([&] { form.On("Combo1_DropDown", [] {}); }), "accepted");
    form.Add<CommandButton>("Command1");
    EXPECT_EQ(refusal([&] { form.On("Command1_Click", [] {}); }), "accepted");
}

TEST(TypedWiring, TheFormsOwnEventsAreTheEntriesOfTheirNames) {
    Form form("Form1");
    std::vector<std::string> seen;
    // Each typed registration returns the form, so the chain registers all six handlers on the
    // same form.
    form.OnLoad([&] { seen.push_back("load"); })
        .OnUnload([&] { seen.push_back("unload"); })
        .OnActivate([&] { seen.push_back("activate"); })
        .OnQueryUnload([&] { seen.push_back("idle"); })
        .OnMsgBoxReply([&](int answer) { seen.push_back("answer " + std::to_string(answer)); })
        .OnASPRequest([&](const std::string& data) { seen.push_back("request " + data); });
    // Show raises the load event and Unload raises the unload event; the events in between are
    // called by name, in mixed case.
    form.Show();
    form.Call("form_activate");
    form.Call("QUERYUNLOAD");
    // MsgBoxReply's 16-bit argument reaches the typed handler as the int 2.
    form.Call("MsgBoxReply", Value(static_cast<std::int16_t>(2)));
    form.Call("ASPRequest", Value("a=1"));
    form.Unload();
    EXPECT_EQ(seen, (std::vector<std::string>{"load", "activate", "idle", "answer 2", "request a=1",
                                              "unload"}));
    // All six typed registrations land on names that the form's own events match.
    EXPECT_TRUE(form.UnmatchedHandlers().empty());
}

}  // namespace
}  // namespace formlet
