#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/os/event_loop.h"
#include "engine/os/send_queue.h"
#include "engine/os/system_call.h"

namespace formlet {

// What a member of a SocketArray is doing: closed (or never opened), listening, carrying a
// connection, carrying one whose peer has finished sending (it may still read), or failed (its
// socket stays open until the member is closed).
enum class SocketState { kClosed, kListening, kConnected, kPeerClosed, kError };

// An indexed array of event-driven, non-blocking stream sockets driven by an EventLoop.
// Member 0 normally listens (on a TCP port, or on a socket adopted ready-made, which may be
// Unix-domain); members 1.. carry accepted connections.
//
// Single-threaded: every method and event runs on the loop's thread. Every method except
// Exists and Destroy throws Error for an absent member.
//
// Events are raised only from the loop's dispatch, never from inside a method call:
//  - onConnectionRequest(listener, requestId) for every connection the listener
//    accepts. The handler takes it with Accept(member, requestId); a connection not
//    accepted by the time the handler returns is closed at once.
//  - onDataArrival(member, byteCount) at most once per dispatch with the bytes read in
//    it. It is also raised when reading ends: the peer finished sending (State becomes
//    kPeerClosed, typically with a count of 0) or the connection failed (kError).
//  - onSendComplete(member) once everything queued so far by SendData has been handed to
//    the kernel, or once the connection failed and the queue was dropped (kError). Any
//    SendData, even of no bytes, is answered by one; calls made before it arrives share it.
//
// What a member's own onDataArrival handler queues for it is written as soon as the handler
// returns, in the same dispatch (an answer leaves without waiting for another turn of the
// loop); should the handler run a nested turn first, the member waits to be writable instead.
//
// Handlers may Close or Destroy any member, Accept, SendData, or run a nested loop Turn.
// Once a member is closed or destroyed none of its events run again. The array itself
// must not be destroyed from inside its own handlers, and the loop must outlive it.
class SocketArray {
  public:
    explicit SocketArray(EventLoop& loop);
    ~SocketArray();
    SocketArray(const SocketArray&) = delete;
    SocketArray& operator=(const SocketArray&) = delete;

    // Throws Error if the member already exists or index < 0.
    void Create(int index);
    // Closes and removes the member; absent members are ignored.
    void Destroy(int index);
    bool Exists(int index) const;
    // Closes the member's socket and drops its buffers; the member stays, in kClosed.
    void Close(int index);
    // Port for the next Listen, 0..65535 (0 = any free port).
    void SetLocalPort(int index, int port);
    // The port set, or once listening or connected the port actually bound.
    int LocalPort(int index) const;
    // Binds 0.0.0.0:LocalPort and listens. The member must be closed. Throws SystemError
    // when the port cannot be bound (e.g. taken).
    void Listen(int index);
    // The closed member takes over a socket that already listens (TCP or Unix-domain), such as
    // one handed to the process at start. LocalPort becomes the bound TCP port, 0 for a
    // Unix-domain socket. The socket must be non-blocking.
    void Adopt(int index, FileDescriptor listeningSocket);
    // The closed member takes over pending connection `requestId` (only valid inside
    // onConnectionRequest). Throws Error if there is no such pending connection or the
    // member is not closed.
    void Accept(int index, std::int32_t requestId);
    // The closed member takes over `socket`, a connected non-blocking stream socket made
    // elsewhere (one end of a socket pair, say), as Accept takes a pending connection; LocalPort
    // becomes 0. Throws Error if the member is not closed.
    void AttachConnected(int index, FileDescriptor socket);
    // All bytes received so far, removed from the member.
    std::string GetData(int index);
    // Queues bytes for sending and returns at once. Throws Error unless the member is
    // kConnected or kPeerClosed (the peer may still read after it stops sending).
    void SendData(int index, std::string_view bytes);
    // As SendData, but the queue holds a reference to `bytes` instead of a copy: members that
    // send the same bytes share them, however slowly each peer reads.
    void SendShared(int index, std::shared_ptr<const std::string> bytes);
    SocketState State(int index) const;
    // Members currently kConnected or kPeerClosed.
    std::size_t ConnectedCount() const;

    std::function<void(int index, std::int32_t requestId)> onConnectionRequest;
    std::function<void(int index, std::int64_t byteCount)> onDataArrival;
    std::function<void(int index)> onSendComplete;

  private:
    struct Member {
        explicit Member(SparePieces& spares) : sendQueue(spares) {}
        SocketState state = SocketState::kClosed;
        int localPort = 0;
        FileDescriptor socket;
        std::uint64_t serial = 0;  // identifies the current socket; 0 while closed
        EventLoop::WatchId watch = 0;
        EventLoop::TimerId retryTimer = 0;  // pending listener resume after fd exhaustion
        unsigned interest = 0;
        std::string received;
        SendQueue sendQueue;
        bool sendPending = false;   // a SendData awaits its onSendComplete
        bool sendDeferred = false;  // to be written when its data-arrival dispatch ends
    };

    Member& Get(int index);
    const Member& Get(int index) const;
    Member* Find(int index, std::uint64_t serial);
    void CloseMember(Member& member);
    void Attach(int index, Member& member, FileDescriptor socket, SocketState state,
                unsigned interest);
    void SetInterest(Member& member, unsigned interest);
    void OnReady(int index, std::uint64_t serial, unsigned ready);
    void AcceptPending(int index, std::uint64_t serial);
    void PauseListener(int index, Member& listener);
    void ReadAvailable(int index, std::uint64_t serial);
    void WriteQueued(int index, std::uint64_t serial);
    // Where a member's connection failed: reading raises onDataArrival with the bytes read
    // before the failure, writing does not.
    enum class FailedWhile { kReading, kWriting };
    void Fail(int index, std::uint64_t serial, std::int64_t bytesRead, FailedWhile failedWhile);
    std::int32_t NextRequestId();
    // Marks a send as pending and has it written as SendData describes.
    void ScheduleSend(int index, Member& member);

    EventLoop& loop_;
    SparePieces sparePieces_;  // sent pieces' room, for the next pieces of any member
    std::map<int, std::unique_ptr<Member>> members_;
    struct PendingConnection {
        FileDescriptor socket;
        int localPort;  // the listener's: an accepted connection shares its port
    };
    std::unordered_map<std::int32_t, PendingConnection> pending_;
    std::uint64_t nextSerial_ = 1;
    std::int32_t nextRequestId_ = 1;
    void SettleDeferredSends();

    std::unique_ptr<char[]> readBuffer_;  // scratch space for reads, allocated on first use
    // The member whose data arrival is being dispatched (-1: none), and members whose sends
    // wait for the end of that dispatch.
    int arriving_ = -1;
    std::uint64_t arrivingSerial_ = 0;
    std::vector<std::pair<int, std::uint64_t>> deferredSends_;
    EventLoop::HookId settleHook_ = 0;
};

}  // namespace formlet
