// A host for the desktop tour's probes, shown on the desktop (GUIUser): its form "Probe" has a
// button that destroys the second form "Doomed" and then waits in pause (so the desktop's
// events for the gone window are handled in that same handler), a button that asks ReadVal for
// a key no config.txt holds (its box closes itself after two seconds), and a text box to type
// in. Run as `probe_host PORT IDLE_SECONDS`; it prints its page address and ends once idle.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "formlet/formlet.h"

using namespace formlet;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: probe_host PORT IDLE_SECONDS\n";
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int idleSeconds = std::atoi(argv[2]);

    Form probe("Probe", "Probe");
    auto doomed = std::make_unique<Form>("Doomed", "Doomed");
    doomed->Add<CommandButton>("Command1", {300, 300, 3000, 1500}).Caption("Doomed button");

    auto& server = probe.Add<Formlet>("Formlet1");
    probe.Add<CommandButton>("Destroy1", {300, 300, 2400, 450})
        .Caption("Destroy Doomed")
        .OnClick([&] {
            doomed.reset();
            server.pause(Value(1.5));
        });
    auto& answer = probe.Add<Label>("Answer1", {300, 1500, 4500, 300}).Caption("not asked");
    probe.Add<CommandButton>("Ask1", {300, 900, 2400, 450}).Caption("Ask").OnClick([&] {
        answer.SetCaption(server.ReadVal("no such key").IsEmpty() ? "empty" : "found");
    });
    probe.Add<TextBox>("Text1", {300, 2100, 3000, 300});

    server.HTTPPort(port);
    server.UseTemporaryPageDirectory();
    server.SolutionName("FMC1probe");
    server.aspName("FMC1probe");
    server.SessionID("probe");
    server.GUIUser(true);
    server.ReadValBoxSeconds(2);
    server.httpTimeoutSeconds(static_cast<std::int16_t>(idleSeconds));
    probe.OnQueryUnload([] { StopMainLoop(); });
    server.SetCurrentForm(probe);
    server.StartServer();
    probe.Show();
    doomed->Show();

    std::cout << "http://localhost:" << port << "/FMC1probe" << std::endl;
    RunMainLoop();
}
