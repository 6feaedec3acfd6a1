// Hands arbitrary bytes to the router as one request, the way the connection layer does,
// on a form holding every control kind, with a page directory that has a secret file
// beside it and symbolic links pointing at it. What must hold for every input:
//  - the only failure that rises is an Error (the connection layer answers it with 500);
//  - every answer is one HTTP/1.1 response whose Content-Length matches its body;
//  - no byte of the secret file is ever sent, unless the request itself carried the text;
//  - markup a request carries never reaches the answer unescaped: the only script in it is
//    the page's own;
//  - the current form is always one of the three forms of the program.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/percent_escapes.h"
#include "engine/base/text.h"
#include "engine/http/mime_table.h"
#include "engine/http/router.h"
#include "engine/interaction/form_switching.h"
#include "engine/interaction/msgbox_form.h"
#include "engine/interaction/posted_fields.h"
#include "engine/os/clock.h"
#include "engine/os/files.h"
#include "engine/render/page_assembly.h"
#include "engine/state/engine_state.h"
#include "formlet/combo_box.h"
#include "formlet/controls.h"
#include "formlet/error.h"
#include "formlet/flex_grid.h"
#include "formlet/form.h"
#include "formlet/image.h"
#include "formlet/option_button.h"
#include "formlet/picture.h"
#include "formlet/progress_bar.h"
#include "formlet/web_browser.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/collecting_sink.h"

namespace {

using namespace formlet;
using fuzz::Check;

constexpr std::string_view kSecret = "SECRET-4f1c9d-NEVER-SENT";

// A temporary directory holding the page directory "pages" and, beside it, "secret.txt";
// made once for the whole run and removed at its end.
struct Site {
    Site() {
        WriteWholeFile(root.File("secret.txt"), std::string(kSecret) + "\n");
        ::mkdir(pages.c_str(), 0700);
        WriteWholeFile(pages + "/404b.html", "<p>not found</p>");
        WriteWholeFile(pages + "/hello.txt", "hello");
        WriteWholeFile(pages + "/style.css", "body{}");
        WriteWholeFile(pages + "/header.htm", "<b>header</b>");
        WriteWholeFile(pages + "/footer.htm", "<i>footer</i>");
        ::mkdir((pages + "/sub").c_str(), 0700);
        WriteWholeFile(pages + "/sub/inner.txt", "inner");
        Check(::symlink("../secret.txt", (pages + "/link.txt").c_str()) == 0, "symlink");
        Check(::symlink("..", (pages + "/up").c_str()) == 0, "symlink");
        Check(::symlink(root.path().c_str(), (pages + "/root").c_str()) == 0, "symlink");
    }
    TemporaryDirectory root;
    std::string pages = root.File("pages");
};

Site& TheSite() {
    static Site site;
    return site;
}

// The program: a main form with every control kind, a second form and the message box.
struct Program {
    explicit Program(EngineState& state) : state(state), box(state) {
        auto& frame = main.Add<Frame>("Frame1", {100, 100, 6000, 3000}).Caption("Group");
        main.Add<Label>("Label1", {200, 400, 2000, 300})
            .Caption("It's <here> & there")
            .Inside(frame);
        main.Add<TextBox>("Text1", {200, 800, 2000, 300}).Text("one line").TabIndex(1);
        main.Add<TextBox>("Text2", {200, 1200, 2000, 900}).MultiLine().Text("many\r\nlines");
        main.Add<CommandButton>("Command1", {200, 2200, 1200, 400}).Caption("Next");
        main.Add<CommandButton>("Command2", {1600, 2200, 1200, 400}).Caption("Broken");
        const char* colours[] = {"Red", "Green", "Blue"};
        for (int i = 0; i < 3; ++i) {
            main.AddMember<OptionButton>("Option1", i, {200, 3300.0 + 300 * i, 2000, 300})
                .Caption(colours[i]);
        }
        auto& combo = main.Add<ComboBox>("Combo1", {200, 4400, 2000, 300});
        for (const char* item : {"Apples", "Pears", "Plums"}) combo.AddItem(item);
        main.Add<Image>("Image1", {3000, 400, 600, 600})
            .SetPicture(Picture::FromPixels(2, 2, std::vector<std::uint8_t>(12, 200)));
        main.Add<Menu>("mnuFile").Caption("File");
        main.Add<Menu>("mnuWeb").Caption("Web");
        auto& bar = main.Add<ProgressBar>("ProgressBar1", {200, 5000, 3000, 300});
        bar.SetValue(40);
        auto& grid = main.Add<FlexGrid>("MSHFlexGrid1", {200, 5600, 4000, 1500});
        grid.SetRows(3);
        grid.SetCols(2);
        grid.SetTextMatrix(1, 1, "cell & <cell>");
        main.Add<WebBrowser>("WebBrowser1", {200, 7200, 4000, 1500}).InnerHtml("<p>inner</p>");

        main.On("Command1_Click", [this] { Redirect(this->state, Value(second)); });
        main.On("Command2_Click", [] { throw std::runtime_error("the host's handler failed"); });
        main.On("Option1_Click", [](const Value& index) {
            if (index.ToInt() == 2) throw std::runtime_error("the host's option handler failed");
        });
        main.On("Combo1_dropdown", [] {});
        main.On("Image1_Click", [] {});
        main.On("mnuFile_Click", [this] {
            WebMsgBox(this->state, box, Value("Sure?"), Value(static_cast<std::int16_t>(1)));
        });
        main.On("mnuWeb_Click",
                [this] { Redirect(this->state, Value("http://example.invalid/")); });
        main.On("MsgBoxReply", [this](const Value&) { Redirect(this->state, Value(main)); });
        main.On("ASPRequest", [](const Value&) {});

        second.Add<Label>("Label1", {100, 100, 2000, 300}).Caption("second");
        second.Add<CommandButton>("Command1", {100, 600, 1200, 400}).Caption("Back");
        second.On("Command1_Click", [this] { Redirect(this->state, Value(main)); });
        second.On("ASPRequest", [](const Value&) { throw HostError("unknown member"); });
    }

    bool Owns(const Form* form) const { return form == &main || form == &second || form == &box; }

    EngineState& state;
    Form main{"Main"};
    Form second{"Second"};
    MsgBoxForm box;
};

// Splits one response into header block and body and checks its framing.
void CheckResponse(std::string_view response) {
    Check(response.starts_with("HTTP/1.1 "), "an answer that is not an HTTP/1.1 response");
    const auto headerEnd = response.find("\r\n\r\n");
    Check(headerEnd != std::string_view::npos, "an answer without the blank line");
    const std::string_view header = response.substr(0, headerEnd + 2);
    const std::string_view body = response.substr(headerEnd + 4);
    const std::string announced = "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    Check(header.find(announced) != std::string_view::npos, "Content-Length is not the body's");
}

// How many script elements open in `text`, in any case of the tag name.
std::size_t ScriptsIn(std::string_view text) {
    const std::string upper = UpperCase(text);
    std::size_t count = 0;
    for (auto at = upper.find("<SCRIPT"); at != std::string::npos;
         at = upper.find("<SCRIPT", at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    Site& site = TheSite();
    const std::string input(reinterpret_cast<const char*>(bytes), size);

    ManualClock clock;
    EngineState state(clock);
    state.settings.HTMLPageDirectory = site.pages;
    state.settings.SolutionName = "FMC1fuzz";
    state.settings.aspName = "FMC1fuzz";
    state.settings.SessionID = "S1D";
    state.settings.htmlHeader = "header.htm";
    state.settings.htmlFooter = "footer.htm";
    BuildMimeTable(state);
    Program program(state);
    state.navigation.CurrentForm = &program.main;
    state.navigation.StartForm = &program.main;
    auto workspace = std::make_unique<PageWorkspace>();

    testing::CollectingSink sink;

    std::string buffer = input;
    try {
        HandleRequest(state, *workspace, sink, buffer);
    } catch (const Error&) {
        // The connection layer answers 500 when nothing has been sent yet.
    }
    Check(buffer.empty(), "the request buffer was not emptied");
    const std::string sent = sink.All();
    if (!sent.empty()) CheckResponse(sent);
    if (sent.find(kSecret) != std::string::npos) {
        const std::string carried = DecodePercentEscapes(ReplaceAll(input, "+", " "));
        Check(carried.find(kSecret) != std::string::npos, "the secret file was sent");
    }
    Check(ScriptsIn(sent) <= 1, "posted markup reached the answer unescaped");
    Check(program.Owns(state.navigation.CurrentForm), "the current form is not the program's");
    return 0;
}
