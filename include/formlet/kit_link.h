#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "formlet/export.h"

namespace formlet {

class Engine;
class FileDescriptor;
struct PlacedControl;

// What the test kit (formlet/testing.h, the library formlet-testing built from testing/) needs of
// the process's engine: its clock held, no socket bound or listened on, connections handed over
// in memory, and which control each element of the page built last belongs to. Everything else
// the kit does goes the way a browser's request goes.
//
// The kit is a library of its own, so libformlet exports this class; it is installed with the
// public headers but is of no use to a host program: the types it takes and gives
// (FileDescriptor, PlacedControl) are the engine's own, declared here only, and the kit is built
// with the engine's sources at hand.
class FORMLET_EXPORT KitLink {
  public:
    // Called instead of the loop's wait while the kit holds the clock (SteerableClock::Waiter):
    // given the milliseconds the loop would wait (-1: without limit), it returns how long the
    // loop waits for its descriptors instead.
    using Waiter = std::function<int(int budgetMs)>;

    // Takes the process's engine for the kit: holds its clock, handing the loop's waits to
    // `waiter` (SteerableClock::Hold), and has StartServer bind and listen on nothing from now on.
    // Throws Error when a kit holds it already, or when the server listens on a socket already.
    explicit KitLink(Waiter waiter);
    // Lets the clock run on from where the kit left it, and StartServer listen again; a server
    // started for the kit no longer counts as listening.
    ~KitLink();
    KitLink(const KitLink&) = delete;
    KitLink& operator=(const KitLink&) = delete;

    // Moves the held clock forward.
    void Advance(std::chrono::milliseconds by);
    // Hands `socket` (the engine's end of a socket pair) to the connection layer as a browser's
    // connection (AcceptInMemoryConnection); false when every connection member is answering.
    bool Connect(FileDescriptor socket);
    // The page's address: "/" and SolutionName.
    std::string PageAddress() const;
    // The controls of the page built last, in the order the page holds them.
    std::vector<PlacedControl> PageControls() const;
    // Whether the server was started (StartServer, no StopServer since).
    bool Serving() const;
    // Makes the loop's Run return, as StopMainLoop does.
    void StopLoop();

  private:
    Engine& engine_;
};

}  // namespace formlet
