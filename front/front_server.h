#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/os/event_loop.h"
#include "engine/os/system_call.h"
#include "front/front_options.h"
#include "front/record_writer.h"
#include "front/session_users.h"
#include "front/state_layout.h"

namespace front {

// The front: answers the web server's requests for new visitors by giving each a session of
// its own, a host process started for it alone as a user of its own, and ends what remains of a
// session when its process ends. All of it runs on one thread, in `loop`.
//
// A session is starting (its host has been started and is asked whether it answers), recording
// (it answered and is being recorded as given), pooled (recorded, it waits for a visitor),
// assigned (a visitor was sent to it) or ending (the front has killed it and waits for its
// process to end). Every session is recorded on disk. A session is recorded as given, synced,
// before it is offered to anyone: so giving a pooled session to a visitor writes nothing, and a
// front started again after a crash never offers a session that may have been given. That
// front takes over the sessions whose processes still run and removes what is left of the
// others.
//
// What a new visitor costs does not grow with the sessions running: pooled sessions are kept
// apart, and everything due later (a visitor's time to send its request, a session's start,
// its first page, its next liveness question, the end of its lifetime) waits in one queue
// ordered by time.
class FrontServer {
  public:
    using Log = std::function<void(const std::string& line)>;

    FrontServer(formlet::EventLoop& loop, FrontOptions options, formlet::FileDescriptor listener,
                Log log);
    ~FrontServer();
    FrontServer(const FrontServer&) = delete;
    FrontServer& operator=(const FrontServer&) = delete;

    // Takes over the recorded sessions, removes what is left of ended ones, starts the pool and
    // begins to answer. Throws Error when this process cannot run sessions as users of their
    // own, or the state directory cannot be prepared.
    void Start();

    int sessionLimit() const { return sessionLimit_; }
    int SessionCount() const { return static_cast<int>(sessions_.size()); }

  private:
    enum class State { kStarting, kRecording, kPooled, kAssigned, kEnding };
    using Clock = std::chrono::steady_clock;

    struct Session {
        std::string sid;
        pid_t pid = 0;
        unsigned long long startTime = 0;
        uid_t user = 0;
        State state = State::kStarting;
        Clock::time_point started;
        // Started by an earlier front, so not a child of this one: it is asked whether it answers
        // like the others, and watched through `process` only once it is being ended. The
        // front's own children are watched together, through children_.
        bool takenOver = false;
        formlet::FileDescriptor process;
        formlet::EventLoop::WatchId processWatch = 0;
        formlet::FileDescriptor probe;  // the question whether the session answers
        formlet::EventLoop::WatchId probeWatch = 0;
        std::string probeReceived;
        bool probeSent = false;
        bool questionWaits = false;            // asked when fewer questions are under way
        std::uint64_t probeAsked = 0;          // the number of the question under way or last asked
        std::uint64_t probeAnswered = 0;       // the number of the last question answered
        std::optional<std::uint64_t> visitor;  // the visitor waiting for this session
        bool offered = false;                  // recorded as given: pooled or given since
    };
    struct Visitor {
        formlet::FileDescriptor socket;
        formlet::EventLoop::WatchId watch = 0;
        std::string received;
        Clock::time_point deadline;
        std::optional<std::string> session;  // the session being started for this visitor
    };

    // ---- start
    void TakeOverRecordedSessions();
    bool IsOwnRunningSession(const struct SessionRecord& record) const;
    void TakeOver(Session& session);
    void RemoveLeftovers();
    // ---- visitors
    void AcceptVisitors();
    void PauseAccepting(int error);
    void ResumeAccepting();
    void ReadVisitor(std::uint64_t id);
    void AnswerNewVisitor(std::uint64_t id);
    void Answer(std::uint64_t id, const std::string& answer);
    void AnswerFailedStart(std::uint64_t id);
    void CloseVisitor(std::uint64_t id);
    void CloseLateVisitor(std::uint64_t id);
    // ---- sessions
    void StartSession(std::optional<std::uint64_t> visitor);
    Session& StartHostFor(const std::string& sid, uid_t user, std::optional<std::uint64_t> visitor);
    void EndTakenOver(Session& session);
    void CollectEndedChildren();
    void Ask(Session& session);
    void OpenQuestion(Session& session);
    // Ends the question under way, if one is, and asks one that waited for its turn.
    void CloseQuestion(Session& session);
    void AskTurn(const std::string& sid, unsigned ready);
    void Answered(Session& session);
    void AskAgainLater(const std::string& sid);
    void EndIfUnanswered(const std::string& sid, std::uint64_t question);
    void EndIfStillStarting(const std::string& sid);
    void EndIfPageNotAsked(const std::string& sid);
    void RecordAsGiven(Session& session);
    void RecordedAsGiven(const std::string& sid, const std::optional<std::string>& failure);
    void Assign(Session& session, std::uint64_t visitor);
    void EndSession(Session& session, const std::string& why);
    void SessionEnded(const std::string& sid);
    void RemoveSessionFiles(const std::string& sid, uid_t user);
    void FillPool();
    // ---- time
    void Later(std::chrono::seconds delay, std::function<void()> step);
    void Housekeeping();
    // ---- records and names
    // Records a starting session as not given yet, without a sync.
    void RecordStarting(const Session& session);
    std::string LocationOf(const std::string& sid) const;
    std::string PageFileOf(const std::string& sid) const;
    std::string NewSessionId() const;
    // Starting, recording or pooled, and no visitor waits for it: what the pool counts.
    static bool IsUnclaimed(const Session& session);
    // Changes a session, keeping the pool and the count of unclaimed sessions true.
    template <typename Change>
    void Update(Session& session, Change change);
    // Adds a session to those running, counting it as Update does.
    Session& Admit(Session session);

    formlet::EventLoop& loop_;
    FrontOptions options_;
    StateLayout layout_;
    SessionUsers users_;
    std::optional<RecordWriter> givenRecords_;  // records of sessions given, synced
    formlet::FileDescriptor listener_;
    formlet::EventLoop::WatchId listenerWatch_ = 0;
    formlet::EventLoop::TimerId housekeeping_ = 0;
    formlet::FileDescriptor children_;  // readable when a child of the front has ended
    formlet::EventLoop::WatchId childrenWatch_ = 0;
    std::unordered_map<pid_t, std::string> childSessions_;  // the front's children, by pid
    int questionsAtOnce_ = 1;
    int questionsOpen_ = 0;                     // questions under way
    std::deque<std::string> waitingQuestions_;  // sessions waiting to be asked, in turn
    bool acceptingPaused_ = false;
    Clock::time_point pauseLogged_;
    Log log_;
    int sessionLimit_ = 1;
    std::unordered_map<std::string, Session> sessions_;
    std::set<std::string> pooled_;  // sessions waiting for a visitor
    int unclaimed_ = 0;             // sessions starting or pooled that no visitor waits for
    std::unordered_map<std::uint64_t, Visitor> visitors_;
    std::uint64_t nextVisitor_ = 1;
    std::multimap<Clock::time_point, std::function<void()>> later_;
    std::map<std::string, uid_t> unremoved_;  // ended sessions whose files are still there
    std::set<std::string> skippedLinks_;      // links in the static files, logged once each
};

}  // namespace front
