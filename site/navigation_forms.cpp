// The demonstration forms of menus, links, images, a progress bar, a grid, an included
// HTML file, an HTTP request made without any user interface, and a download page.

#include <cstdlib>
#include <functional>

#include "formlet/controls.h"
#include "formlet/date_time.h"
#include "formlet/flex_grid.h"
#include "formlet/image.h"
#include "formlet/progress_bar.h"
#include "http_get.h"
#include "layout.h"
#include "site.h"

namespace formcast {

using namespace formlet;

namespace {

// A click handler that shows the form named `target`: the main page for "WSFrm1", else the
// demonstration form of that name.
std::function<void()> ShowForm(Site& site, std::string target) {
    // `target` is moved into the closure. `site` is captured by reference, so the Site must
    // outlive every form that holds such a handler.
    return [&site, target = std::move(target)] {
        // The main form has no entry among the builders, and FormNamed would throw
        // std::out_of_range for it. So "WSFrm1" is sent to GoHome.
        if (target == "WSFrm1") {
            site.GoHome();
        } else {
            // FormNamed builds the form on first use and returns the same instance afterwards.
            site.Web().Redirect(site.FormNamed(target));
        }
    };
}

}  // namespace

// Builds one top menu, "Navigate1", and five menu items beneath it. Each item redirects to the
// form named in its table row.
std::unique_ptr<Form> BuildMenusExample(Site& site) {
    auto form = std::make_unique<Form>("MenusExample1", "Menus Example Form");
    Form& f = *form;
    f.Add<Menu>("Navigate1").Caption("Navigation Menu");
    struct Item {
        const char* name;
        const char* caption;
        const char* target;
    };
    static constexpr Item kItems[] = {
        {"OptionBoxDemo", "Option Box Demo", "OptionBoxDemoFrm1"},
        {"ProgressBar1", "Progress Bar Demo", "PbForm1"},
        {"TextFrm1", "Label Example Form", "LabelExampleForm"},
        {"WeblinksFrm1", "Web Links Example", "WebLinks1"},
        {"MainMenu1", "Main Menu", "WSFrm1"},
    };
    // Every item gets its own closure from ShowForm, holding that row's target.
    for (const Item& item : kItems) {
        f.Add<Menu>(item.name).Caption(item.caption).OnClick(ShowForm(site, item.target));
    }
    f.Add<Label>("Label1", Px(380, 90, 500, 60))
        .Caption("Menus become links: choose a form from the navigation menu on the left.")
        .FontSize(9.75);
    site.AddCommonHandlers(f);
    return form;
}

std::unique_ptr<Form> BuildWebLinks(Site& site) {
    auto form = std::make_unique<Form>("WebLinks1", "Web Links, Command Buttons, Form Redirection");
    Form& f = *form;
    auto& frame = f.Add<Frame>("Frame1", Px(20, 70, 520, 220))
                      .Caption("Web Links, Command Buttons, Form Redirection");
    // Redirect accepts either a form or, wrapped in Value, an outside address; the first two
    // buttons use the address form.
    f.Add<CommandButton>("Command1", PxInFrame(20, 40, 200, 28))
        .Caption("www.google.com")
        .Inside(frame)
        .OnClick([&site] { site.Web().Redirect(Value("http://www.google.com/")); });
    f.Add<CommandButton>("Command2", PxInFrame(260, 40, 200, 28))
        .Caption("www.wikipedia.org")
        .Inside(frame)
        .OnClick([&site] { site.Web().Redirect(Value("http://www.wikipedia.org/")); });
    f.Add<CommandButton>("Command3", PxInFrame(20, 90, 200, 28))
        .Caption("Command Button 1")
        .Inside(frame)
        .OnClick([&site] { site.Message("You pressed command button #1"); });
    f.Add<CommandButton>("Command4", PxInFrame(260, 90, 200, 28))
        .Caption("Command Button 2")
        .Inside(frame)
        .OnClick([&site] { site.Message("You pressed command button #2"); });
    f.Add<CommandButton>("Command5", PxInFrame(20, 140, 200, 28))
        .Caption("Main Menu")
        .Inside(frame)
        .OnClick(ShowForm(site, "WSFrm1"));
    f.Add<CommandButton>("Command6", PxInFrame(260, 140, 200, 28))
        .Caption("Label Example Form")
        .Inside(frame)
        .OnClick(ShowForm(site, "LabelExampleForm"));
    site.AddCommonHandlers(f);
    return form;
}

// Places three pictures side by side, 230 px apart, at left 20, 250 and 480. Each picture has a
// caption label 160 px below its top.
std::unique_ptr<Form> BuildImageDemo(Site& site) {
    auto form = std::make_unique<Form>("ImageDemo", "Image Form Demo");
    Form& f = *form;
    const char* pictures[] = {"sunset.png", "mountains.png", "lake.png"};
    for (int i = 0; i < 3; ++i) {
        // The name is copied into the click closure, so each image reports its own name after the
        // loop ends.
        const std::string image = "Image" + std::to_string(i + 1);
        const double left = 20 + 230.0 * i;
        // PxImage scales both width and height by 15. So 200 x 150 px becomes 3000 x 2250 twips.
        f.Add<Image>(image, PxImage(left, 70, 200, 150))
            .LoadPicture(site.pageDirectory() + "/" + pictures[i])
            .OnClick([&site, image] { site.Message("You clicked on Image " + image + "."); });
        f.Add<Label>("Label" + std::to_string(i + 1), Px(left, 230, 200, 22))
            .Caption("Image " + std::to_string(i + 1))
            .FontSize(9.75);
    }
    f.Add<CommandButton>("Command1", Px(20, 270, 140, 28))
        .Caption("Main Menu")
        .OnClick(ShowForm(site, "WSFrm1"));
    site.AddCommonHandlers(f);
    return form;
}

// Builds a form with a progress bar driven by a button, a status label and a clock image. Clicking
// the image reports the current time.
std::unique_ptr<Form> BuildProgressBarForm(Site& site) {
    auto form = std::make_unique<Form>("PbForm1", "Progress Bar & Image Demo");
    Form& f = *form;
    auto& status =
        f.Add<Label>("Label1", Px(20, 70, 400, 24)).Caption("Initializing...").FontSize(9.75);
    auto& bar = f.Add<ProgressBar>("pb1", Px(20, 100, 500, 160));
    auto& start =
        f.Add<CommandButton>("Command1", Px(20, 280, 180, 28)).Caption("Start Progress Bar");
    f.Add<CommandButton>("PbDemoFrm", Px(220, 280, 100, 28))
        .Caption("Exit")
        .OnClick(ShowForm(site, "WSFrm1"));
    auto& clock = f.Add<Image>("ImageClock", PxImage(560, 70, 160, 160))
                      .LoadPicture(site.pageDirectory() + "/clock.png");

    Formlet& web = site.Web();
    // Every activation hides the bar and resets the status text before calling WebPB.
    f.OnActivate([&web, &bar, &status] {
        bar.SetVisible(false);
        status.SetCaption("Initializing...");
        web.WebPB(Value(bar), 3, false);
    });
    // The whole run happens inside one click handler. The pauses keep the event loop turning, as
    // HttpGet's header describes. In total they last 2 s plus 100 × 0.04 s, about 6 s.
    start.OnClick([&web, &bar, &status] {
        status.SetCaption("Working...");
        bar.SetValue(0);
        bar.SetVisible(true);
        bar.SetMax(100);
        web.pause(Value(2));
        // Each step sets the bar's value and passes it to WebPB, for values 1 to 100.
        for (int i = 1; i <= 100; ++i) {
            bar.SetValue(i);
            web.WebPB(Value(bar), 1, true);
            web.pause(Value(0.04));
        }
        // After the loop the bar is hidden and returned to 0, so the next click starts from an
        // empty bar.
        web.WebPB(Value(bar), 2, true);
        status.SetCaption("Complete.");
        bar.SetVisible(false);
        bar.SetValue(0);
        web.WebPB(Value(bar), 5, false);
    });
    clock.OnClick([&site] {
        const std::string now = DateTimeText(site.Web().Now());
        site.Message("You clicked on the ImageClock at " + now + ".");
    });
    site.AddCommonHandlers(f);
    return form;
}

// Builds a grid of daily counts and a button that refills it.
std::unique_ptr<Form> BuildGridForm(Site& site) {
    auto form = std::make_unique<Form>("HFgridFrm1", "Form1");
    Form& f = *form;
    f.Add<Label>("Label1", Px(20, 70, 500, 24))
        .Caption("Hierarchical Flex Grid Control Demo:")
        .FontSize(9.75)
        .Bold();
    auto& grid = f.Add<FlexGrid>("fg1", Px(20, 110, 560, 470));
    auto& update =
        f.Add<CommandButton>("Command1", Px(620, 110, 160, 28)).Caption("Update FlexGrid");
    f.Add<CommandButton>("Command2", Px(620, 150, 160, 28))
        .Caption("Main Menu")
        .OnClick(ShowForm(site, "WSFrm1"));

    // Fills the grid afresh: headings, one row per day of the last 18 days with two
    // random counts and their sum, and a grand-total row after the last day. Cells are HTML;
    // these hold the site's own text only, no visitor's (which would go in through EscapeHtml).
    auto fill = [&site, &grid] {
        grid.Clear();
        // Creates 21 rows: row 0 holds the headings, row 1 stays empty, rows 2 to 19 hold the 18
        // days, and row 20 holds the grand total.
        grid.SetRows(17 + 4);
        grid.SetCols(4);
        const char* headings[] = {"Date", "Dogs", "Cats", "Total"};
        for (int c = 0; c < 4; ++c) grid.SetTextMatrix(0, c, headings[c]);
        // The time is read once, so every date is counted back from the same instant.
        const DateTime now = site.Web().Now();
        long totals[3] = {0, 0, 0};
        int row = 2;
        // daysBack runs from 17 down to 0, 18 passes in all, so the oldest day comes first and
        // today is last. After the loop `row` is 20.
        for (int daysBack = 17; daysBack >= 0; --daysBack, ++row) {
            // Each count is a whole number from 1 to 40, inclusive.
            const int dogs = site.RandomUpTo(40);
            const int cats = site.RandomUpTo(40);
            // For example, daysBack = 17 subtracts 17 × 86400 seconds from now.
            grid.SetTextMatrix(row, 0, DateTimeText(AddSeconds(now, -86400.0 * daysBack)));
            grid.SetTextMatrix(row, 1, std::to_string(dogs));
            grid.SetTextMatrix(row, 2, std::to_string(cats));
            grid.SetTextMatrix(row, 3, std::to_string(dogs + cats));
            totals[0] += dogs;
            totals[1] += cats;
            totals[2] += dogs + cats;
        }
        // Written to row 20, the row after the last day.
        grid.SetTextMatrix(row, 0, "Grand Total:");
        for (int c = 0; c < 3; ++c) grid.SetTextMatrix(row, c + 1, std::to_string(totals[c]));
    };
    // Both activation and the button run the same fill, so each visit shows fresh random counts.
    f.OnActivate(fill);
    update.OnClick(fill);
    site.AddCommonHandlers(f);
    return form;
}

std::unique_ptr<Form> BuildIncludePageForm(Site& site) {
    auto form = std::make_unique<Form>("IncludePageForm", "Sample Include Page Form");
    Form& f = *form;
    f.Add<CommandButton>("Command1", Px(20, 70, 100, 28))
        .Caption("Main")
        .OnClick(ShowForm(site, "WSFrm1"));
    auto& label = f.Add<Label>("Label1", Px(20, 110, 900, 560)).Caption("Label1");
    f.OnActivate([&site, &label] {
        // Reads faq.htm from the page directory on every activation. When the read gives an empty
        // value, the label keeps its previous caption.
        const Value faq = site.Web().ReturnFileRO(site.pageDirectory() + "/faq.htm");
        if (!faq.IsEmpty()) label.SetCaption(faq.ToText());
    });
    site.AddCommonHandlers(f);
    return form;
}

std::unique_ptr<Form> BuildWin32TestForm(Site& site) {
    auto form = std::make_unique<Form>("Win32TestForm", "Win32 Control - XML Test Form");
    Form& f = *form;
    f.Add<Label>("Label1", Px(20, 70, 500, 24))
        .Caption("Win 32 Control / XML Testing Form:")
        .FontSize(9.75)
        .Bold();
    auto& query =
        f.Add<CommandButton>("QueryGoogle1", Px(20, 105, 180, 28)).Caption("Query Google (XML)");
    f.Add<CommandButton>("MainMenu1", Px(220, 105, 120, 28))
        .Caption("Main Menu")
        .OnClick(ShowForm(site, "WSFrm1"));
    auto& output = f.Add<TextBox>("Output1", Px(20, 150, 900, 420)).MultiLine();
    query.OnClick([&site, &output] {
        // The variable is read on each click, so changing it takes effect without rebuilding the
        // form.
        const char* configured = std::getenv("FORMCAST_QUERY_URL");
        const std::string address = configured != nullptr ? configured : "http://www.google.com/";
        // HttpGet waits up to its default 15 seconds. The response body then replaces the text box
        // contents.
        output.SetText(HttpGet(site.Web(), address));
    });
    site.AddCommonHandlers(f);
    return form;
}

std::unique_ptr<Form> BuildDownloadForm(Site& site) {
    auto form = std::make_unique<Form>("Download1", "Download Form");
    Form& f = *form;
    f.Add<Label>("Label1", Px(20, 70, 600, 30))
        .Caption("Get Formlet for your own program:")
        .FontSize(12)
        .Bold();
    // Captions are HTML, so the anchor is shown as a live link to download.html in the page
    // directory.
    f.Add<Label>("Label2", Px(20, 110, 600, 30))
        .Caption(
            "<a href='download.html'>Download the Formlet library and this demonstration site</a>")
        .FontSize(9.75);
    f.Add<CommandButton>("Main1", Px(20, 160, 120, 28))
        .Caption("Main Menu")
        .OnClick(ShowForm(site, "WSFrm1"));
    site.AddCommonHandlers(f);
    return form;
}

}  // namespace formcast
