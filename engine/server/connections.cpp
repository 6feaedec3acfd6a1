#include "engine/server/connections.h"

#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <utility>

#include "engine/base/failure.h"
#include "engine/base/text.h"
#include "engine/http/request_framing.h"
#include "engine/http/response_writer.h"
#include "engine/http/router.h"
#include "engine/http/static_files.h"
#include "engine/interaction/msgbox_form.h"
#include "engine/os/inherited_listener.h"
#include "engine/server/engine.h"
#include "engine/server/housekeeping.h"
#include "formlet/error.h"

namespace formlet {

namespace {

// Sends on one connection as long as it is the connection the request came in on:
// a handler that waits (pause) may outlive its connection, whose member may by then
// carry somebody else's connection.
class ConnectionSink : public ResponseSink {
  public:
    ConnectionSink(Engine& engine, int member)
        : engine_(engine), member_(member), generation_(engine.connections[member].generation) {}

    void SendData(std::string_view bytes) override {
        EnsureOurs();
        engine_.sockets().SendData(member_, bytes);
        Queued(bytes.size());
    }
    // The file's bytes are queued by reference, not copied: a peer that reads slowly holds
    // no copy of its own.
    void SendFile(std::shared_ptr<const std::string> bytes) override {
        EnsureOurs();
        const std::size_t size = bytes->size();
        engine_.sockets().SendShared(member_, std::move(bytes));
        Queued(size);
    }
    bool StillOurs() const {
        const auto& connection = engine_.connections[member_];
        return connection.open && connection.generation == generation_;
    }
    std::size_t sent() const { return sent_; }

  private:
    void EnsureOurs() const {
        if (!StillOurs()) throw Error("the connection was closed before its answer was sent");
    }
    void Queued(std::size_t size) {
        engine_.connections[member_].answered = true;
        sent_ += size;
    }

    Engine& engine_;
    int member_;
    std::uint64_t generation_;
    std::size_t sent_ = 0;
};

bool PeerHasGoneAway(Engine& engine, int member) {
    const SocketState state = engine.sockets().State(member);
    return state == SocketState::kPeerClosed || state == SocketState::kError;
}

int LowestFreeMember(const Engine& engine) {
    for (int member = 1; member <= kMaxConnections; ++member) {
        if (!engine.connections[member].open) return member;
    }
    return 0;
}

// The member whose connection has been open longest without completing a request; 0 when
// every connection is being answered.
int LongestWaitingMember(const Engine& engine) {
    int oldest = 0;
    for (int member = 1; member <= kMaxConnections; ++member) {
        const auto& connection = engine.connections[member];
        if (!connection.open || connection.answered) continue;
        if (oldest == 0 || connection.acceptedAs < engine.connections[oldest].acceptedAs) {
            oldest = member;
        }
    }
    return oldest;
}

void SendStatus(ConnectionSink& sink, int code, std::string_view reason) {
    // The peer may be gone already; the close after sending happens either way.
    IgnoringFailure([&] { sink.SendData(StatusResponse(code, reason, std::string(reason))); });
}

// Marks a member's request as being handled while it is routed: housekeeping then leaves the
// connection open, however long a handler (waiting in `pause`) takes, so that its answer is
// not lost. The mark is taken off only if the member still carries the same connection.
class HandlingScope {
  public:
    HandlingScope(Engine& engine, int member)
        : engine_(engine), member_(member), generation_(engine.connections[member].generation) {
        engine_.connections[member_].handling = true;
    }
    ~HandlingScope() {
        auto& connection = engine_.connections[member_];
        if (connection.generation == generation_) connection.handling = false;
    }
    HandlingScope(const HandlingScope&) = delete;
    HandlingScope& operator=(const HandlingScope&) = delete;

  private:
    Engine& engine_;
    int member_;
    std::uint64_t generation_;
};

void RouteRequest(Engine& engine, int member, std::string request) {
    ConnectionSink sink(engine, member);
    try {
        HandleRequest(engine.state(), engine.pageWorkspace(), sink, request);
    } catch (...) {
        // The failure ends this request: the browser gets a fixed 500 answer when
        // nothing has gone out yet, otherwise the connection closes after what was sent.
        if (sink.sent() == 0 && sink.StillOurs()) SendStatus(sink, 500, "Internal Server Error");
        return;
    }
    if (sink.sent() == 0 && sink.StillOurs()) {
        // A request the router could not answer (no usable path) is a bad request
        // rather than a connection left hanging.
        SendStatus(sink, 400, "Bad Request");
    }
}

// Takes the listening socket handed to the process, once per engine; true while the engine
// holds one. A handed descriptor that is no listening socket is reported and left alone, and
// the engine binds HTTPPort as it would without one.
bool TakeInheritedListenerOnce(Engine& engine) {
    if (!engine.inheritedListenerSought) {
        engine.inheritedListenerSought = true;
        try {
            if (auto socket = TakeInheritedListener(engine.inheritedDescriptor)) {
                engine.inheritedListener = std::move(*socket);
            }
        } catch (const Error& failure) {
            std::cerr << "Formlet: " << failure.what() << "; serving on HTTPPort instead\n";
        }
    }
    return engine.inheritedListener.valid();
}

// A port that cannot be bound leaves the program running with no way in: the host hears of it
// in one line, whether or not failures are traced, and Listening() then answers false.
void ListenOrSayWhyNot(SocketArray& sockets, int port) {
    std::string reason;
    try {
        sockets.Listen(0);
        return;
    } catch (const SystemError& failure) {
        reason = std::strerror(failure.errorNumber());
    } catch (const std::exception& failure) {
        reason = failure.what();
    }
    std::cerr << "Formlet: cannot listen on port " << port << ": " << reason
              << "; no visitor can reach this program (Listening() is false)\n";
}

}  // namespace

void AdjustConnectionCount(Engine& engine, int delta) {
    engine.ConnectionCount += delta;
    if (engine.ConnectionCount < 0) engine.ConnectionCount = 0;
}

void StartServer(
    Engine& engine,
    const std::function<void(const std::string& port, const std::string& dir)>& showStatus) {
    EngineState& state = engine.state();
    Settings& settings = state.settings;
    Navigation& navigation = state.navigation;
    SocketArray& sockets = engine.sockets();
    if (!settings.HTMLPageDirectory.empty()) {
        IgnoringFailure([&] { PurgeOldPageFiles(engine, settings.HTMLPageDirectory, 300); });
    }
    state.LastRequestTime = engine.Now();
    // The test kit's visitor comes in memory: no socket is taken, bound or listened on.
    const bool inMemory = engine.inMemoryOnly;
    const bool inherited = !inMemory && TakeInheritedListenerOnce(engine);
    IgnoringFailure([&] {
        // A handed socket needs no port, nor does the kit: 0 is then simply unused.
        if (settings.HTTPPort != 0 || inherited || inMemory) return;
        settings.HTTPPort = 8000;
        navigation.CurrentForm = &engine.MessageBoxForm();
    });
    navigation.StartForm = navigation.CurrentForm;
    IgnoringHostFailure([&] {
        if (navigation.CurrentForm != nullptr) navigation.CurrentForm->SetVisible(settings.GUIUser);
    });
    IgnoringFailure([&] { sockets.Close(0); });
    engine.servingInMemory = inMemory;
    if (!inherited && !inMemory) {
        IgnoringFailure([&] { sockets.SetLocalPort(0, settings.HTTPPort); });
    }
    IgnoringFailure([&] {
        if (!showStatus) return;
        const std::string port = inMemory    ? "Port: none (test kit)"
                                 : inherited ? "Port: " + ListeningAddress(engine.inheritedListener)
                                             : "Port: " + std::to_string(settings.HTTPPort);
        showStatus(port, "Dir: " + settings.HTMLPageDirectory);
    });
    if (inMemory) {
        // Nothing listens: the kit hands its connections over (AcceptInMemoryConnection).
    } else if (inherited) {
        IgnoringFailure([&] { sockets.Adopt(0, DuplicateDescriptor(engine.inheritedListener)); });
    } else {
        ListenOrSayWhyNot(sockets, settings.HTTPPort);
    }
    IgnoringFailure([&] { BuildMimeTable(state); });
}

namespace {

// Takes a connection on `member` with `take`, which hands the member its socket, and starts the
// connection's bookkeeping; false when `take` failed.
template <typename Take>
bool TakeConnection(Engine& engine, int member, Take take) {
    SocketArray& sockets = engine.sockets();
    if (!sockets.Exists(member)) IgnoringFailure([&] { sockets.Create(member); });
    IgnoringFailure([&] { sockets.Close(member); });
    IgnoringFailure([&] { sockets.SetLocalPort(member, 0); });
    try {
        take(sockets);
    } catch (const Error&) {
        return false;
    }
    engine.ConnectionOpenedAt[member] = engine.Now();
    auto& connection = engine.connections[member];
    connection.open = true;
    connection.answered = false;
    connection.handling = false;
    ReleaseText(connection.received);
    ++connection.generation;
    connection.framing.Reset();
    connection.acceptedAs = ++engine.AcceptCount;
    return true;
}

// The member a new connection takes: the lowest free one, or that of the connection waiting
// longest, which is closed; 0 when every member is being answered.
int MemberForNewConnection(Engine& engine) {
    int member = LowestFreeMember(engine);
    if (member == 0) {
        // Every member is taken: the connection that has waited longest without completing
        // its request gives way, so that connections which send nothing cannot keep a
        // browser out. With every member answering, the new connection is refused.
        member = LongestWaitingMember(engine);
        if (member == 0) return 0;
        TerminateConnection(engine, Value(static_cast<std::int32_t>(member)));
    }
    return member;
}

}  // namespace

bool AcceptConnection(Engine& engine, int member, std::int32_t requestId) {
    // A failed accept: the pending connection is gone, and the socket array closes it.
    return TakeConnection(engine, member,
                          [&](SocketArray& sockets) { sockets.Accept(member, requestId); });
}

bool AcceptInMemoryConnection(Engine& engine, FileDescriptor socket) {
    const int member = MemberForNewConnection(engine);
    if (member == 0) return false;
    const bool taken = TakeConnection(engine, member, [&](SocketArray& sockets) {
        sockets.AttachConnected(member, std::move(socket));
    });
    if (taken) AdjustConnectionCount(engine, +1);
    return taken;
}

void OnConnectionRequest(Engine& engine, int index, std::int32_t requestId) {
    if (index != 0) return;
    // A connection that no member takes is closed by the socket array, as nobody accepted it.
    const int member = MemberForNewConnection(engine);
    if (member == 0) return;
    if (AcceptConnection(engine, member, requestId)) AdjustConnectionCount(engine, +1);
}

void OnDataArrival(Engine& engine, int index) {
    if (index < 1 || index > kMaxConnections) return;
    auto& connection = engine.connections[index];
    std::string chunk;
    try {
        chunk = engine.sockets().GetData(index);
    } catch (const Error&) {
        return;  // the member vanished under us; housekeeping tidies up
    }
    if (!connection.open || connection.answered) return;  // one request per connection
    connection.received += chunk;

    // Only the bytes that arrived now are looked through, so a request dribbled in small
    // blocks costs no more than one sent at once.
    const FramingResult framing = connection.framing.Check(connection.received);
    switch (framing.status) {
        case Framing::kIncomplete:
            // A peer that has gone away before finishing its request will never be
            // answered: free its member now rather than after the port hang time.
            if (PeerHasGoneAway(engine, index))
                TerminateConnection(engine, Value(static_cast<std::int32_t>(index)));
            return;
        case Framing::kTooLarge: {
            ReleaseText(connection.received);
            ConnectionSink sink(engine, index);
            SendStatus(sink, 413, "Payload Too Large");
            return;
        }
        case Framing::kBadRequest: {
            ReleaseText(connection.received);
            ConnectionSink sink(engine, index);
            SendStatus(sink, 400, "Bad Request");
            return;
        }
        case Framing::kComplete: {
            // Bytes after the request are dropped: one request per connection.
            connection.received.resize(framing.requestLength);
            std::string request = std::exchange(connection.received, {});
            connection.answered = true;
            HandlingScope handling(engine, index);
            RouteRequest(engine, index, std::move(request));
            return;
        }
    }
}

void OnSendComplete(Engine& engine, int index) {
    TerminateConnection(engine, Value(static_cast<std::int32_t>(index)));
}

void TerminateConnection(Engine& engine, const Value& ConnId) {
    // A value that holds no number names no member, and nothing is closed.
    double number = -1;
    IgnoringFailure([&] { number = ConnId.ToNumber(); });
    // A number beyond 16 bits fails rather than wrapping round onto another member.
    const int member = Value(number).ToInt16();
    if (member < 0) return;
    IgnoringFailure([&] { engine.sockets().Close(member); });
    if (member >= 1 && member <= kMaxConnections && engine.connections[member].open) {
        auto& connection = engine.connections[member];
        connection.open = false;
        ReleaseText(connection.received);
        AdjustConnectionCount(engine, -1);
    }
}

void unloadControls(Engine& engine) {
    IgnoringFailure([&] { engine.sockets().Close(0); });
    engine.servingInMemory = false;
    for (int member = 1; member <= kMaxConnections; ++member) {
        IgnoringFailure([&] { engine.sockets().Destroy(member); });
        auto& connection = engine.connections[member];
        if (connection.open) {
            connection.open = false;
            ReleaseText(connection.received);
            AdjustConnectionCount(engine, -1);
        }
    }
}

}  // namespace formlet
