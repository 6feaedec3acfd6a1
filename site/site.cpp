#include "site/site.h"

#include "engine/platform/controls.h"
#include "engine/platform/desktop.h"
#include "engine/platform/image.h"
#include "engine/platform/number_text.h"
#include "engine/platform/option_button.h"
#include "engine/platform/text.h"
#include "site/layout.h"

namespace formcast {

using namespace formlet;

std::optional<StartOptions> ParseCommandLine(const std::string& commandLine) {
    const std::string line = commandLine.empty() ? "8000:0:12345:default.asp" : commandLine;
    const auto fields = Split(line, ":");
    if (fields.size() < 4) return std::nullopt;
    StartOptions options;
    options.port = static_cast<std::int32_t>(RoundHalfEven(LeadingNumber(fields[0])));
    options.guiUser = LeadingNumber(fields[1]) != 0;
    options.sessionId = fields[2];
    options.frontPage = fields[3];
    return options;
}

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

Form& Site::FormNamed(const std::string& name) {
    auto& form = forms_[name];
    if (!form) form = builders_.at(name)(*this);
    return *form;
}

void Site::GoHome() { web_->Redirect(Value(*main_)); }

void Site::Message(const std::string& text) {
    web_->WebMsgBox(Value(text), Value(static_cast<std::int16_t>(1)));
}

void Site::AddCommonHandlers(Form& form) {
    form.On("MsgboxReply", [this](const Value& answer) {
        const int reply = answer.ToInt();
        if (reply >= 0 && reply <= 2) GoHome();
    });
}

std::string Site::MainPageAddress() const {
    return "http://localhost:" + std::to_string(web_->HTTPPort()) + "/" + web_->SolutionName();
}

void Site::BuildMainForm() {
    main_ = std::make_unique<Form>("WSFrm1", "Main Page");
    Form& f = *main_;
    web_ = &f.Add<Formlet>("Formlet1", Rect{2040, 1080, 4095, 2175});

    auto& frame = f.Add<Frame>("Frame1", Px(10, 60, 100, 560))
                      .Caption("Navigate")
                      .BackColor(Rgb(224, 224, 224));
    f.Add<CommandButton>("Command2", PxInFrame(10, 40, 80, 26))
        .Caption("Download")
        .Tag("InFrame")
        .Inside(frame);
    f.Add<CommandButton>("faq1", PxInFrame(10, 80, 80, 26))
        .Caption("FAQs")
        .Tag("InFrame")
        .Inside(frame);
    f.Add<Image>("ImageTrees", PxImage(130, 60, 240, 180))
        .Stretch()
        .LoadPicture(pageDirectory_ + "/trees.png");

    f.Add<Label>("Label1", Px(390, 62, 600, 28))
        .Caption("Welcome to the Formlet web site!")
        .FontSize(13.5)
        .Bold();
    f.Add<Label>("Label2", Px(390, 100, 600, 40))
        .Caption("Take the tour: pick a kind of control below and press \"Demo Selected Control\".")
        .FontSize(9.75);
    f.Add<Label>("Label8", Px(390, 150, 600, 40))
        .Caption(
            "Formlet publishes a desktop program as a web site that anyone can reach with a "
            "browser.");
    f.Add<Label>("Label4", Px(130, 260, 850, 36))
        .Caption(
            "Your program hardly changes: add one control to the main form, set a port and a page "
            "directory, and start the server.");
    f.Add<Label>("Label5", Px(130, 300, 850, 36))
        .Caption(
            "This very site is a desktop program: every page you see is one of its forms, drawn as "
            "HTML "
            "on each request.");
    f.Add<Label>("Label6", Px(130, 340, 850, 36))
        .Caption(
            "A button on a form is all it takes to run a method of the program from the web: the "
            "click "
            "arrives as the ordinary handler of the button.");
    f.Add<Label>("Label3", Px(130, 380, 850, 36))
        .Caption(
            "Code you already have keeps working for web visitors: the same handlers, the same "
            "forms, "
            "the same data.");

    struct Choice {
        int index;
        const char* caption;
        double left;
        double top;
    };
    static constexpr Choice kChoices[] = {
        {7, "Option Buttons", 130, 430},
        {8, "Text Boxes", 130, 455},
        {9, "Combo Boxes", 130, 480},
        {10, "Labels", 130, 505},
        {11, "Progress Bar", 130, 530},
        {12, "Frames", 130, 555},
        {13, "Web Links", 340, 430},
        {14, "Command Buttons", 340, 455},
        {15, "Images", 340, 480},
        {16, "Form Redirection", 340, 505},
        {17, "Win32 Controls w/o GUI", 340, 530},
        {18, "Menus", 340, 555},
        {19, "MsgBox", 550, 430},
        {20, "Text Area", 550, 455},
        {21, "HFlexGrid", 550, 480},
        {0, "Includes Page", 550, 505},
    };
    for (const Choice& choice : kChoices) {
        f.AddMember<OptionButton>("Option1", choice.index, Px(choice.left, choice.top, 190, 20))
            .Caption(choice.caption);
    }
    f.Add<CommandButton>("Command1", Px(550, 540, 200, 30)).Caption("Demo Selected Control");
    // A note the visitor may leave: the engine keeps a text box's posted text from one page to
    // the next, so the button has no work of its own to do.
    f.Add<Label>("NoteLabel1", Px(130, 592, 50, 22)).Caption("Note:");
    f.Add<TextBox>("Note1", Px(180, 590, 320, 24)).MaxLength(200);
    f.Add<CommandButton>("KeepNote1", Px(510, 588, 120, 28)).Caption("Keep note");

    f.On("Option1_Click", [this](const Value& index) { selectedDemo_ = index.ToInt(); });
    f.On("Command1_Click", [this] {
        static const std::unordered_map<int, std::string> kTargets = {
            {0, "IncludePageForm"}, {7, "OptionBoxDemoFrm1"}, {8, "TextBxExample"},
            {9, "TextBxExample"},   {12, "TextBxExample"},    {10, "LabelExampleForm"},
            {11, "PbForm1"},        {13, "WebLinks1"},        {14, "WebLinks1"},
            {16, "WebLinks1"},      {15, "ImageDemo"},        {17, "Win32TestForm"},
            {18, "MenusExample1"},  {20, "TextAreaFrm1"},     {21, "HFgridFrm1"},
        };
        if (selectedDemo_ == 19) {
            Message("MSGBOX: You select MsgBox Demo Option Button #19.");
            return;
        }
        const auto target = kTargets.find(selectedDemo_);
        if (target != kTargets.end()) web_->Redirect(Value(FormNamed(target->second)));
    });
    f.On("Command2_Click", [this] { web_->Redirect(Value(FormNamed("Download1"))); });
    f.On("faq1_Click", [this] { web_->Redirect(Value(FormNamed("IncludePageForm"))); });
    f.On("ImageTrees_Click", [this] { Message("You clicked on ImageTrees."); });
    f.On("KeepNote1_Click", [] {});
    f.On("Image1_Click", [this] { web_->Redirect(Value()); });
    f.On("Form_Activate", [] {});
    f.On("ASPRequest", [](const Value&) {});
    f.On("Queryunload", [this] { main_->Unload(); });
    AddCommonHandlers(f);
}

void Site::Load() {
    Formlet& web = *web_;
    web.HTTPPort(options_.port);
    web.GUIUser(options_.guiUser);
    web.SessionID(options_.sessionId);
    web.aspName(options_.frontPage);
    web.HTMLPageDirectory(pageDirectory_);
    web.SolutionName("FMC1" + options_.sessionId);
    web.ClientType(0);
    if (web.ClientType() == 0) {
        web.aspName(web.SolutionName());
        // The browser is a convenience: whether it starts is not checked.
        if (openBrowser) OpenInBrowser(MainPageAddress());
    }
    web.htmlHeader("formcastHeader.htm");
    web.htmlFooter("formcastFooter.htm");
    web.httpTimeoutSeconds(idleSeconds);
    web.httpPortHang(35);
    web.SetCurrentForm(Value(*main_));
    main_->SetVisible(web.GUIUser());
    web.StartServer();
    main_->Find<OptionButton>("Option1", 7).Set("Value", Value(true));
}

}  // namespace formcast
