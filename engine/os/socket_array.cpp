/*
 * Keeps indexed members, each owning at most one non-blocking socket watched by the event loop,
 * and turns loop readiness into the onConnectionRequest, onDataArrival and onSendComplete
 * callbacks. Attach gives every new socket a fresh serial that its watch callback captures, and
 * each callback path looks the member up again by index and serial through Find, so a member
 * closed or reattached by a handler is skipped. OnReady sends a listener to AcceptPending and a
 * connection to ReadAvailable and then WriteQueued. Queued sends wait for writability, except
 * those queued during the member's own data-arrival dispatch, which OnReady writes as soon as the
 * handler returns; the before-wait hook turns any left over into writable interest.
 */
#include "engine/os/socket_array.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <utility>

#include "engine/base/text.h"
#include "formlet/error.h"

namespace formlet {
namespace {

constexpr int kListenBacklog = 1024;
// Size of the one read buffer shared by all members; a read returning fewer bytes than this is
// taken to have drained the socket.
constexpr std::size_t kReadChunk = 64 * 1024;
// A fast sender must not starve the other members; whatever is left is reported
// readable again next turn.
constexpr std::int64_t kMaxReadPerTurn = 1024 * 1024;
// Pieces handed to one sendmsg at most.
constexpr int kMaxSendPieces = 64;
// How long a listener rests after running out of descriptors before accepting again.
constexpr int kAcceptRetryMs = 100;

// Whether a member carries a connection that may still be sent on: the peer may read after it
// has finished sending.
bool CarriesConnection(SocketState state) {
    return state == SocketState::kConnected || state == SocketState::kPeerClosed;
}

// The TCP port the socket is bound to; 0 for a Unix-domain socket.
int BoundPort(int fd) {
    // getsockname reports the address actually bound, so a socket bound to port 0 yields the port
    // the kernel picked.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    CheckedSystemCall("getsockname", [&] {
        return ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    });
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port);
    }
    return 0;
}

}  // namespace

SocketArray::SocketArray(EventLoop& loop) : loop_(loop) {
    // The hook captures this and stays registered for the array's whole life, which is why the
    // destructor removes it and the loop must outlive the array.
    settleHook_ = loop_.AddBeforeWaitHook([this] { SettleDeferredSends(); });
}

SocketArray::~SocketArray() {
    loop_.RemoveBeforeWaitHook(settleHook_);
    // CloseMember unwatches each socket and drops any retry timer, so no loop callback for a
    // member outlives the array.
    for (auto& entry : members_) CloseMember(*entry.second);
}

void SocketArray::SettleDeferredSends() {
    // A handler started a nested turn before its dispatch ended: its member waits to be
    // writable like any other, so that the nested turn can complete the send.
    for (const auto& [index, serial] : deferredSends_) {
        // A member closed or reattached since it deferred has serial 0 or a new serial, and Find
        // returns nullptr for it.
        Member* member = Find(index, serial);
        // CloseMember and Fail clear sendDeferred without touching this list, so the flag decides
        // whether an entry still stands.
        if (member == nullptr || !member->sendDeferred) continue;
        member->sendDeferred = false;
        SetInterest(*member, member->interest | EventLoop::kWritable);
    }
    deferredSends_.clear();
}

SocketArray::Member& SocketArray::Get(int index) {
    auto found = members_.find(index);
    if (found == members_.end()) {
        throw Error("SocketArray: member " + std::to_string(index) + " does not exist");
    }
    return *found->second;
}

const SocketArray::Member& SocketArray::Get(int index) const {
    return const_cast<SocketArray*>(this)->Get(index);
}

SocketArray::Member* SocketArray::Find(int index, std::uint64_t serial) {
    auto found = members_.find(index);
    // Attach never hands out serial 0 (nextSerial_ starts at 1), so a closed member, whose serial
    // is 0, never matches a captured serial.
    if (found == members_.end() || found->second->serial != serial) return nullptr;
    return found->second.get();
}

void SocketArray::Create(int index) {
    if (index < 0) throw Error("SocketArray::Create: negative index");
    // Every member's send queue is built on the array's sparePieces_.
    if (!members_.emplace(index, std::make_unique<Member>(sparePieces_)).second) {
        throw Error("SocketArray::Create: member " + std::to_string(index) + " already exists");
    }
}

void SocketArray::Destroy(int index) {
    auto found = members_.find(index);
    if (found == members_.end()) return;
    CloseMember(*found->second);
    members_.erase(found);
}

bool SocketArray::Exists(int index) const { return members_.contains(index); }

void SocketArray::Close(int index) { CloseMember(Get(index)); }

void SocketArray::CloseMember(Member& member) {
    if (member.watch != 0) loop_.Unwatch(member.watch);
    if (member.retryTimer != 0) loop_.RemoveTimer(member.retryTimer);
    member.watch = 0;
    member.retryTimer = 0;
    member.socket.Reset();
    member.state = SocketState::kClosed;
    // Zeroing the serial makes every callback captured for the old socket, deferred entry or retry
    // timer find nothing.
    member.serial = 0;
    member.interest = 0;
    ReleaseText(member.received);
    member.sendQueue.Clear();
    member.sendPending = false;
    member.sendDeferred = false;
}

void SocketArray::SetLocalPort(int index, int port) {
    if (port < 0 || port > 65535) throw Error("SocketArray::SetLocalPort: port out of range");
    Get(index).localPort = port;
}

int SocketArray::LocalPort(int index) const { return Get(index).localPort; }

void SocketArray::Attach(int index, Member& member, FileDescriptor socket, SocketState state,
                         unsigned interest) {
    // A distinct serial per attach keeps callbacks of an earlier socket at the same index from
    // acting on this one.
    std::uint64_t serial = nextSerial_++;
    // Watch reads the descriptor before it is moved into the member.
    member.watch = loop_.Watch(socket.get(), interest, [this, index, serial](unsigned ready) {
        OnReady(index, serial, ready);
    });
    member.socket = std::move(socket);
    member.serial = serial;
    member.state = state;
    member.interest = interest;
}

void SocketArray::SetInterest(Member& member, unsigned interest) {
    // Repeated requests for the same interest, such as ORing in kWritable on every send, cost no
    // loop call.
    if (member.interest == interest) return;
    member.interest = interest;
    loop_.ChangeInterest(member.watch, interest);
}

void SocketArray::Listen(int index) {
    Member& member = Get(index);
    if (member.state != SocketState::kClosed)
        throw Error("SocketArray::Listen: member is not closed");
    FileDescriptor socket(CheckedSystemCall(
        "socket", [] { return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }));
    int on = 1;
    // SO_REUSEADDR lets the bind succeed while connections of an earlier listener on the port are
    // still winding down.
    CheckedSystemCall("setsockopt(SO_REUSEADDR)", [&] {
        return ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<std::uint16_t>(member.localPort));
    // bind is not run through CheckedSystemCall so that the error can name the port that could not
    // be bound.
    if (RetryOnInterrupt([&] {
            return ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address),
                          sizeof address);
        }) == -1) {
        throw SystemError("bind to port " + std::to_string(member.localPort), errno);
    }
    CheckedSystemCall("listen", [&] { return ::listen(socket.get(), kListenBacklog); });
    // Read before Attach moves the socket; after a Listen on port 0, LocalPort reports the port
    // the kernel chose.
    int port = BoundPort(socket.get());
    Attach(index, member, std::move(socket), SocketState::kListening, EventLoop::kReadable);
    member.localPort = port;
}

void SocketArray::Adopt(int index, FileDescriptor listeningSocket) {
    Member& member = Get(index);
    if (member.state != SocketState::kClosed)
        throw Error("SocketArray::Adopt: member is not closed");
    const int port = BoundPort(listeningSocket.get());
    Attach(index, member, std::move(listeningSocket), SocketState::kListening,
           EventLoop::kReadable);
    member.localPort = port;
}

void SocketArray::Accept(int index, std::int32_t requestId) {
    Member& member = Get(index);
    // Both checks happen before anything is moved, so a throw leaves the pending connection and
    // the member unchanged.
    auto found = pending_.find(requestId);
    if (found == pending_.end()) {
        throw Error("SocketArray::Accept: no pending connection " + std::to_string(requestId));
    }
    if (member.state != SocketState::kClosed)
        throw Error("SocketArray::Accept: member is not closed");
    const int port = found->second.localPort;
    Attach(index, member, std::move(found->second.socket), SocketState::kConnected,
           EventLoop::kReadable);
    // The socket was moved into the member; the RefuseUnaccepted guard in AcceptPending later
    // erases this id again and finds nothing.
    pending_.erase(found);
    member.localPort = port;
}

void SocketArray::AttachConnected(int index, FileDescriptor socket) {
    Member& member = Get(index);
    if (member.state != SocketState::kClosed)
        throw Error("SocketArray::AttachConnected: member is not closed");
    Attach(index, member, std::move(socket), SocketState::kConnected, EventLoop::kReadable);
    member.localPort = 0;
}

std::string SocketArray::GetData(int index) { return std::exchange(Get(index).received, {}); }

void SocketArray::SendData(int index, std::string_view bytes) {
    Member& member = Get(index);
    if (!CarriesConnection(member.state)) {
        throw Error("SocketArray::SendData: member " + std::to_string(index) + " is not connected");
    }
    member.sendQueue.Append(bytes);
    ScheduleSend(index, member);
}

void SocketArray::SendShared(int index, std::shared_ptr<const std::string> bytes) {
    Member& member = Get(index);
    if (!CarriesConnection(member.state)) {
        throw Error("SocketArray::SendShared: member " + std::to_string(index) +
                    " is not connected");
    }
    member.sendQueue.AppendShared(std::move(bytes));
    ScheduleSend(index, member);
}

void SocketArray::ScheduleSend(int index, Member& member) {
    // Even an empty send is answered by onSendComplete, from the loop.
    member.sendPending = true;
    // Only a send for the member whose onDataArrival is running, matched by index and serial, is
    // held back; any other member gets writable interest and is written on a later turn.
    if (index == arriving_ && member.serial == arrivingSerial_) {
        // Written when the data-arrival handler returns, without a turn of the loop between.
        if (!member.sendDeferred) {
            member.sendDeferred = true;
            // The flag keeps a member listed at most once, however many sends its handler makes.
            deferredSends_.emplace_back(index, member.serial);
        }
        return;
    }
    SetInterest(member, member.interest | EventLoop::kWritable);
}

SocketState SocketArray::State(int index) const { return Get(index).state; }

std::size_t SocketArray::ConnectedCount() const {
    std::size_t count = 0;
    for (const auto& entry : members_) {
        const SocketState state = entry.second->state;
        if (CarriesConnection(state)) ++count;
    }
    return count;
}

std::int32_t SocketArray::NextRequestId() {
    std::int32_t id = nextRequestId_;
    // Ids wrap from INT32_MAX back to 1, so 0 and negative ids are never issued; after 2147483647
    // the next id is 1.
    nextRequestId_ = id == INT32_MAX ? 1 : id + 1;
    return id;
}

void SocketArray::OnReady(int index, std::uint64_t serial, unsigned ready) {
    Member* member = Find(index, serial);
    // Events for a closed member or for an earlier socket at this index are dropped here.
    if (member == nullptr) return;
    if (member->state == SocketState::kListening) {
        AcceptPending(index, serial);
        return;
    }
    if (ready & EventLoop::kReadable) {
        // The outer pair is saved so that a nested turn dispatching another member's data restores
        // this member's on return.
        const int outerIndex = std::exchange(arriving_, index);
        const std::uint64_t outerSerial = std::exchange(arrivingSerial_, serial);
        ReadAvailable(index, serial);
        arriving_ = outerIndex;
        arrivingSerial_ = outerSerial;
        // The handler may have closed or destroyed the member, so it is looked up again before any
        // write.
        member = Find(index, serial);
        if (member == nullptr) return;
        // The deferred send is written now and its list entry removed, so the before-wait hook
        // does not add writable interest for it as well; returning keeps a writable event in the
        // same dispatch from writing twice.
        if (member->sendDeferred) {
            member->sendDeferred = false;
            std::erase(deferredSends_, std::make_pair(index, serial));
            WriteQueued(index, serial);
            return;
        }
    }
    if (ready & EventLoop::kWritable) WriteQueued(index, serial);
}

void SocketArray::AcceptPending(int index, std::uint64_t serial) {
    // The listener is found again each pass because onConnectionRequest may close or destroy it.
    for (;;) {
        Member* listener = Find(index, serial);
        if (listener == nullptr || listener->state != SocketState::kListening) return;
        int fd = RetryOnInterrupt([&] {
            return ::accept4(listener->socket.get(), nullptr, nullptr,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
        });
        if (fd == -1) {
            switch (errno) {
                case EAGAIN:
#if EWOULDBLOCK != EAGAIN
                case EWOULDBLOCK:
#endif
                    return;
                case EMFILE:
                case ENFILE:
                case ENOBUFS:
                case ENOMEM:
                    // Out of descriptors or memory: the connections stay in the kernel backlog
                    // while reading is paused for kAcceptRetryMs.
                    PauseListener(index, *listener);
                    return;
                case EBADF:
                case EINVAL:
                case ENOTSOCK:
                case EFAULT:
                    // These errors concern the listening socket itself, so it is marked failed and
                    // no longer watched.
                    listener->state = SocketState::kError;
                    SetInterest(*listener, 0);
                    return;
                default:
                    // The failure belonged to one incoming connection, which is gone.
                    continue;
            }
        }
        FileDescriptor connection(fd);
        int on = 1;
        // Responses go out as soon as they are queued; a failure only costs latency (a
        // Unix-domain connection has no such option and needs none).
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::int32_t requestId = NextRequestId();
        // The pending entry keeps the listener's port so that Accept can give it to the member.
        pending_.emplace(requestId, PendingConnection{std::move(connection), listener->localPort});
        // The guard's destructor erases the entry when this pass ends, closing the connection
        // unless the handler moved it out with Accept, and it runs even when the handler throws.
        struct RefuseUnaccepted {
            SocketArray& array;
            std::int32_t requestId;
            ~RefuseUnaccepted() { array.pending_.erase(requestId); }
        } refuse{*this, requestId};
        if (onConnectionRequest) onConnectionRequest(index, requestId);
    }
}

void SocketArray::PauseListener(int index, Member& listener) {
    // Dropping all interest stops the loop from reporting the listener readable while accepts
    // would only fail again.
    SetInterest(listener, 0);
    // A pause while a retry is already armed keeps the existing timer.
    if (listener.retryTimer != 0) return;
    std::uint64_t serial = listener.serial;
    listener.retryTimer = loop_.AddTimer(kAcceptRetryMs, [this, index, serial] {
        Member* member = Find(index, serial);
        if (member == nullptr) return;
        // The id is cleared so that a later pause can arm a new timer.
        loop_.RemoveTimer(member->retryTimer);
        member->retryTimer = 0;
        SetInterest(*member, EventLoop::kReadable);
    });
}

void SocketArray::ReadAvailable(int index, std::uint64_t serial) {
    Member* member = Find(index, serial);
    // A kPeerClosed member has already seen end of stream and is not read again.
    if (member->state != SocketState::kConnected) return;
    if (!readBuffer_) readBuffer_ = std::make_unique<char[]>(kReadChunk);
    std::int64_t total = 0;
    bool endOfStream = false;
    // With 64 KiB chunks the cap allows at most 16 full reads (1 MiB / 64 KiB) per dispatch.
    while (total < kMaxReadPerTurn) {
        ssize_t count = RetryOnInterrupt(
            [&] { return ::read(member->socket.get(), readBuffer_.get(), kReadChunk); });
        if (count > 0) {
            member->received.append(readBuffer_.get(), static_cast<std::size_t>(count));
            total += count;
            // A short read drained the socket; skip the read that would say EAGAIN.
            if (static_cast<std::size_t>(count) < kReadChunk) break;
        } else if (count == 0) {
            endOfStream = true;
            break;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        } else {
            // Fail reports the bytes read before the error through onDataArrival.
            Fail(index, serial, total, FailedWhile::kReading);
            return;
        }
    }
    if (endOfStream) {
        // Stop reading: a hung-up socket stays readable and would wake every turn.
        member->state = SocketState::kPeerClosed;
        SetInterest(*member, member->interest & ~EventLoop::kReadable);
    }
    // End of stream with nothing read still raises the event, as onDataArrival(index, 0).
    if ((total > 0 || endOfStream) && onDataArrival) onDataArrival(index, total);
}

void SocketArray::WriteQueued(int index, std::uint64_t serial) {
    Member* member = Find(index, serial);
    // Only a kConnected or kPeerClosed member is written.
    if (!CarriesConnection(member->state)) return;
    // Writable with no send pending: the interest is dropped so an idle socket does not wake every
    // turn.
    if (!member->sendPending) {
        SetInterest(*member, member->interest & ~EventLoop::kWritable);
        return;
    }
    SendQueue& queue = member->sendQueue;
    while (!queue.empty()) {
        iovec pieces[kMaxSendPieces];
        std::size_t requested = 0;
        // Gather fills at most kMaxSendPieces pieces and sets requested to the bytes they hold.
        const std::size_t pieceCount = queue.Gather(pieces, requested);
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = pieceCount;
        // MSG_NOSIGNAL: a vanished peer must be an error code, not a process-killing SIGPIPE.
        ssize_t sent = RetryOnInterrupt(
            [&] { return ::sendmsg(member->socket.get(), &message, MSG_NOSIGNAL | MSG_DONTWAIT); });
        if (sent == -1) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                SetInterest(*member, member->interest | EventLoop::kWritable);
                return;
            }
            // A write failure passes 0 bytes read, and Fail raises no onDataArrival for it.
            Fail(index, serial, 0, FailedWhile::kWriting);
            return;
        }
        queue.Consume(static_cast<std::size_t>(sent));
        // A partial send means the kernel buffer is full; wait for the next writable turn.
        if (static_cast<std::size_t>(sent) < requested) {
            SetInterest(*member, member->interest | EventLoop::kWritable);
            return;
        }
    }
    // Reached only once the queue is empty, so one onSendComplete answers every send queued while
    // sendPending was set.
    member->sendPending = false;
    SetInterest(*member, member->interest & ~EventLoop::kWritable);
    if (onSendComplete) onSendComplete(index);
}

void SocketArray::Fail(int index, std::uint64_t serial, std::int64_t bytesRead,
                       FailedWhile failedWhile) {
    Member* member = Find(index, serial);
    // Read before it is cleared below so that a failed member with an outstanding send still gets
    // its onSendComplete.
    bool notifySend = member->sendPending;
    member->state = SocketState::kError;
    member->sendQueue.Clear();
    member->sendPending = false;
    member->sendDeferred = false;
    // The socket stays open until the owner closes the member, so State reads kError.
    SetInterest(*member, 0);
    if (failedWhile == FailedWhile::kReading && onDataArrival) {
        onDataArrival(index, bytesRead);
        // The onDataArrival handler may close or destroy the member; onSendComplete is then
        // skipped.
        if (Find(index, serial) == nullptr) return;
    }
    if (notifySend && onSendComplete) onSendComplete(index);
}

}  // namespace formlet
