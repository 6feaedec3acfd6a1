// A host for the desktop tour's probes, shown on the desktop (GUIUser): its form "Probe" has a
// button that destroys the second form "Doomed" and then waits in pause (so the desktop's
// events for the gone window are handled in that same handler), a button that asks ReadVal for
// a key no config.txt holds (its box closes itself after two seconds), and a text box to type
// in. "Change" moves the red box, hides the blue one and limits the second text box to three
// characters; "Grow" makes the third text box a text area and adds a label to the form, which
// builds its window anew. A web browser view shows a green picture of the page directory,
// which is a link to "next.html". Run as `probe_host PORT IDLE_SECONDS`; it prints its page
// address and ends once idle.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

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

    auto& red =
        probe.Add<Label>("Box1", {300, 2700, 1500, 480}).Caption("red").BackColor(Rgb(255, 0, 0));
    auto& blue =
        probe.Add<Label>("Box2", {2400, 2700, 1500, 480}).Caption("blue").BackColor(Rgb(0, 0, 255));
    auto& limited = probe.Add<TextBox>("Limit1", {300, 3300, 3000, 300});
    auto& lines = probe.Add<TextBox>("Lines1", {300, 3900, 3000, 960});
    probe.Add<CommandButton>("Change1", {3600, 300, 2400, 450}).Caption("Change").OnClick([&] {
        red.SetRect({4800, 2700, 1500, 480});
        blue.SetVisible(false);
        limited.SetMaxLength(3);
    });
    probe.Add<CommandButton>("Grow1", {3600, 900, 2400, 450}).Caption("Grow").OnClick([&] {
        lines.MultiLine(true);
        probe.Add<Label>("Added1", {3600, 1800, 2400, 240}).Caption("added");
    });
    auto& view = probe.Add<WebBrowser>("View1", {300, 5100, 3300, 2400});

    server.HTTPPort(port);
    server.UseTemporaryPageDirectory();
    server.SolutionName("FMC1probe");
    server.aspName("FMC1probe");
    server.SessionID("probe");
    server.GUIUser(true);
    server.ReadValBoxSeconds(2);
    server.httpTimeoutSeconds(static_cast<std::int16_t>(idleSeconds));
    probe.OnQueryUnload([] { StopMainLoop(); });
    // A green picture in the page directory, which the view's document names relative to it.
    std::vector<std::uint8_t> green(40 * 30 * 3, 0);
    for (std::size_t i = 1; i < green.size(); i += 3) green[i] = 200;
    Picture::FromPixels(40, 30, std::move(green))
        .SaveAsBitmap(server.HTMLPageDirectory() + "/probe.bmp");
    view.SetInnerHtml("<a href=\"next.html\"><img src=\"probe.bmp\" width=40 height=30></a>");
    server.SetCurrentForm(probe);
    server.StartServer();
    probe.Show();
    doomed->Show();

    std::cout << "http://localhost:" << port << "/FMC1probe" << std::endl;
    RunMainLoop();
}
