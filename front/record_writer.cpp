#include "front/record_writer.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <exception>
#include <utility>

namespace front {

using formlet::CheckedSystemCall;
using formlet::EventLoop;

namespace {

// Starts `body` on a new thread that takes no signal: the front hears of its children and of
// its end through descriptors and default actions that a thread with the signals open would
// take from it.
template <typename Body>
std::thread ThreadWithoutSignals(Body body) {
    sigset_t all{};
    sigset_t previous{};
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread thread;
    try {
        thread = std::thread(std::move(body));
    } catch (...) {
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}

}  // namespace

RecordWriter::RecordWriter(EventLoop& loop, std::string directory, Done done)
    : loop_(loop),
      directory_(std::move(directory)),
      done_(std::move(done)),
      wakeup_(
          CheckedSystemCall("eventfd", [] { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); })) {
    wakeupWatch_ =
        loop_.Watch(wakeup_.get(), EventLoop::kReadable, [this](unsigned) { ReportWritten(); });
    try {
        thread_ = ThreadWithoutSignals([this] { WriteInTurn(); });
    } catch (...) {
        loop_.Unwatch(wakeupWatch_);  // the destructor does not run
        throw;
    }
}

RecordWriter::~RecordWriter() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    waiting_.notify_one();
    thread_.join();
    loop_.Unwatch(wakeupWatch_);
}

void RecordWriter::Write(SessionRecord record) {
    {
        const std::lock_guard lock(mutex_);
        toWrite_.push_back(std::move(record));
    }
    waiting_.notify_one();
}

void RecordWriter::WriteInTurn() {
    std::unique_lock lock(mutex_);
    for (;;) {
        waiting_.wait(lock, [this] { return stopping_ || !toWrite_.empty(); });
        if (stopping_) return;
        const SessionRecord record = std::move(toWrite_.front());
        toWrite_.pop_front();
        lock.unlock();
        Written written{record.sid, std::nullopt};
        try {
            WriteRecord(directory_, record, RecordLasting::kPastMachineCrash);
        } catch (const std::exception& failure) {
            written.failure = failure.what();
        }
        lock.lock();
        written_.push_back(std::move(written));
        // The count cannot overflow before the loop reads it, and a full count still wakes it.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t told = ::write(wakeup_.get(), &one, sizeof one);
    }
}

void RecordWriter::ReportWritten() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(wakeup_.get(), &count, sizeof count);
    std::vector<Written> written;
    {
        const std::lock_guard lock(mutex_);
        written.swap(written_);
    }
    for (const Written& each : written) done_(each.sid, each.failure);
}

}  // namespace front
