#include "front/front_server.h"

#include <unistd.h>

#include <algorithm>

#include "engine/base/failure.h"
#include "engine/os/files.h"
#include "engine/server/utilities.h"
#include "formlet/error.h"
#include "front/front_answers.h"
#include "front/host_process.h"
#include "front/page_directory.h"
#include "front/session_record.h"
#include "front/unix_socket.h"

namespace front {

using formlet::EventLoop;
using formlet::FileDescriptor;

namespace {

// How long a visitor may take to send its request head.
constexpr auto kRequestTime = std::chrono::seconds(10);
// What a busy visitor is told to wait before trying again.
constexpr int kRetryAfterSeconds = 30;
// How much of the session's first answer is read: enough for the status line.
constexpr std::size_t kProbeAnswer = 64;

std::string SecondsText(std::chrono::steady_clock::duration duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

}  // namespace

FrontServer::FrontServer(EventLoop& loop, FrontOptions options, FileDescriptor listener, Log log)
    : loop_(loop),
      options_(std::move(options)),
      layout_(options_.stateDirectory),
      listener_(std::move(listener)),
      log_(std::move(log)) {
    sessionLimit_ = options_.maxSessions > 0
                        ? options_.maxSessions
                        : SessionLimitFor(AvailableMemory(), options_.sessionMiB);
}

FrontServer::~FrontServer() {
    loop_.Unwatch(listenerWatch_);
    loop_.RemoveTimer(housekeeping_);
    for (auto& [id, visitor] : visitors_) loop_.Unwatch(visitor.watch);
    for (auto& [sid, session] : sessions_) {
        loop_.Unwatch(session.processWatch);
        loop_.Unwatch(session.probeWatch);
    }
}

void FrontServer::Start() {
    layout_.Prepare(options_.socketGroup);
    AdoptRecordedSessions();
    RemoveLeftovers();
    log_("formlet-front: serving " + options_.host + " with at most " +
         std::to_string(sessionLimit_) + " sessions, " + std::to_string(sessions_.size()) +
         " taken over");
    listenerWatch_ =
        loop_.Watch(listener_.get(), EventLoop::kReadable, [this](unsigned) { AcceptVisitors(); });
    housekeeping_ = loop_.AddTimer(200, [this] { Housekeeping(); });
    FillPool();
}

// ---- sessions of an earlier front -------------------------------------------------------

void FrontServer::AdoptRecordedSessions() {
    for (const SessionRecord& record : ReadRecords(layout_.records())) {
        Session session;
        session.sid = record.sid;
        session.pid = record.pid;
        session.startTime = record.startTime;
        session.state = record.assigned ? State::kAssigned : State::kPooled;
        session.started = Clock::now();
        if (ProcessStartTime(record.pid) == record.startTime) {
            session.process = WatchProcess(record.pid);
        }
        if (!session.process.valid()) {
            RemoveSessionFiles(record.sid);
            log_("formlet-front: session " + record.sid + " ended while the front was stopped");
            continue;
        }
        Session& adopted = sessions_.emplace(record.sid, std::move(session)).first->second;
        WatchEnding(adopted);
    }
}

void FrontServer::RemoveLeftovers() {
    for (const formlet::DirectoryEntry& entry : formlet::ListDirectory(layout_.pages())) {
        if (!sessions_.contains(entry.name)) RemoveTree(layout_.pages() + "/" + entry.name);
    }
    for (const formlet::DirectoryEntry& entry : formlet::ListDirectory(layout_.sockets())) {
        const std::string sid = entry.name.substr(0, entry.name.find('.'));
        if (!sessions_.contains(sid)) formlet::DeleteFile(layout_.sockets() + "/" + entry.name);
    }
}

// ---- visitors ---------------------------------------------------------------------------

void FrontServer::AcceptVisitors() {
    for (;;) {
        FileDescriptor socket = AcceptConnection(listener_);
        if (!socket.valid()) return;
        const std::uint64_t id = nextVisitor_++;
        Visitor& visitor = visitors_[id];
        visitor.deadline = Clock::now() + kRequestTime;
        visitor.watch = loop_.Watch(socket.get(), EventLoop::kReadable,
                                    [this, id](unsigned) { ReadVisitor(id); });
        visitor.socket = std::move(socket);
    }
}

void FrontServer::ReadVisitor(std::uint64_t id) {
    Visitor& visitor = visitors_.at(id);
    if (visitor.waiting) {
        // What a visitor that waits for its session sends more is read and dropped (left
        // unread, it would keep the socket ready); one that has gone leaves the session to the
        // pool.
        std::string dropped;
        if (!ReceiveSome(visitor.socket, dropped, kLargestRequestHead)) CloseVisitor(id);
        return;
    }
    const bool open = ReceiveSome(visitor.socket, visitor.received, kLargestRequestHead);
    const Asked asked = ReadRequest(visitor.received);
    const bool head = IsHeadRequest(visitor.received);
    switch (asked) {
        case Asked::kIncomplete:
            if (!open) CloseVisitor(id);
            return;
        case Asked::kBad:
            return Answer(id, BadRequestAnswer());
        case Asked::kEnded:
            return Answer(id, EndedPage(head));
        case Asked::kNewSession:
            return AnswerNewVisitor(id);
        case Asked::kRootWithQuery:
            return Answer(id, RootRedirect());
        case Asked::kRootOtherWay:
            return Answer(id, RootMethodNotAllowed(head));
    }
}

void FrontServer::AnswerNewVisitor(std::uint64_t id) {
    const auto pooled = std::find_if(sessions_.begin(), sessions_.end(), [](const auto& entry) {
        return entry.second.state == State::kPooled;
    });
    if (pooled != sessions_.end()) {
        Assign(pooled->second, id);
        FillPool();
        return;
    }
    const bool head = IsHeadRequest(visitors_.at(id).received);
    if (SessionCount() >= sessionLimit_) return Answer(id, BusyPage(head, kRetryAfterSeconds));
    Visitor& visitor = visitors_.at(id);
    visitor.waiting = true;
    visitor.deadline = Clock::now() + std::chrono::seconds(options_.startSeconds + 1);
    StartSession(id);
}

void FrontServer::Answer(std::uint64_t id, const std::string& answer) {
    // The answers are a few hundred bytes, which an open socket takes at once; a visitor that
    // cannot take them has gone.
    SendSome(visitors_.at(id).socket, answer);
    CloseVisitor(id);
}

void FrontServer::AnswerFailedStart(std::uint64_t id) {
    Answer(id, StartFailedPage(IsHeadRequest(visitors_.at(id).received), kRetryAfterSeconds));
}

void FrontServer::CloseVisitor(std::uint64_t id) {
    const auto found = visitors_.find(id);
    if (found == visitors_.end()) return;
    loop_.Unwatch(found->second.watch);
    visitors_.erase(found);
    for (auto& [sid, session] : sessions_) {
        if (session.visitor == id) session.visitor.reset();
    }
}

// ---- sessions ---------------------------------------------------------------------------

std::string FrontServer::NewSessionId() const {
    for (;;) {
        std::string sid = formlet::GenSessionID();
        if (!sessions_.contains(sid)) return sid;
    }
}

void FrontServer::StartSession(std::optional<std::uint64_t> visitor) {
    const std::string sid = NewSessionId();
    Session session;
    session.sid = sid;
    session.visitor = visitor;
    session.started = Clock::now();
    try {
        const std::string pages = layout_.PageDirectory(sid);
        MakePageDirectory(pages, options_.staticFiles);
        const FileDescriptor listener = ListenOnUnixSocket(layout_.SocketPath(sid), 0660, 64);
        HostStart start{options_.host,
                        {"0:0:" + sid + ":" + options_.frontPage},
                        pages,
                        {"FORMLET_PAGE_DIRECTORY=" + pages}};
        session.pid = StartHost(start, listener);
        session.process = WatchProcess(session.pid);
        if (!session.process.valid()) throw formlet::Error("no process descriptor for the host");
        session.startTime = ProcessStartTime(session.pid).value_or(0);
        Record(session);
    } catch (const std::exception& failure) {
        log_("formlet-front: a session could not be started: " + std::string(failure.what()));
        if (session.pid > 0) EndChild(session.pid);
        RemoveSessionFiles(sid);
        if (visitor) AnswerFailedStart(*visitor);
        return;
    }
    Session& started = sessions_.emplace(sid, std::move(session)).first->second;
    WatchEnding(started);
    Probe(started);
}

void FrontServer::WatchEnding(Session& session) {
    const std::string sid = session.sid;
    session.processWatch = loop_.Watch(session.process.get(), EventLoop::kReadable,
                                       [this, sid](unsigned) { SessionEnded(sid); });
}

void FrontServer::Probe(Session& session) {
    const std::string sid = session.sid;
    // The socket listens already, so the connection is made at once and the request waits in
    // it until the host takes it: its answer says the host is ready, and its page is built.
    formlet::IgnoringFailure([&] { session.probe = ConnectToUnixSocket(layout_.SocketPath(sid)); });
    // Without a connection the session cannot answer: the housekeeping ends it in time.
    if (!session.probe.valid()) return;
    session.probeWatch = loop_.Watch(session.probe.get(), EventLoop::kWritable,
                                     [this, sid](unsigned ready) { ProbeTurn(sid, ready); });
}

void FrontServer::ProbeTurn(const std::string& sid, unsigned ready) {
    Session& session = sessions_.at(sid);
    if ((ready & EventLoop::kWritable) && !session.probeSent) {
        const std::string request =
            "GET /" + PageOfSession(options_, sid) + " HTTP/1.0\r\nHost: formlet-front\r\n\r\n";
        if (SendSome(session.probe, request) != request.size()) return;  // the host is gone
        session.probeSent = true;
        loop_.ChangeInterest(session.probeWatch, EventLoop::kReadable);
        return;
    }
    const bool open = ReceiveSome(session.probe, session.probeReceived, kProbeAnswer);
    if (session.probeReceived.size() >= 12 || !open) {
        loop_.Unwatch(session.probeWatch);
        session.probeWatch = 0;
        session.probe.Reset();
        if (session.probeReceived.starts_with("HTTP/")) SessionAnswered(session);
        // Anything else: the host ended before answering, which its process watch reports.
    }
}

void FrontServer::SessionAnswered(Session& session) {
    if (session.visitor) {
        Assign(session, *session.visitor);
    } else {
        session.state = State::kPooled;
    }
    FillPool();
}

void FrontServer::Assign(Session& session, std::uint64_t visitor) {
    session.state = State::kAssigned;
    session.visitor.reset();
    formlet::IgnoringFailure([&] { Record(session); });  // only a later front needs it
    Answer(visitor, SessionRedirect(LocationOf(session.sid)));
}

void FrontServer::SessionEnded(const std::string& sid) {
    const auto found = sessions_.find(sid);
    if (found == sessions_.end()) return;
    Session& session = found->second;
    loop_.Unwatch(session.processWatch);
    loop_.Unwatch(session.probeWatch);
    const std::string how = CollectEnding(session.pid);
    const std::optional<std::uint64_t> visitor = session.visitor;
    const bool starting = session.state == State::kStarting;
    const auto lifetime = Clock::now() - session.started;
    sessions_.erase(found);
    RemoveSessionFiles(sid);
    log_("formlet-front: session " + sid + (starting ? " ended before it answered (" : " ended (") +
         how + ") after " + SecondsText(lifetime) + " s; removed its socket and pages; " +
         std::to_string(sessions_.size()) + " running");
    if (visitor) AnswerFailedStart(*visitor);
    if (!starting) FillPool();
}

void FrontServer::RemoveSessionFiles(const std::string& sid) {
    formlet::DeleteFile(layout_.SocketPath(sid));
    if (!RemoveTree(layout_.PageDirectory(sid))) {
        log_("formlet-front: could not remove all of " + layout_.PageDirectory(sid));
    }
    DeleteRecord(layout_.records(), sid);
}

void FrontServer::FillPool() {
    const auto waiting = std::count_if(sessions_.begin(), sessions_.end(), [](const auto& entry) {
        return entry.second.state != State::kAssigned && !entry.second.visitor;
    });
    for (auto missing = options_.pool - waiting; missing > 0 && SessionCount() < sessionLimit_;
         --missing) {
        StartSession(std::nullopt);
    }
}

void FrontServer::Housekeeping() {
    const Clock::time_point now = Clock::now();
    std::vector<std::uint64_t> late;
    for (const auto& [id, visitor] : visitors_) {
        if (now > visitor.deadline) late.push_back(id);
    }
    for (std::uint64_t id : late) CloseVisitor(id);
    const auto startTime = std::chrono::seconds(options_.startSeconds);
    for (auto& [sid, session] : sessions_) {
        if (session.state == State::kStarting && now - session.started > startTime) {
            KillProcess(session.process);  // its ending is then reported and reaped as usual
        }
    }
}

void FrontServer::Record(const Session& session) {
    WriteRecord(layout_.records(), SessionRecord{session.sid, session.pid, session.startTime,
                                                 session.state == State::kAssigned});
}

std::string FrontServer::LocationOf(const std::string& sid) const {
    return options_.prefix + "/s/" + sid + "/" + PageOfSession(options_, sid);
}

}  // namespace front
