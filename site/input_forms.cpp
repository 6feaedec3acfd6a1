// The demonstration forms of ordinary input controls: labels, a text area, a small
// entry form with text boxes and a combo box inside a frame, and option buttons.

#include <cmath>

#include "formlet/combo_box.h"
#include "formlet/controls.h"
#include "formlet/formlet_control.h"
#include "formlet/number_text.h"
#include "formlet/option_button.h"
#include "layout.h"
#include "site.h"

namespace formcast {

using namespace formlet;

namespace {

// `text` with every line end (CR LF) made a line break of the page followed by the line end.
std::string LineEndsAsBreaks(std::string_view text) {
    // Scans for each CR LF pair and copies the text before it followed by "<br>\r\n". For example,
    // "a\r\nb" becomes "a<br>\r\nb". A lone CR or a lone LF is left as it is, and empty text gives
    // an empty result.
    std::string result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string_view::npos;) {
        result.append(text.substr(start, end - start)).append("<br>\r\n");
        // Steps past both characters of the CR LF, so the next search starts after the pair.
        start = end + 2;
    }
    // Appends what follows the last CR LF, or the whole text when there is none.
    return result.append(text.substr(start));
}

}  // namespace

// Builds a form with four labels in the control array "Label1" (indices 0 to 3) and a button that
// goes back to the main page.
std::unique_ptr<Form> BuildLabelExampleForm(Site& site) {
    auto form = std::make_unique<Form>("LabelExampleForm", "Label Examples:");
    Form& f = *form;
    const char* captions[] = {
        "This is label #1.",
        "This is an example of Label #2.",
        "This is an example of Label #3.",
        "Now is the time for all good men to come to the aid of the party.",
    };
    // The count of 4 must match the number of entries in `captions`.
    for (int i = 0; i < 4; ++i) {
        // Each label sits 40 px below the one before: tops 80, 120, 160 and 200. Px stores top 80
        // as (80 - 50) * 16 = 480 twips.
        f.AddMember<Label>("Label1", i, Px(30, 80.0 + 40 * i, 700, 24))
            .Caption(captions[i])
            .FontSize(9.75);
    }
    f.Add<CommandButton>("Command1", Px(30, 260, 180, 28))
        .Caption("Back to Main Menu")
        .OnClick([&site] { site.GoHome(); });
    // Makes a message box reply of 0, 1 or 2 on this form return to the main page.
    site.AddCommonHandlers(f);
    return form;
}

// A text area takes paragraphs, not the 50 characters a text box without a limit is given.
constexpr int kTextAreaMaxLength = 4000;

// Builds a form with a multi-line text box. The Update button copies what the visitor typed into a
// label below, as HTML.
std::unique_ptr<Form> BuildTextAreaForm(Site& site) {
    auto form = std::make_unique<Form>("TextAreaFrm1", "Text Area Example Form");
    Form& f = *form;
    f.Add<Label>("Label1", Px(30, 70, 400, 24)).Caption("Text Area Example:").FontSize(9.75).Bold();
    // Starts with a trailing CR LF, which the load handler below replaces.
    auto& text = f.Add<TextBox>("Text1", Px(30, 100, 500, 120))
                     .MultiLine()
                     .MaxLength(kTextAreaMaxLength)
                     .Text("Enter text here...\r\n");
    auto& typed =
        f.Add<Label>("YouTyped1", Px(30, 340, 700, 120)).Caption("You typed the following:");
    auto& update =
        f.Add<CommandButton>("Command2", Px(30, 290, 200, 28)).Caption("Update Entered Text");
    auto& home = f.Add<CommandButton>("Command1", Px(260, 290, 100, 28)).Caption("Main");

    // On load the text is set again, this time without the line end.
    f.OnLoad([&text] { text.SetText("Enter text here..."); });
    // Captions are HTML: the typed text is escaped first, so that it shows as typed, and only
    // then are its line ends made line breaks.
    update.OnClick([&text, &typed] {
        // If the line ends became "<br>" before escaping, EscapeHtml would turn those tags into
        // visible text as well. For example, "a<b" followed by a line end shows as "a<b" and then
        // a break.
        typed.SetCaption("You Typed the following: " + LineEndsAsBreaks(EscapeHtml(text.text())));
    });
    home.OnClick([&site] { site.GoHome(); });
    site.AddCommonHandlers(f);
    return form;
}

// Builds an entry form inside a frame. Its combo box is filled when the form is activated, and its
// two buttons compute a percentage from the score and confirm a save with a message.
std::unique_ptr<Form> BuildTextBoxExample(Site& site) {
    auto form = std::make_unique<Form>("TextBxExample", "TextBoxes, ComboBoxes, Labels and Frames");
    Form& f = *form;
    auto& frame = f.Add<Frame>("Frame1", Px(20, 70, 820, 380))
                      .Caption("This frame contains an example input form:");
    f.Add<Label>("Label1", PxInFrame(20, 30, 500, 24))
        .Caption("Olympics World Record Athlete Entry Form:")
        .FontSize(9.75)
        .Bold()
        .Inside(frame);
    f.Add<Label>("Label4", PxInFrame(20, 72, 170, 22)).Caption("Enter your Name:").Inside(frame);
    auto& name = f.Add<TextBox>("Text1", PxInFrame(200, 70, 250, 22)).TabIndex(1).Inside(frame);
    f.Add<Label>("Label2", PxInFrame(20, 112, 170, 30))
        .Caption("Please select Game in Competition:")
        .Inside(frame);
    auto& games = f.Add<ComboBox>("Combo1", PxInFrame(200, 110, 300, 22))
                      .Text("** Please Select **")
                      .Inside(frame);
    f.Add<Label>("Label3", PxInFrame(20, 162, 170, 22)).Caption("Enter your score:").Inside(frame);
    auto& score = f.Add<TextBox>("Score1", PxInFrame(200, 160, 100, 22)).Inside(frame);
    auto& calculate = f.Add<CommandButton>("Command1", PxInFrame(20, 210, 160, 28))
                          .Caption("Calculate Results")
                          .Inside(frame);
    auto& save = f.Add<CommandButton>("Command2", PxInFrame(200, 210, 140, 28))
                     .Caption("Save Record")
                     .Inside(frame);
    auto& result = f.Add<Label>("ResultLabel", PxInFrame(20, 260, 400, 24))
                       .Caption("Results:")
                       .FontSize(9.75)
                       .Inside(frame);
    auto& mainMenu = f.Add<CommandButton>("TxtBxExampleFrm", PxInFrame(20, 310, 140, 28))
                         .Caption("Main Menu")
                         .Inside(frame);

    f.OnActivate([&games] {
        // The form can be activated many times, so the list is filled only while it is empty.
        // Otherwise each visit would append the four games again.
        if (!games.items().empty()) return;
        for (const char* game : {"Pole Vault", "100 Meter dash", "Discus throw", "1 mile swim"})
            games.AddItem(game);
    });
    calculate.OnClick([&score, &result] {
        const double points = LeadingNumber(score.text());
        // The `points > 0` test rules out dividing by zero or by a negative score. For example, a
        // score of 8 gives floor(1000 / 8) = 125, a score of 300 gives floor(3.33) = 3, and 0 or
        // an unreadable score gives "0".
        const std::string percent = points > 0 ? NumberText(std::floor(1000 / points)) : "0";
        result.SetCaption("Results: " + percent + "%");
    });
    // The message is a caption, so the typed name is escaped.
    save.OnClick([&site, &name] {
        site.Message("Record for athlete [" + EscapeHtml(name.text()) + "] Saved.");
    });
    mainMenu.OnClick([&site] { site.GoHome(); });
    site.AddCommonHandlers(f);
    return form;
}

// Builds three option buttons in the array "Option1" (indices 0 to 2). A shared string records the
// last flavor clicked, and "Show Flavor" reports it in a message.
std::unique_ptr<Form> BuildOptionBoxDemo(Site& site) {
    auto form = std::make_unique<Form>("OptionBoxDemoFrm1", "Fast Freddies Milkshake Factory");
    Form& f = *form;
    auto& frame = f.Add<Frame>("Frame1", Px(20, 70, 420, 260)).Caption("Option Buttons:");
    f.Add<Label>("Label1", PxInFrame(20, 30, 300, 22))
        .Caption("Enter milkshake flavor:")
        .FontSize(9.75)
        .Inside(frame);
    const char* flavors[] = {"Chocolate", "Vanilla", "Strawberry"};
    for (int i = 0; i < 3; ++i) {
        // The buttons are 28 px apart inside the frame, at tops 65, 93 and 121.
        f.AddMember<OptionButton>("Option1", i, PxInFrame(30, 65.0 + 28 * i, 200, 22))
            .Caption(flavors[i])
            .Inside(frame);
    }
    auto& show = f.Add<CommandButton>("Command2", PxInFrame(20, 160, 150, 28))
                     .Caption("Show Flavor")
                     .Inside(frame);
    auto& back = f.Add<CommandButton>("Command1", PxInFrame(200, 160, 180, 28))
                     .Caption("Back to Main Menu")
                     .Inside(frame);

    // Held by a shared_ptr so that the load, click and show handlers, which each copy the pointer,
    // all read and write one string that outlives this function.
    auto flavor = std::make_shared<std::string>();  // the form's ShakeFlavor field
    // Captures the Form by reference. That stays valid after `form` is returned, because moving
    // the unique_ptr does not move the Form object on the heap.
    auto selectFirst = [&f] { f.Find<OptionButton>("Option1", 0).Set("Value", Value(true)); };
    // On each load the flavor is reset to "Nothing". It keeps that value until an option button's
    // click handler stores a caption.
    f.OnLoad([flavor, selectFirst] {
        *flavor = "Nothing";
        selectFirst();
    });
    // Re-selects the first option on every activation, but leaves the stored flavor unchanged.
    f.OnActivate(selectFirst);
    // One handler serves the whole Option1 array; wiring it through any member registers it.
    f.Find<OptionButton>("Option1", 0).OnClick([&f, flavor](int index) {
        *flavor = f.Find<OptionButton>("Option1", index).caption();
    });
    show.OnClick([&site, flavor] { site.Message("You picked " + *flavor); });
    back.OnClick([&site] { site.GoHome(); });
    site.AddCommonHandlers(f);
    return form;
}

}  // namespace formcast
