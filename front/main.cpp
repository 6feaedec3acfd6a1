// formlet-front: gives every new visitor a session of its own, a Formlet host program started
// for that visitor alone, behind a web server that routes /s/<sid>/ to the session's socket.
//
//   formlet-front --host PROGRAM --state DIRECTORY [options]     (formlet-front --help)
//
// The front listens where --listen says, or on the socket handed to it at start (LISTEN_FDS).

#include <iostream>
#include <string>
#include <vector>

#include "engine/os/event_loop.h"
#include "engine/os/failure_trace.h"
#include "engine/os/files.h"
#include "engine/os/inherited_listener.h"
#include "front/front_options.h"
#include "front/front_server.h"
#include "front/state_layout.h"
#include "front/unix_socket.h"

int main(int argc, char** argv) {
    // FORMLET_TRACE=1 shows every failure the front passes over, as it does in a host program.
    formlet::TraceIgnoredFailuresWhenRequested();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << front::Usage();
        return 0;
    }
    std::string error;
    std::optional<front::FrontOptions> options = front::ParseFrontOptions(arguments, error);
    if (!options) {
        std::cerr << "formlet-front: " << error << "\n" << front::Usage();
        return 2;
    }
    try {
        // Sessions run in their own directories: the paths they are given are absolute.
        options->host = formlet::CanonicalPath(options->host).value_or(options->host);
        if (!options->staticFiles.empty()) {
            options->staticFiles =
                formlet::CanonicalPath(options->staticFiles).value_or(options->staticFiles);
        }
        std::optional<formlet::FileDescriptor> listener = options->listen.empty()
                                                              ? formlet::TakeInheritedListener()
                                                              : front::ListenOn(options->listen);
        if (!listener) {
            std::cerr << "formlet-front: no --listen address and no socket handed over\n";
            return 2;
        }
        // The web server connects to the front's own socket as it does to the sessions'.
        if (options->listen.starts_with("unix:") && !options->socketGroup.empty()) {
            front::GiveToGroup(options->listen.substr(5), options->socketGroup);
        }
        formlet::EventLoop loop;
        front::FrontServer server(loop, std::move(*options), std::move(*listener),
                                  [](const std::string& line) { std::cerr << line << std::endl; });
        server.Start();
        loop.Run();
    } catch (const std::exception& failure) {
        std::cerr << "formlet-front: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
