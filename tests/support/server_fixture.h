#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/os/clock.h"
#include "engine/os/event_loop.h"
#include "engine/os/files.h"
#include "engine/server/engine.h"
#include "formlet/form.h"
#include "formlet/formlet_control.h"
#include "tests/support/free_port.h"
#include "tests/support/loopback_client.h"

namespace formlet::testing {

// An engine of its own on a clock of `ClockType`, a page directory in a fresh temporary
// directory and a host form holding the control.
template <typename ClockType>
class BasicServerFixture : public ::testing::Test {
  protected:
    // Serves `pageDirectory`, by default the fixture's temporary directory.
    void StartServer(const std::string& pageDirectory = {}) {
        port = FreePort();
        server.HTTPPort(port);
        server.HTMLPageDirectory(pageDirectory.empty() ? pages.path() : pageDirectory);
        server.SolutionName("FMC1test");
        server.aspName("FMC1test");
        server.SetCurrentForm(Value(mainForm));
        server.StartServer();
    }
    void WritePage(const std::string& name, const std::string& bytes) {
        WriteWholeFile(pages.File(name), bytes);
    }
    std::string Get(const std::string& path) {
        return Exchange(loop, port, "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
    }

    ClockType clock;
    EventLoop loop;
    TemporaryDirectory pages;
    Engine engine{loop, clock};
    Form mainForm{"Main", "Main Page"};
    Formlet& server = mainForm.Add<Formlet>("Formlet1", Rect{}, engine);
    int port = 0;
};

// On a hand-driven clock: time stands still unless a test moves it, so housekeeping never
// interferes by accident.
using ServerFixture = BasicServerFixture<ManualClock>;

}  // namespace formlet::testing
