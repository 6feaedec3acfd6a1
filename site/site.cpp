/*
 * Holds the demonstration site: command-line parsing, the main form with its Formlet control, and
 * the other forms, which are built by name on first use. The constructor fills the name-to-builder
 * table and builds the main form, which sets `web_` and `main_`. After that, Load hands the
 * options to the Formlet control and starts the server. The fields `idleSeconds` and `openBrowser`
 * must be set before Load reads them, and MainPageAddress gives the full address only after Load
 * has set the solution name. Each form's handlers call back into Site through GoHome, Message,
 * FormNamed and RandomUpTo.
 */
#include "site.h"

#include <cmath>
#include <vector>

#include "formlet/controls.h"
#include "formlet/image.h"
#include "formlet/number_text.h"
#include "formlet/option_button.h"

namespace formcast {

using namespace formlet;

namespace {

// Used in place of an empty command line, by both PortFieldProblem and ParseCommandLine.
constexpr const char* kDefaultCommandLine = "8000:0:12345:default.asp";

// The fields of a command line, separated by ":"; empty fields count.
std::vector<std::string> CommandLineFields(const std::string& line) {
    // For example, "a::b" gives {"a", "", "b"} and "" gives {""}. The result therefore always has
    // at least one element.
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t colon; (colon = line.find(':', start)) != std::string::npos;) {
        fields.push_back(line.substr(start, colon - start));
        start = colon + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

}  // namespace

// Checks the port field more strictly than ParseCommandLine does. Only one to five decimal digits
// are accepted, which also keeps std::stol within range. "70000" passes the digit test but exceeds
// 65535. "80.5" and an empty field become -1. "0" is allowed only when a listening socket was
// handed over.
std::string PortFieldProblem(const std::string& commandLine, bool socketHandedOver) {
    const std::string line = commandLine.empty() ? kDefaultCommandLine : commandLine;
    const std::string field = CommandLineFields(line).front();
    const bool digits = !field.empty() && field.size() <= 5 &&
                        field.find_first_not_of("0123456789") == std::string::npos;
    const long port = digits ? std::stol(field) : -1;
    if (port >= 1 && port <= 65535) return "";
    if (port == 0 && socketHandedOver) return "";
    return "the port \"" + field + "\" is not a whole number from 1 to 65535";
}

// Returns nothing when there are fewer than four fields. Fields after the fourth are ignored.
std::optional<StartOptions> ParseCommandLine(const std::string& commandLine) {
    const std::string line = commandLine.empty() ? kDefaultCommandLine : commandLine;
    const auto fields = CommandLineFields(line);
    if (fields.size() < 4) return std::nullopt;
    StartOptions options;
    // Rounded to the nearest whole number, halves to the even one.
    options.port = static_cast<std::int32_t>(std::nearbyint(LeadingNumber(fields[0])));
    // Any nonzero leading number turns on the GUI user.
    options.guiUser = LeadingNumber(fields[1]) != 0;
    options.sessionId = fields[2];
    options.frontPage = fields[3];
    return options;
}

// The main form is built here rather than in Load, so `web_` and `main_` exist for every later
// call.
Site::Site(StartOptions options, std::string pageDirectory)
    : options_(std::move(options)), pageDirectory_(std::move(pageDirectory)) {
    builders_ = {
        {"LabelExampleForm", BuildLabelExampleForm},
        {"TextAreaFrm1", BuildTextAreaForm},
        {"TextBxExample", BuildTextBoxExample},
        {"OptionBoxDemoFrm1", BuildOptionBoxDemo},
        {"MenusExample1", BuildMenusExample},
        {"WebLinks1", BuildWebLinks},
        {"ImageDemo", BuildImageDemo},
        {"PbForm1", BuildProgressBarForm},
        {"HFgridFrm1", BuildGridForm},
        {"IncludePageForm", BuildIncludePageForm},
        {"Win32TestForm", BuildWin32TestForm},
        {"Download1", BuildDownloadForm},
    };
    BuildMainForm();
}

Site::~Site() = default;

// operator[] creates an empty entry for a new name, and the builder fills it. A form is built
// once, so its controls keep their state between visits. A name with no builder makes at() throw
// std::out_of_range.
Form& Site::FormNamed(const std::string& name) {
    auto& form = forms_[name];
    if (!form) form = builders_.at(name)(*this);
    return *form;
}

void Site::GoHome() { web_->Redirect(*main_); }

void Site::Message(const std::string& text) {
    web_->WebMsgBox(Value(text), Value(static_cast<std::int16_t>(1)));
}

// A reply of 0, 1 or 2 returns to the main page; any other reply is ignored.
void Site::AddCommonHandlers(Form& form) {
    form.OnMsgBoxReply([this](int reply) {
        if (reply >= 0 && reply <= 2) GoHome();
    });
}

// Draws a whole number between 1 and `upper`, inclusive, from the site's own generator.
int Site::RandomUpTo(int upper) { return std::uniform_int_distribution<int>(1, upper)(random_); }

std::string Site::MainPageAddress() const {
    return "http://localhost:" + std::to_string(web_->HTTPPort()) + "/" + web_->SolutionName();
}

void Site::BuildMainForm() {
    // Positions and sizes in twips, as the main form is laid out; client area 12390 x 8685.
    main_ = std::make_unique<Form>("WSFrm1", "Main Page");
    Form& f = *main_;
    // `web_` points into a control owned by `main_`, so it is valid as long as the main form
    // exists.
    web_ = &f.Add<Formlet>("Formlet1", Rect{2040, 1080, 4095, 2175});

    // The main form is given in twips directly, without the Px helpers.
    auto& frame = f.Add<Frame>("Frame1", {120, 240, 1215, 8175})
                      .Caption("Navigate")
                      .BackColor(Rgb(224, 224, 224));
    auto& download = f.Add<CommandButton>("Command2", {120, 480, 855, 375})
                         .Caption("Download")
                         .Tag("InFrame")
                         .Inside(frame);
    auto& faq = f.Add<CommandButton>("faq1", {240, 1200, 855, 375})
                    .Caption("FAQs")
                    .Tag("InFrame")
                    .Inside(frame);
    auto& trees = f.Add<Image>("ImageTrees", {1920, 240, 3240, 2520})
                      .Stretch()
                      .LoadPicture(pageDirectory_ + "/trees.png");

    f.Add<Label>("Label1", {5280, 240, 5655, 495})
        .Caption("Welcome to the Formlet web site!")
        .FontSize(13.5)
        .Bold();
    f.Add<Label>("Label2", {5280, 960, 5775, 615})
        .Caption("Take the tour: pick a kind of control below and press \"Demo Selected Control\".")
        .FontSize(9.75);
    f.Add<Label>("Label8", {5280, 1800, 5895, 615})
        .Caption(
            "Formlet publishes a desktop program as a web site that anyone can reach with a "
            "browser.");
    f.Add<Label>("Label4", {1920, 3120, 9015, 495})
        .Caption(
            "Your program hardly changes: add one control to the main form, set a port and a page "
            "directory, and start the server.");
    f.Add<Label>("Label5", {1920, 3840, 8895, 855})
        .Caption(
            "This very site is a desktop program: every page you see is one of its forms, drawn as "
            "HTML on each request.");
    f.Add<Label>("Label6", {1920, 4920, 9015, 735})
        .Caption(
            "A button on a form is all it takes to run a method of the program from the web: the "
            "click arrives as the ordinary handler of the button.");
    f.Add<Label>("Label3", {1920, 5760, 8895, 495})
        .Caption(
            "Code you already have keeps working for web visitors: the same handlers, the same "
            "forms, the same data.");

    struct Choice {
        int index;
        const char* caption;
        Rect place;
    };
    // The index of each choice is its member of the Option1 array. The demo button maps the index
    // to a form, and index 19 shows a message instead.
    static constexpr Choice kChoices[] = {
        {7, "Option Buttons", {1920, 6360, 1575, 255}},
        {8, "Text Boxes", {1920, 6720, 1575, 255}},
        {9, "Combo Boxes", {1920, 7080, 1575, 255}},
        {10, "Labels", {1920, 7440, 1575, 255}},
        {11, "Progress Bar", {1920, 7800, 1455, 255}},
        {12, "Frames", {1920, 8160, 1575, 255}},
        {13, "Web Links", {5400, 6360, 1575, 255}},
        {14, "Command Buttons", {5400, 6720, 1815, 255}},
        {15, "Images", {5400, 7080, 1575, 255}},
        {16, "Form Redirection", {5400, 7440, 1575, 255}},
        {17, "Win32 Controls w/o GUI", {5400, 7800, 2175, 255}},
        {18, "Menus", {5400, 8160, 1575, 255}},
        {19, "MsgBox", {8520, 6360, 1215, 255}},
        {20, "Text Area", {8520, 6720, 1575, 255}},
        {21, "HFlexGrid", {8520, 7080, 1575, 255}},
        {0, "Includes Page", {8520, 7440, 1575, 255}},
    };
    for (const Choice& choice : kChoices) {
        f.AddMember<OptionButton>("Option1", choice.index, choice.place).Caption(choice.caption);
    }
    auto& demo =
        f.Add<CommandButton>("Command1", {8520, 7800, 1935, 495}).Caption("Demo Selected Control");

    // One handler serves the whole Option1 array; wiring it through any member registers it.
    f.Find<OptionButton>("Option1", 0).OnClick([this](int index) { selectedDemo_ = index; });
    demo.OnClick([this] {
        // Several choices lead to the same form: 8, 9 and 12 lead to TextBxExample, and 13, 14 and
        // 16 lead to WebLinks1. An index that is not in the table does nothing.
        static const std::unordered_map<int, std::string> kTargets = {
            {0, "IncludePageForm"}, {7, "OptionBoxDemoFrm1"}, {8, "TextBxExample"},
            {9, "TextBxExample"},   {12, "TextBxExample"},    {10, "LabelExampleForm"},
            {11, "PbForm1"},        {13, "WebLinks1"},        {14, "WebLinks1"},
            {16, "WebLinks1"},      {15, "ImageDemo"},        {17, "Win32TestForm"},
            {18, "MenusExample1"},  {20, "TextAreaFrm1"},     {21, "HFgridFrm1"},
        };
        // Choice 19 has no form. It shows a message, and replying to that message goes home
        // through the common handler.
        if (selectedDemo_ == 19) {
            Message("MSGBOX: You select MsgBox Demo Option Button #19.");
            return;
        }
        const auto target = kTargets.find(selectedDemo_);
        if (target != kTargets.end()) web_->Redirect(FormNamed(target->second));
    });
    download.OnClick([this] { web_->Redirect(FormNamed("Download1")); });
    faq.OnClick([this] { web_->Redirect(FormNamed("IncludePageForm")); });
    trees.OnClick([this] { Message("You clicked on ImageTrees."); });
    // A public method no control of the form raises: it asks for no redirect (an empty one).
    f.Method("Image1_Click", [this] { web_->Redirect(Value()); });
    f.OnActivate([] {});
    f.OnASPRequest([](const std::string&) {});
    // Unloading the main form triggers the OnUnloaded handler set in main, which stops the main
    // loop and ends the program.
    f.OnQueryUnload([this] { main_->Unload(); });
    AddCommonHandlers(f);
}

bool Site::Load() {
    Formlet& web = *web_;
    // Every option is passed to the control before StartServer, which runs last.
    web.HTTPPort(options_.port);
    web.GUIUser(options_.guiUser);
    web.SessionID(options_.sessionId);
    web.aspName(options_.frontPage);
    web.HTMLPageDirectory(pageDirectory_);
    // The solution name is derived from the session ID, so "12345" gives "FMC112345".
    web.SolutionName("FMC1" + options_.sessionId);
    web.ClientType(0);
    // ClientType was just set to 0. Whenever it reads back 0, the front page name from the command
    // line is replaced by the solution name.
    if (web.ClientType() == 0) web.aspName(web.SolutionName());
    web.htmlHeader("formcastHeader.htm");
    web.htmlFooter("formcastFooter.htm");
    // Uses the idle time-out that main may already have shortened from the environment.
    web.httpTimeoutSeconds(idleSeconds);
    web.httpPortHang(35);
    // The main form is made current before the server starts, so the first request is served from
    // it.
    web.SetCurrentForm(*main_);
    // The desktop window is shown only for a GUI user.
    main_->SetVisible(web.GUIUser());
    web.StartServer();
    // Marks the "Option Buttons" choice, index 7, as selected on the main form.
    main_->Find<OptionButton>("Option1", 7).Set("Value", Value(true));
    // A server that is not listening makes Load return false, and main then reports that the port
    // is unavailable.
    if (!web.Listening()) return false;
    // Opened once the server listens, so that the browser's first request finds it. The
    // browser is a convenience: whether it starts is not checked.
    if (web.ClientType() == 0 && openBrowser) web.OpenInBrowser(MainPageAddress());
    return true;
}

}  // namespace formcast
