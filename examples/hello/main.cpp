// The smallest Formlet host: a form with a text box, a button that greets the name typed into
// the box, and a label. Run it as `hello PORT [IDLE_SECONDS]` and open the address it prints;
// it ends after IDLE_SECONDS (60 unless given) without a request.
#include <cstdint>
#include <cstdlib>
#include <iostream>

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
    auto& greet = form.Add<CommandButton>("Command1", {2760, 200, 1200, 375}).Caption("Greet");
    auto& greeting = form.Add<Label>("Label1", {240, 720, 4800, 255}).Caption("Who are you?");
    // A caption is HTML, so the typed name goes into it escaped.
    greet.OnClick([&] { greeting.SetCaption("Hello, " + EscapeHtml(name.text()) + "!"); });

    auto& server = form.Add<Formlet>("Formlet1");
    server.HTTPPort(port);
    server.UseTemporaryPageDirectory();  // private, and removed with the control
    server.SolutionName("FMC1hello");    // the page: http://localhost:PORT/FMC1hello
    server.aspName("FMC1hello");
    server.SessionID(server.GenSessionID());  // posts without it change nothing
    server.httpTimeoutSeconds(static_cast<std::int16_t>(idleSeconds));
    form.OnQueryUnload([] { StopMainLoop(); });  // called once the server is idle
    server.SetCurrentForm(form);
    server.StartServer();

    std::cout << "http://localhost:" << port << "/FMC1hello" << std::endl;
    RunMainLoop();  // serves until StopMainLoop; the page directory goes with `form`
    return 0;
}
