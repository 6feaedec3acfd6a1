// FormcastSite: the demonstration web site. Its main form carries the Formlet control;
// the program serves the tour until its session has been idle too long, then ends.
//
//   FormcastSite [port:gui:sid:front]      default 8000:0:12345:default.asp
//
// FORMCAST_IDLE_SECONDS shortens the idle time-out (tests), FORMCAST_NO_BROWSER=1 keeps
// the desktop browser closed, FORMCAST_QUERY_URL sets the address the Win32 form fetches.
// FORMLET_PAGE_DIRECTORY names the page directory, which is otherwise the folder "pages" beside
// the program: formlet-front gives every session a private one holding the site's files.

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "formlet/number_text.h"
#include "site.h"

namespace {

// The folder holding the program itself.
std::string ProgramDirectory() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string commandLine = argc > 1 ? argv[1] : "";
    const auto options = formcast::ParseCommandLine(commandLine);
    if (!options) {
        std::cerr << "FormcastSite: the command line needs four fields, port:gui:sid:front "
                     "(for example 8000:0:12345:default.asp), not \""
                  << commandLine << "\"\n";
        return 2;
    }

    const std::string portProblem =
        formcast::PortFieldProblem(commandLine, formlet::Formlet::ListenerHandedOver());
    if (!portProblem.empty()) {
        std::cerr << "FormcastSite: " << portProblem << "\n";
        return 2;
    }

    const char* pages = std::getenv("FORMLET_PAGE_DIRECTORY");
    formcast::Site site(*options, pages != nullptr && *pages != '\0'
                                      ? std::string(pages)
                                      : ProgramDirectory() + "/pages");
    if (const char* idle = std::getenv("FORMCAST_IDLE_SECONDS")) {
        site.idleSeconds = static_cast<std::int16_t>(formlet::LeadingNumber(idle));
    }
    if (const char* noBrowser = std::getenv("FORMCAST_NO_BROWSER"))
        site.openBrowser = std::string(noBrowser) != "1";

    site.Main().OnUnloaded([] { formlet::StopMainLoop(); });
    if (!site.Load()) {
        std::cerr << "FormcastSite: cannot listen on port " << options->port
                  << ": it is in use or may not be opened\n";
        return 2;
    }
    std::cout << site.MainPageAddress() << std::endl;
    formlet::RunMainLoop();
    return 0;
}
