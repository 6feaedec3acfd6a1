/*
 * Tests Redirect and SetCurrentForm against an EngineState whose navigation holds a current form,
 * a previous form and a pending redirect address. Given a form, Redirect loads and activates it
 * while the old form is still current, then records the old form as PreviousForm and the new one
 * as CurrentForm. Given text that passes its address check, Redirect only replaces RedirectURL;
 * anything else changes nothing. SetCurrentForm moves CurrentForm alone, running no form events.
 * Each test gets a fresh fixture, so state never carries between tests.
 */
#include "engine/interaction/form_switching.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/os/clock.h"
#include "formlet/controls.h"
#include "formlet/form.h"

namespace formlet {
namespace {

// Two host forms that note their loading and activation, each activation with the form
// that was current at that moment.
class InteractionFormSwitchingTest : public ::testing::Test {
  protected:
    // The activate handler reads CurrentForm when it runs, so each log line shows whether
    // activation came before or after the switch.
    void SetUp() override {
        for (Form* form : {&a, &b}) {
            form->On("Form_Load", [this, form] { log.push_back(form->name() + " load"); });
            form->On("Form_activate", [this, form] {
                const Form* current = state.navigation.CurrentForm;
                log.push_back(form->name() + " activate while " +
                              (current != nullptr ? current->name() : std::string("none")));
            });
        }
        // A starts as the current form and PreviousForm stays null; the address tests treat this
        // pair as the untouched state.
        state.navigation.CurrentForm = &a;
    }

    ManualClock clock;
    EngineState state{clock};
    Form a{"A"};
    Form b{"B"};
    std::vector<std::string> log;
};

TEST_F(InteractionFormSwitchingTest, RedirectToAFormShowsAndActivatesItThenMakesItCurrent) {
    Redirect(state, Value(b));
    // "B activate while A" shows that B is activated before CurrentForm changes to B, and the load
    // entry shows that loading comes first.
    EXPECT_EQ(log, (std::vector<std::string>{"B load", "B activate while A"}));
    EXPECT_EQ(state.navigation.CurrentForm, &b);
    EXPECT_EQ(state.navigation.PreviousForm, &a);
    EXPECT_TRUE(b.loaded());
    EXPECT_FALSE(b.visible());  // GUIUser false: only the browser sees it
}

// Each switch is a Show of the form, so that its desktop window comes forward even when the
// form was visible already.
TEST_F(InteractionFormSwitchingTest, WithADesktopUserBothFormsStayVisible) {
    // GUIUser makes Redirect show forms on the desktop; A is shown first so that both windows are
    // visible before the switch.
    state.settings.GUIUser = true;
    a.Show();
    Redirect(state, Value(b));
    EXPECT_TRUE(b.visible());
    EXPECT_TRUE(a.visible());
    // A is already visible here, so the extra Show counted below can only come from the switch
    // itself.
    const std::uint64_t shown = a.showCount();
    Redirect(state, Value(a));
    EXPECT_EQ(a.showCount(), shown + 1);
}

TEST_F(InteractionFormSwitchingTest, PreviousFormIsTheFormLeftLast) {
    Redirect(state, Value(b));
    Redirect(state, Value(a));
    EXPECT_EQ(state.navigation.CurrentForm, &a);
    EXPECT_EQ(state.navigation.PreviousForm, &b);
    // Redirecting to the form that is already current still records it as PreviousForm and still
    // activates it, with itself as the current form.
    Redirect(state, Value(a));
    EXPECT_EQ(state.navigation.PreviousForm, &a);
    EXPECT_EQ(log.back(), "A activate while A");
}

TEST_F(InteractionFormSwitchingTest, FailingActivationStillSwitches) {
    // One handler throws a std::exception and the other throws a plain int; Redirect must absorb
    // both and still record the switch.
    b.On("Form_Load", [] { throw std::runtime_error("load failed"); });
    b.On("Form_activate", [] { throw 7; });
    Redirect(state, Value(b));
    EXPECT_EQ(state.navigation.CurrentForm, &b);
    EXPECT_EQ(state.navigation.PreviousForm, &a);
}

TEST_F(InteractionFormSwitchingTest, AddressesBecomeThePendingRedirect) {
    struct Case {
        Value argument;
        std::string redirect;
    };
    // Surrounding blanks are trimmed, while the scheme's case and the characters after it are
    // kept. Blank, empty, a form name and a number all leave no redirect and switch no form.
    const std::vector<Case> cases = {
        {Value("  http://example.test/next  "), "http://example.test/next"},
        {Value("HTTPS://EXAMPLE.TEST"), "HTTPS://EXAMPLE.TEST"},
        {Value("http:relative"), "http:relative"},
        {Value("hTtPs:x"), "hTtPs:x"},
        {Value("http://example.test/a b?c=\"d\"&e=<f>"), "http://example.test/a b?c=\"d\"&e=<f>"},
        {Value("http://example.test/\xC3\xA9"),
         "http://example.test/\xC3\xA9"},  // UTF-8 is no control
        {Value(""), ""},
        {Value("    "), ""},
        {Value(), ""},
        {Value("WSFrm1"), ""},  // a form name: forms are not found by name
        {Value(static_cast<std::int32_t>(5)), ""},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a case that sets nothing reads as empty and not as the
        // address left by the previous case.
        state.navigation.RedirectURL.clear();
        Redirect(state, c.argument);
        EXPECT_EQ(state.navigation.RedirectURL, c.redirect) << c.argument.Describe();
        EXPECT_EQ(state.navigation.CurrentForm, &a) << c.argument.Describe();
        EXPECT_EQ(state.navigation.PreviousForm, nullptr) << c.argument.Describe();
    }
    // No Load or activate handler ran for any text or number argument.
    EXPECT_TRUE(log.empty());
}

// Text that counts as an address (it holds "HTTP") but must not be sent: a control character
// would split the response's header, and any scheme but http: and https: could run script.
// Each is refused without a failure reaching the caller, and an address pending before stays.
TEST_F(InteractionFormSwitchingTest, HostileAddressesMakeNoRedirect) {
    const std::vector<std::string> hostile = {
        "http://example.test/\r\nSet-Cookie: a=b",
        "http://example.test/\nLocation: http://evil.test",
        "http://example.test/\r",
        std::string("http://example.test/\0x", 22),
        "http://example.test/\tx",
        "http://example.test/\x7F",
        "http://example.test/\x1B[2J",
        "\r\nhttp://example.test/",
        "javascript:alert(1)//HTTP",
        "JAVASCRIPT:alert(document.cookie)//http://x",
        "data:text/html,<script>alert(1)</script>//HTTP",
        "vbscript:msgbox//http",
        "see the Http pages",
        "//evil.test/HTTP",
        "/relative/http",
        "httpx://example.test",
        "http//example.test",
        "ftp://http.example.test",
    };
    for (const std::string& address : hostile) {
        // Seeding a pending address makes a refusal visible: the value must still be this one
        // afterwards.
        state.navigation.RedirectURL = "http://pending.test";
        EXPECT_NO_THROW(Redirect(state, Value(address))) << address;
        EXPECT_EQ(state.navigation.RedirectURL, "http://pending.test") << address;
        EXPECT_EQ(state.navigation.CurrentForm, &a) << address;
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(InteractionFormSwitchingTest, ASecondAddressReplacesTheFirst) {
    Redirect(state, Value("http://first.test"));
    // Only one address is pending at a time, so the later call overwrites the earlier one.
    Redirect(state, Value("http://second.test"));
    EXPECT_EQ(state.navigation.RedirectURL, "http://second.test");
}

TEST_F(InteractionFormSwitchingTest, ReferencesToSomethingOtherThanAFormChangeNothing) {
    // A label that belongs to B, which neither function may take for a form.
    auto& label = b.Add<Label>("Label1");
    Redirect(state, Value(label));
    SetCurrentForm(state, Value(label));
    EXPECT_EQ(state.navigation.CurrentForm, &a);
    EXPECT_EQ(state.navigation.PreviousForm, nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(InteractionFormSwitchingTest, SetCurrentFormSwitchesQuietly) {
    // PreviousForm is set beforehand so the check below can show it still holds A after the quiet
    // switch.
    state.navigation.PreviousForm = &a;
    SetCurrentForm(state, Value(b));
    EXPECT_EQ(state.navigation.CurrentForm, &b);
    EXPECT_EQ(state.navigation.PreviousForm, &a);
    EXPECT_TRUE(log.empty());
    // B was never loaded, because SetCurrentForm only reassigns the pointer.
    EXPECT_FALSE(b.loaded());

    // An empty value, text matching a form's name and a 16-bit number are each ignored, and B
    // stays current.
    for (const Value& notAForm : {Value(), Value("A"), Value(static_cast<std::int16_t>(1))}) {
        SetCurrentForm(state, notAForm);
        EXPECT_EQ(state.navigation.CurrentForm, &b) << notAForm.Describe();
    }
}

}  // namespace
}  // namespace formlet
