#include "front/front_server.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/base/failure.h"
#include "engine/os/files.h"
#include "engine/os/session_id.h"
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
// How much of a session's answer is read: enough for the status line.
constexpr std::size_t kProbeAnswer = 64;
// How often the queue of what is due is looked at.
constexpr int kHousekeepingMs = 200;
// How often running out of descriptors is logged at most.
constexpr auto kPauseLogInterval = std::chrono::seconds(10);

// The question whether a session answers: a request whose Content-Length is no number, which a
// Formlet host refuses with 400 before it routes anything. Its answer shows that the host's loop
// serves its socket, and it is no visitor's request: it builds no page and is not activity that
// would keep an idle session from ending.
constexpr std::string_view kQuestion =
    "GET / HTTP/1.0\r\nHost: formlet-front\r\nContent-Length: none\r\n\r\n";

std::string SecondsText(std::chrono::steady_clock::duration duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

bool IsDescriptorShortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace

FrontServer::FrontServer(EventLoop& loop, FrontOptions options, FileDescriptor listener, Log log)
    : loop_(loop),
      options_(std::move(options)),
      layout_(options_.stateDirectory),
      users_(options_.users.first, options_.users.second),
      listener_(std::move(listener)),
      log_(std::move(log)) {
    questionsAtOnce_ = QuestionsAtOnceFor(DescriptorLimit());
    const int byMemory = SessionLimitFor(AvailableMemory(), options_.sessionMiB);
    sessionLimit_ = options_.maxSessions > 0 ? options_.maxSessions : byMemory;
    // A session needs a user id of its own.
    if (static_cast<std::size_t>(sessionLimit_) > users_.size()) {
        sessionLimit_ = static_cast<int>(users_.size());
    }
}

FrontServer::~FrontServer() {
    loop_.Unwatch(listenerWatch_);
    loop_.RemoveTimer(housekeeping_);
    loop_.Unwatch(childrenWatch_);
    for (auto& [id, visitor] : visitors_) loop_.Unwatch(visitor.watch);
    for (auto& [sid, session] : sessions_) {
        loop_.Unwatch(session.processWatch);
        loop_.Unwatch(session.probeWatch);
    }
}

void FrontServer::Start() {
    if (!CanRunAsOtherUsers()) {
        throw formlet::Error(
            "every session runs as a user of its own, which takes the superuser or the "
            "capabilities CAP_SETUID, CAP_SETGID, CAP_CHOWN and CAP_KILL (see "
            "deploy/systemd/formlet-front.service)");
    }
    if (users_.Contains(::geteuid())) {
        throw formlet::Error("the front's own user id lies in --users");
    }
    if (const auto account = AccountInRange(options_.users)) {
        throw formlet::Error("--users holds the user id of the account " + *account +
                             ": sessions need ids no account has");
    }
    if (!EveryUserMayRun(options_.host)) {
        throw formlet::Error("sessions run as users of their own, who cannot run " + options_.host +
                             ": every directory on its path, and the program, must be open to "
                             "all users (install it under /usr/local, for one)");
    }
    layout_.Prepare(options_.socketGroup);
    givenRecords_.emplace(
        loop_, layout_.records(),
        [this](const std::string& sid, const std::optional<std::string>& failure) {
            RecordedAsGiven(sid, failure);
        });
    children_ = WatchChildren();
    childrenWatch_ = loop_.Watch(children_.get(), EventLoop::kReadable,
                                 [this](unsigned) { CollectEndedChildren(); });
    TakeOverRecordedSessions();
    RemoveLeftovers();
    log_("formlet-front: serving " + options_.host + " with at most " +
         std::to_string(sessionLimit_) + " sessions, " + std::to_string(sessions_.size()) +
         " taken over");
    listenerWatch_ =
        loop_.Watch(listener_.get(), EventLoop::kReadable, [this](unsigned) { AcceptVisitors(); });
    housekeeping_ = loop_.AddTimer(kHousekeepingMs, [this] { Housekeeping(); });
    FillPool();
}

bool FrontServer::IsUnclaimed(const Session& session) {
    return (session.state == State::kStarting || session.state == State::kRecording ||
            session.state == State::kPooled) &&
           !session.visitor;
}

template <typename Change>
void FrontServer::Update(Session& session, Change change) {
    const bool wasUnclaimed = IsUnclaimed(session);
    const bool wasPooled = session.state == State::kPooled;
    change();
    unclaimed_ += static_cast<int>(IsUnclaimed(session)) - static_cast<int>(wasUnclaimed);
    const bool pooled = session.state == State::kPooled;
    if (wasPooled && !pooled) pooled_.erase(session.sid);
    if (!wasPooled && pooled) pooled_.insert(session.sid);
}

FrontServer::Session& FrontServer::Admit(Session session) {
    const std::string sid = session.sid;
    Session& admitted = sessions_.emplace(sid, std::move(session)).first->second;
    unclaimed_ += static_cast<int>(IsUnclaimed(admitted));
    if (admitted.state == State::kPooled) pooled_.insert(sid);
    return admitted;
}

// ---- sessions of an earlier front -------------------------------------------------------

bool FrontServer::IsOwnRunningSession(const SessionRecord& record) const {
    // The record is the front's own (its directory is the front's alone), and the process it
    // names is the one the front started: the same start time, the session's user, the host.
    return record.user && users_.Contains(*record.user) &&
           ProcessStartTime(record.pid) == record.startTime &&
           ProcessUser(record.pid) == record.user && ProcessRuns(record.pid, options_.host);
}

void FrontServer::TakeOverRecordedSessions() {
    const std::uint64_t descriptors = DescriptorLimit();
    const std::uint64_t kept =
        kReservedDescriptors + 2 * static_cast<std::uint64_t>(questionsAtOnce_);
    std::uint64_t watchable = descriptors > kept ? descriptors - kept : 0;
    for (const std::string& name : RemoveUnusableRecords(layout_.records())) {
        log_("formlet-front: removed " + layout_.records() + "/" + name + ", which is no record");
    }
    for (const SessionRecord& record : ReadRecords(layout_.records())) {
        Session session;
        session.sid = record.sid;
        session.pid = record.pid;
        session.startTime = record.startTime;
        session.user = record.user.value_or(0);
        session.state = record.assigned ? State::kAssigned : State::kStarting;
        session.started = Clock::now();
        session.takenOver = IsOwnRunningSession(record) && users_.TakeAdopted(*record.user);
        // Its ending is told at once through a process descriptor while the descriptors the
        // visitors and questions need are left; beyond, it shows when it stops answering.
        if (session.takenOver && watchable > 0) {
            session.process = WatchProcess(record.pid);
            if (session.process.valid()) {
                --watchable;
                const std::string sid = session.sid;
                session.processWatch = loop_.Watch(session.process.get(), EventLoop::kReadable,
                                                   [this, sid](unsigned) { SessionEnded(sid); });
            }
        }
        if (!session.takenOver) {
            if (!record.user && ProcessStartTime(record.pid) == record.startTime) {
                // A session of a front that ran every session as its own user: not isolated, so
                // it is ended rather than taken over.
                if (FileDescriptor old = WatchProcess(record.pid); old.valid()) KillProcess(old);
                log_("formlet-front: session " + record.sid +
                     " ran as the front's own user: ended");
            } else {
                log_("formlet-front: session " + record.sid + " ended while the front was stopped");
            }
            RemoveSessionFiles(record.sid, 0);
            continue;
        }
        session.offered = session.state == State::kAssigned;
        TakeOver(Admit(std::move(session)));
    }
    // Processes of the sessions' users that no session took over (left by sessions that were
    // not taken over, or started by them) would share their user with a later session.
    for (const uid_t user : UsersRunningIn(options_.users.first, options_.users.second)) {
        if (users_.TakeAdopted(user)) {
            KillEveryProcessOf(user);
            users_.GiveBack(user);
            log_("formlet-front: ended the processes of user " + std::to_string(user) +
                 ", which belongs to no session");
        }
    }
}

void FrontServer::TakeOver(Session& session) {
    const std::string sid = session.sid;
    if (session.state == State::kStarting) {
        // Never recorded as given: asked at once, and offered once recorded so.
        Ask(session);
        Later(std::chrono::seconds(options_.startSeconds),
              [this, sid] { EndIfStillStarting(sid); });
        return;
    }
    AskAgainLater(sid);
    // Recorded as given, perhaps just before the earlier front stopped: one whose page is never
    // asked for is ended as a new one would be.
    if (!formlet::IsRegularFile(PageFileOf(sid))) {
        Later(std::chrono::seconds(options_.firstPageSeconds),
              [this, sid] { EndIfPageNotAsked(sid); });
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
        if (!socket.valid()) {
            const int error = errno;
            if (error == ECONNABORTED || error == EINTR) continue;
            if (IsDescriptorShortage(error)) PauseAccepting(error);
            return;
        }
        const std::uint64_t id = nextVisitor_++;
        Visitor& visitor = visitors_[id];
        visitor.deadline = Clock::now() + kRequestTime;
        visitor.watch = loop_.Watch(socket.get(), EventLoop::kReadable,
                                    [this, id](unsigned) { ReadVisitor(id); });
        visitor.socket = std::move(socket);
        Later(kRequestTime, [this, id] { CloseLateVisitor(id); });
    }
}

void FrontServer::PauseAccepting(int error) {
    // The listener stays readable while a connection waits in it: watched, it would wake the
    // loop at once, again and again. It is watched again once a descriptor has been freed.
    loop_.ChangeInterest(listenerWatch_, 0);
    acceptingPaused_ = true;
    const Clock::time_point now = Clock::now();
    if (pauseLogged_ == Clock::time_point() || now - pauseLogged_ >= kPauseLogInterval) {
        pauseLogged_ = now;
        log_("formlet-front: no descriptor left (" + std::string(std::strerror(error)) +
             "): new connections wait until one is freed");
    }
}

void FrontServer::ResumeAccepting() {
    if (!acceptingPaused_) return;
    acceptingPaused_ = false;
    loop_.ChangeInterest(listenerWatch_, EventLoop::kReadable);
}

void FrontServer::ReadVisitor(std::uint64_t id) {
    Visitor& visitor = visitors_.at(id);
    if (visitor.session) {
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
    if (!pooled_.empty()) {
        Assign(sessions_.at(*pooled_.begin()), id);
        FillPool();
        return;
    }
    const bool head = IsHeadRequest(visitors_.at(id).received);
    if (SessionCount() >= sessionLimit_) return Answer(id, BusyPage(head, kRetryAfterSeconds));
    Visitor& visitor = visitors_.at(id);
    visitor.deadline = Clock::now() + std::chrono::seconds(options_.startSeconds + 1);
    Later(std::chrono::seconds(options_.startSeconds + 1), [this, id] { CloseLateVisitor(id); });
    StartSession(id);
}

void FrontServer::Answer(std::uint64_t id, const std::string& answer) {
    // The answers are a few hundred bytes, which an open socket takes at once; a visitor that
    // cannot take them has gone.
    SendSome(visitors_.at(id).socket, answer);
    CloseVisitor(id);
}

void FrontServer::AnswerFailedStart(std::uint64_t id) {
    if (!visitors_.contains(id)) return;
    Answer(id, StartFailedPage(IsHeadRequest(visitors_.at(id).received), kRetryAfterSeconds));
}

void FrontServer::CloseVisitor(std::uint64_t id) {
    const auto found = visitors_.find(id);
    if (found == visitors_.end()) return;
    loop_.Unwatch(found->second.watch);
    if (found->second.session) {
        const auto session = sessions_.find(*found->second.session);
        if (session != sessions_.end() && session->second.visitor == id) {
            Update(session->second, [&] { session->second.visitor.reset(); });
        }
    }
    visitors_.erase(found);
    ResumeAccepting();  // a descriptor has been freed
}

void FrontServer::CloseLateVisitor(std::uint64_t id) {
    const auto found = visitors_.find(id);
    if (found != visitors_.end() && Clock::now() >= found->second.deadline) CloseVisitor(id);
}

// ---- sessions ---------------------------------------------------------------------------

std::string FrontServer::NewSessionId() const {
    for (;;) {
        std::string sid = formlet::GenSessionID();
        if (!sessions_.contains(sid) && !unremoved_.contains(sid)) return sid;
    }
}

void FrontServer::StartSession(std::optional<std::uint64_t> visitor) {
    const std::optional<uid_t> user = users_.Take();
    if (!user) {
        log_("formlet-front: every user id of --users is taken");
        if (visitor) AnswerFailedStart(*visitor);
        return;
    }
    const std::string sid = NewSessionId();
    Session* started = nullptr;
    try {
        started = &StartHostFor(sid, *user, visitor);
    } catch (const std::exception& failure) {
        log_("formlet-front: a session could not be started: " + std::string(failure.what()));
        RemoveSessionFiles(sid, *user);
        if (visitor) AnswerFailedStart(*visitor);
        return;
    }
    if (visitor) visitors_.at(*visitor).session = sid;
    Ask(*started);
    Later(std::chrono::seconds(options_.startSeconds), [this, sid] { EndIfStillStarting(sid); });
    if (options_.maxLifetimeSeconds > 0) {
        Later(std::chrono::seconds(options_.maxLifetimeSeconds), [this, sid] {
            const auto found = sessions_.find(sid);
            if (found == sessions_.end()) return;
            EndSession(found->second,
                       "lived " + std::to_string(options_.maxLifetimeSeconds) + " s, its most");
        });
    }
}

FrontServer::Session& FrontServer::StartHostFor(const std::string& sid, uid_t user,
                                                std::optional<std::uint64_t> visitor) {
    const SessionUser owner{user, static_cast<gid_t>(user)};
    const std::string pages = layout_.PageDirectory(sid);
    for (const std::string& link : MakePageDirectory(pages, options_.staticFiles, owner)) {
        if (skippedLinks_.insert(link).second) {
            log_("formlet-front: " + options_.staticFiles + "/" + link +
                 " is a symbolic link: not given to sessions");
        }
    }
    const std::string socketPath = layout_.SocketPath(sid);
    const FileDescriptor listener = ListenOnUnixSocket(socketPath, 0660, 64);
    GiveSocketToUser(socketPath, user);
    HostStart start{options_.host,
                    {"0:0:" + sid + ":" + options_.frontPage},
                    pages,
                    {"FORMLET_PAGE_DIRECTORY=" + pages},
                    owner};
    Session session;
    session.sid = sid;
    session.user = user;
    session.visitor = visitor;
    session.started = Clock::now();
    session.pid = StartHost(start, listener);
    try {
        session.startTime = ProcessStartTime(session.pid).value_or(0);
        RecordStarting(session);
    } catch (...) {
        EndChild(session.pid);
        KillEveryProcessOf(user);
        throw;
    }
    childSessions_.emplace(session.pid, sid);
    return Admit(std::move(session));
}

void FrontServer::EndTakenOver(Session& session) {
    if (session.process.valid()) {
        KillProcess(session.process);  // watched since it was taken over
        return;
    }
    // Not a child of this front: its id could have been given to another process since, so it
    // is signalled through a process descriptor, and only while it is the one recorded.
    FileDescriptor process = WatchProcess(session.pid);
    const std::string sid = session.sid;
    if (!process.valid() || ProcessStartTime(session.pid) != session.startTime) {
        Later(std::chrono::seconds(0), [this, sid] { SessionEnded(sid); });
        return;
    }
    KillProcess(process);
    session.process = std::move(process);
    session.processWatch = loop_.Watch(session.process.get(), EventLoop::kReadable,
                                       [this, sid](unsigned) { SessionEnded(sid); });
}

void FrontServer::CollectEndedChildren() {
    DrainChildSignals(children_);
    while (const std::optional<pid_t> pid = EndedChild()) {
        const auto found = childSessions_.find(*pid);
        if (found != childSessions_.end()) {
            const std::string sid = found->second;
            SessionEnded(sid);  // collects it and forgets its pid, which may be reused at once
            const auto left = childSessions_.find(*pid);
            if (left == childSessions_.end() || left->second != sid) continue;
            childSessions_.erase(left);
        }
        // A child of no session (there should be none) is collected all the same, so that the
        // search moves on.
        CollectEnding(*pid);
    }
}

void FrontServer::Ask(Session& session) {
    ++session.probeAsked;
    CloseQuestion(session);  // a question still under way is given up
    if (questionsOpen_ >= questionsAtOnce_) {
        if (!session.questionWaits) waitingQuestions_.push_back(session.sid);
        session.questionWaits = true;
        return;
    }
    OpenQuestion(session);
}

void FrontServer::OpenQuestion(Session& session) {
    const std::string sid = session.sid;
    session.questionWaits = false;
    session.probeReceived.clear();
    session.probeSent = false;
    // The time to answer counts from here, not from a wait for a turn that hung hosts may make
    // long.
    if (session.state != State::kStarting) {
        const std::uint64_t question = session.probeAsked;
        Later(std::chrono::seconds(options_.livenessSeconds),
              [this, sid, question] { EndIfUnanswered(sid, question); });
    }
    try {
        // The socket listens already, so the connection is made at once and the question waits
        // in it until the host takes it.
        session.probe = ConnectToUnixSocket(layout_.SocketPath(sid));
    } catch (const formlet::SystemError& failure) {
        // Out of descriptors, the front cannot tell: it asks again later. Otherwise the session
        // cannot answer, which its deadline ends.
        if (IsDescriptorShortage(failure.errorNumber())) session.probeAnswered = session.probeAsked;
        return;
    }
    ++questionsOpen_;
    // The question goes with the connection, so that the host wakes once for both.
    session.probeSent = SendSome(session.probe, kQuestion) == kQuestion.size();
    session.probeWatch = loop_.Watch(
        session.probe.get(), session.probeSent ? EventLoop::kReadable : EventLoop::kWritable,
        [this, sid](unsigned ready) { AskTurn(sid, ready); });
}

void FrontServer::CloseQuestion(Session& session) {
    if (!session.probe.valid()) return;
    loop_.Unwatch(session.probeWatch);
    session.probeWatch = 0;
    session.probe.Reset();
    --questionsOpen_;
    // A question that waited for its turn is asked now.
    while (questionsOpen_ < questionsAtOnce_ && !waitingQuestions_.empty()) {
        const auto found = sessions_.find(waitingQuestions_.front());
        waitingQuestions_.pop_front();
        if (found != sessions_.end() && found->second.questionWaits &&
            found->second.state != State::kEnding) {
            OpenQuestion(found->second);
        }
    }
}

void FrontServer::AskTurn(const std::string& sid, unsigned ready) {
    Session& session = sessions_.at(sid);
    if ((ready & EventLoop::kWritable) && !session.probeSent) {
        if (SendSome(session.probe, kQuestion) != kQuestion.size()) {
            // The host is gone, which the front hears of as the process ends, or does not take
            // the question, which its deadline ends; either way, nothing more to send.
            CloseQuestion(session);
            return;
        }
        session.probeSent = true;
        loop_.ChangeInterest(session.probeWatch, EventLoop::kReadable);
        return;
    }
    const bool open = ReceiveSome(session.probe, session.probeReceived, kProbeAnswer);
    if (session.probeReceived.size() >= 12 || !open) {
        CloseQuestion(session);
        // Anything but an answer: the host ended, which the front hears of as the process ends,
        // or it does not serve, which the question's deadline ends.
        if (session.probeReceived.starts_with("HTTP/")) Answered(session);
    }
}

void FrontServer::Answered(Session& session) {
    session.probeAnswered = session.probeAsked;
    if (session.state == State::kStarting) RecordAsGiven(session);
    AskAgainLater(session.sid);
}

void FrontServer::AskAgainLater(const std::string& sid) {
    Later(std::chrono::seconds(options_.livenessSeconds), [this, sid] {
        const auto found = sessions_.find(sid);
        if (found != sessions_.end() && found->second.state != State::kEnding) Ask(found->second);
    });
}

void FrontServer::EndIfUnanswered(const std::string& sid, std::uint64_t question) {
    const auto found = sessions_.find(sid);
    if (found == sessions_.end() || found->second.probeAnswered >= question) return;
    EndSession(found->second,
               "did not answer within " + std::to_string(options_.livenessSeconds) + " s");
}

void FrontServer::EndIfStillStarting(const std::string& sid) {
    const auto found = sessions_.find(sid);
    if (found == sessions_.end() || found->second.state != State::kStarting) return;
    EndSession(found->second, "did not answer within " + std::to_string(options_.startSeconds) +
                                  " s of its start");
}

void FrontServer::EndIfPageNotAsked(const std::string& sid) {
    const auto found = sessions_.find(sid);
    if (found == sessions_.end() || found->second.state != State::kAssigned) return;
    // The host writes its page file when its page is first asked for; the front's questions
    // never ask for it.
    if (formlet::IsRegularFile(PageFileOf(sid))) return;
    EndSession(found->second, "was not asked for its page within " +
                                  std::to_string(options_.firstPageSeconds) + " s");
}

void FrontServer::RecordAsGiven(Session& session) {
    Update(session, [&] { session.state = State::kRecording; });
    givenRecords_->Write(
        SessionRecord{session.sid, session.pid, session.startTime, true, session.user});
}

void FrontServer::RecordedAsGiven(const std::string& sid,
                                  const std::optional<std::string>& failure) {
    const auto found = sessions_.find(sid);
    if (found == sessions_.end() || found->second.state != State::kRecording) {
        // Ended while its record was being written: the write may have put the record back.
        DeleteRecord(layout_.records(), sid);
        return;
    }
    Session& session = found->second;
    const std::optional<std::uint64_t> visitor = session.visitor;
    if (failure) {
        Update(session, [&] { session.visitor.reset(); });
        EndSession(session, "could not be recorded as given to a visitor (" + *failure + ")");
        if (visitor) AnswerFailedStart(*visitor);
        return;
    }
    session.offered = true;
    if (visitor) {
        Assign(session, *visitor);
    } else {
        Update(session, [&] { session.state = State::kPooled; });
    }
    FillPool();
}

void FrontServer::Assign(Session& session, std::uint64_t visitor) {
    // Recorded as given already: the visitor is sent to it at once.
    Update(session, [&] {
        session.state = State::kAssigned;
        session.visitor.reset();
    });
    const std::string sid = session.sid;
    Later(std::chrono::seconds(options_.firstPageSeconds), [this, sid] { EndIfPageNotAsked(sid); });
    Answer(visitor, SessionRedirect(LocationOf(sid)));
}

void FrontServer::EndSession(Session& session, const std::string& why) {
    if (session.state == State::kEnding) return;
    Update(session, [&] { session.state = State::kEnding; });
    log_("formlet-front: session " + session.sid + " " + why + ": ending it");
    // The record goes first: a front started again never takes this session over, even if it
    // stopped before the process ended. A record that cannot go makes the restarted front's
    // checks of the process the only guard, which an ended process fails.
    DeleteRecord(layout_.records(), session.sid);
    // Its ending is then reported and collected as usual.
    if (session.takenOver) {
        EndTakenOver(session);
    } else {
        KillChild(session.pid);
    }
}

void FrontServer::SessionEnded(const std::string& sid) {
    const auto found = sessions_.find(sid);
    if (found == sessions_.end()) return;
    Session& session = found->second;
    loop_.Unwatch(session.processWatch);
    CloseQuestion(session);
    const std::string how = CollectEnding(session.pid);
    if (!session.takenOver) childSessions_.erase(session.pid);
    const std::optional<std::uint64_t> visitor = session.visitor;
    const bool starting = session.state == State::kStarting;
    const bool offered = session.offered;
    const auto lifetime = Clock::now() - session.started;
    const uid_t user = session.user;
    Update(session, [&] {
        session.state = State::kEnding;
        session.visitor.reset();
    });
    sessions_.erase(found);
    // Whatever the host left running goes with it, before its user id can be given again.
    KillEveryProcessOf(user);
    RemoveSessionFiles(sid, user);
    log_("formlet-front: session " + sid + (starting ? " ended before it answered (" : " ended (") +
         how + ") after " + SecondsText(lifetime) + " s; removed its socket and pages; " +
         std::to_string(sessions_.size()) + " running");
    if (visitor) AnswerFailedStart(*visitor);
    ResumeAccepting();  // descriptors have been freed
    // A session that ended before it was offered does not start another at once: starts that
    // fail would follow one another without end.
    if (offered) FillPool();
}

void FrontServer::RemoveSessionFiles(const std::string& sid, uid_t user) {
    formlet::DeleteFile(layout_.SocketPath(sid));
    DeleteRecord(layout_.records(), sid);
    if (RemoveTree(layout_.PageDirectory(sid))) {
        unremoved_.erase(sid);
        if (user != 0) users_.GiveBack(user);
        return;
    }
    // Tried again by the housekeeping; the user id stays taken until then.
    if (unremoved_.emplace(sid, user).second) {
        log_("formlet-front: could not remove all of " + layout_.PageDirectory(sid) +
             "; trying again");
    }
}

void FrontServer::FillPool() {
    for (int missing = options_.pool - unclaimed_; missing > 0 && SessionCount() < sessionLimit_;
         --missing) {
        StartSession(std::nullopt);
    }
}

// ---- time -------------------------------------------------------------------------------

void FrontServer::Later(std::chrono::seconds delay, std::function<void()> step) {
    later_.emplace(Clock::now() + delay, std::move(step));
}

void FrontServer::Housekeeping() {
    const Clock::time_point now = Clock::now();
    // Only what is due is looked at; a step may add more.
    while (!later_.empty() && later_.begin()->first <= now) {
        std::function<void()> step = std::move(later_.begin()->second);
        later_.erase(later_.begin());
        step();
    }
    if (!unremoved_.empty()) {
        const std::map<std::string, uid_t> again = std::move(unremoved_);
        unremoved_.clear();
        for (const auto& [sid, user] : again) RemoveSessionFiles(sid, user);
    }
    // Descriptors may have been freed where the front did not notice (a question's socket).
    ResumeAccepting();
}

// ---- records and names ------------------------------------------------------------------

void FrontServer::RecordStarting(const Session& session) {
    WriteRecord(layout_.records(),
                SessionRecord{session.sid, session.pid, session.startTime, false, session.user},
                RecordLasting::kPastFrontStop);
}

std::string FrontServer::LocationOf(const std::string& sid) const {
    return options_.prefix + "/s/" + sid + "/" + PageOfSession(options_, sid);
}

std::string FrontServer::PageFileOf(const std::string& sid) const {
    return layout_.PageDirectory(sid) + "/" + PageOfSession(options_, sid) + ".html";
}

}  // namespace front
