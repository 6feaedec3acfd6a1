#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/os/event_loop.h"
#include "engine/os/system_call.h"
#include "front/front_options.h"
#include "front/state_layout.h"

namespace front {

// The front: answers the web server's requests for new visitors by giving each a session of
// its own, a host process started for it alone, and ends what remains of a session when its
// process ends. All of it runs on one thread, in `loop`.
//
// A session is starting (its host has been started and is asked for its page), pooled (it
// answered and waits for a visitor) or assigned (a visitor was sent to it). Every session is
// recorded on disk; a front started again over the same state directory takes over the
// sessions whose processes still run and removes what is left of the others.
class FrontServer {
  public:
    using Log = std::function<void(const std::string& line)>;

    FrontServer(formlet::EventLoop& loop, FrontOptions options, formlet::FileDescriptor listener,
                Log log);
    ~FrontServer();
    FrontServer(const FrontServer&) = delete;
    FrontServer& operator=(const FrontServer&) = delete;

    // Takes over the recorded sessions, removes what is left of ended ones, starts the pool and
    // begins to answer.
    void Start();

    int sessionLimit() const { return sessionLimit_; }
    int SessionCount() const { return static_cast<int>(sessions_.size()); }

  private:
    enum class State { kStarting, kPooled, kAssigned };
    using Clock = std::chrono::steady_clock;

    struct Session {
        std::string sid;
        pid_t pid = 0;
        unsigned long long startTime = 0;
        State state = State::kStarting;
        Clock::time_point started;
        formlet::FileDescriptor process;  // readable once the process has ended
        formlet::EventLoop::WatchId processWatch = 0;
        formlet::FileDescriptor probe;  // the request that tells whether the session answers
        formlet::EventLoop::WatchId probeWatch = 0;
        std::string probeReceived;
        bool probeSent = false;
        std::optional<std::uint64_t> visitor;  // the visitor waiting for this session
    };
    struct Visitor {
        formlet::FileDescriptor socket;
        formlet::EventLoop::WatchId watch = 0;
        std::string received;
        Clock::time_point deadline;
        bool waiting = false;  // for a session being started
    };

    void AdoptRecordedSessions();
    void RemoveLeftovers();
    void AcceptVisitors();
    void ReadVisitor(std::uint64_t id);
    void AnswerNewVisitor(std::uint64_t id);
    void Answer(std::uint64_t id, const std::string& answer);
    void AnswerFailedStart(std::uint64_t id);
    void CloseVisitor(std::uint64_t id);

    // Starts a session; with a visitor, the visitor is sent to it once it answers.
    void StartSession(std::optional<std::uint64_t> visitor);
    void WatchEnding(Session& session);
    void Probe(Session& session);
    void ProbeTurn(const std::string& sid, unsigned ready);
    void SessionAnswered(Session& session);
    void Assign(Session& session, std::uint64_t visitor);
    void SessionEnded(const std::string& sid);
    void RemoveSessionFiles(const std::string& sid);
    void FillPool();
    void Housekeeping();
    void Record(const Session& session);
    std::string LocationOf(const std::string& sid) const;
    std::string NewSessionId() const;

    formlet::EventLoop& loop_;
    FrontOptions options_;
    StateLayout layout_;
    formlet::FileDescriptor listener_;
    formlet::EventLoop::WatchId listenerWatch_ = 0;
    formlet::EventLoop::TimerId housekeeping_ = 0;
    Log log_;
    int sessionLimit_ = 1;
    std::map<std::string, Session> sessions_;
    std::map<std::uint64_t, Visitor> visitors_;
    std::uint64_t nextVisitor_ = 1;
};

}  // namespace front
