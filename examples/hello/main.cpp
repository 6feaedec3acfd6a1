// The smallest Formlet host: a form with a text box, a button and a label; the button's
// handler greets the name typed into the box. Run it as `hello PORT [IDLE_SECONDS]` and open
// the address it prints. It ends after IDLE_SECONDS (60 unless given) without requests.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>

#include "formlet/formlet.h"

using namespace formlet;

int main(int argc, char** argv) {
    const int port = argc == 2 || argc == 3 ? std::atoi(argv[1]) : 0;
    const int idleSeconds = argc == 3 ? std::atoi(argv[2]) : 60;
    if (port <= 0 || port > 65535 || idleSeconds <= 0 || idleSeconds > 32767) {
        std::cerr << "usage: hello PORT [IDLE_SECONDS]\n";
        return 2;
    }

    // Positions and sizes are in twips (1440 to the inch): {left, top, width, height}.
    Form form("Form1", "Hello");
    auto& name = form.Add<TextBox>("Text1", {240, 240, 2400, 285});
    form.Add<CommandButton>("Command1", {2760, 200, 1200, 375}).Caption("Greet");
    auto& greeting = form.Add<Label>("Label1", {240, 720, 4800, 255}).Caption("Who are you?");
    // The engine calls handlers by name: a click on Command1 calls "Command1_Click".
    form.On("Command1_Click",
            [&] { greeting.SetCaption("Hello, " + EscapeHtml(name.text()) + "!"); });

    // The page file is written to a private directory, removed when the program ends.
    std::string pages = std::filesystem::temp_directory_path() / "hello-XXXXXX";
    if (mkdtemp(pages.data()) == nullptr) return 1;

    auto& server = form.Add<Formlet>("Formlet1");
    server.HTTPPort(port);
    server.HTMLPageDirectory(pages);
    server.SolutionName("FMC1hello");  // the page: http://localhost:PORT/FMC1hello
    server.aspName("FMC1hello");
    server.SessionID(server.GenSessionID());  // posts without it change nothing
    server.httpTimeoutSeconds(static_cast<std::int16_t>(idleSeconds));
    form.On("QueryUnload", [] { StopMainLoop(); });  // called once the server is idle
    server.SetCurrentForm(Value(form));
    server.StartServer();

    std::cout << "http://localhost:" << port << "/FMC1hello" << std::endl;
    RunMainLoop();
    std::filesystem::remove_all(pages);
    return 0;
}
