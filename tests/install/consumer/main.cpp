// A host program outside the project, built against an installed Formlet alone. It defines
// an order form the way the README shows (a control array, typed wiring, a timer, form
// switching, a message box, a progress bar) and drives it through the public API without a
// browser: handlers are called by name as the engine calls them. Exits 0 when every check
// holds, else names the failures.

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "formlet/formlet.h"

using namespace formlet;

namespace {

int failures = 0;

void Check(bool holds, const std::string& what) {
    if (holds) return;
    std::cerr << "consumer: failed: " << what << "\n";
    ++failures;
}

std::string FileText(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

int main() {
    std::string pages = std::filesystem::temp_directory_path() / "formlet-consumer-XXXXXX";
    if (mkdtemp(pages.data()) == nullptr) return 1;

    Form order("Order", "Order");
    Form summary("Summary", "Summary");
    auto& server = order.Add<Formlet>("Formlet1");
    server.HTMLPageDirectory(pages);
    server.SetCurrentForm(Value(order));
    int size = -1;
    bool cancelled = false;
    int summaryShown = 0;
    summary.On("Form_Activate", [&] { ++summaryShown; });

    const char* sizes[] = {"Small", "Medium", "Large"};
    for (int i = 0; i < 3; ++i) {
        order.AddMember<OptionButton>("Size", i, {240, 240.0 + 300 * i, 1800, 255})
            .Caption(sizes[i]);
    }
    order.On("Size_Click", [&](const Value& index) { size = index.ToInt(); });

    int reminders = 0;
    auto& remind = order.Add<Timer>("Remind1").Interval(60000);  // every minute
    remind.OnTimer([&] { ++reminders; });
    order.Add<CommandButton>("Later", {2760, 1900, 1200, 375}).Caption("Later").OnClick([&] {
        remind.Enabled(false);  // stops the timer
    });

    order.On("Next_Click", [&] { server.Redirect(Value(summary)); });
    order.On("Help_Click", [&] { server.Redirect(Value("https://example.org/help")); });

    order.On("Cancel_Click", [&] { server.WebMsgBox(Value("Cancel this order?")); });
    order.On("MsgBoxReply", [&](const Value& answer) {  // 0 Abort, 1 Retry, 2 Ignore
        cancelled = answer.ToInt() == 0;
        server.Redirect(Value(order));  // the box stays the page until the host moves on
    });

    auto& bar = order.Add<ProgressBar>("Bar1", {240, 1500, 4000, 300});
    order.On("Pack_Click", [&] {
        for (int step = 1; step <= 5; ++step) {
            bar.SetValue(step * 20);
            server.WebPB(Value(bar), 1, true);  // the bar's page reloads every second
            server.pause(Value(0.5));           // and the server answers meanwhile
        }
    });

    order.Find<OptionButton>("Size", 2).Select();
    Check(size == 2, "selecting Size(2) calls Size_Click with its index");
    Check(!order.Find<OptionButton>("Size", 0).value(), "the other members are cleared");

    order.Call("Remind1_Timer");
    order.Call("LATER_CLICK");
    Check(reminders == 1 && !remind.enabled(), "typed handlers are the handlers of their names");
    order.On("Comand1_Click", [] {});
    const std::vector<std::string> unmatched = order.UnmatchedHandlers();
    const auto listed = [&](const std::string& name) {
        return std::find(unmatched.begin(), unmatched.end(), name) != unmatched.end();
    };
    Check(listed("Comand1_Click") && !listed("Later_Click") && !listed("Remind1_Timer"),
          "a misspelt handler matches no event, the wired ones do");

    order.Call("Next_Click");
    Check(summary.loaded() && summaryShown == 1, "Redirect shows the next form");
    order.Call("Help_Click");
    order.Call("Cancel_Click");
    order.Call("MsgBoxReply", Value(0));
    Check(cancelled, "MsgBoxReply receives the answer");

    order.Call("Pack_Click");
    Check(bar.value() == 100, "the bar reached its end");
    const std::string written = FileText(pages + "/PBBar1.html");  // by the last step
    const std::string full = server.WebPB(Value(bar), 1, true).ToText();
    Check(!full.empty() && written.starts_with(full), "WebPB writes the bar's page");

    try {
        order.Add<Label>("SIZE");
        Check(false, "a second control named Size is refused");
    } catch (const HostError& error) {
        const std::string message = error.what();
        const bool named =
            message.find("Order") != message.npos && message.find("SIZE") != message.npos;
        Check(named, "the refusal names the form and the control: " + message);
    }
    Check(EscapeHtml("<b>Tom & Jerry's</b>") == "&lt;b&gt;Tom &amp; Jerry&#39;s&lt;/b&gt;",
          "EscapeHtml");
    Check(Value("12").ToInt() == 12 && Value(true).ToText() == "True", "Value conversions");

    std::filesystem::remove_all(pages);
    if (failures == 0) std::cout << "consumer: all checks hold\n";
    return failures == 0 ? 0 : 1;
}
