#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/os/event_loop.h"
#include "engine/os/system_call.h"
#include "front/session_record.h"

namespace front {

// Writes records that must last past a machine crash (RecordLasting::kPastMachineCrash) on a
// thread of its own, and tells the loop's thread when each is on disk or has failed. A synced
// write waits for a journal commit, a few milliseconds and at times a hundred; on the loop's
// thread it would hold every visitor that arrives meanwhile.
//
// Records are written in the order given. `done` is called on the loop's thread, once for each
// record, with the failure's text when the write failed. Records still waiting when the writer
// is destroyed are not written (the one under way is finished), and their `done` is not called.
class RecordWriter {
  public:
    using Done =
        std::function<void(const std::string& sid, const std::optional<std::string>& failure)>;

    // Throws SystemError when the thread or its wake-up descriptor cannot be made.
    RecordWriter(formlet::EventLoop& loop, std::string directory, Done done);
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    void Write(SessionRecord record);

  private:
    struct Written {
        std::string sid;
        std::optional<std::string> failure;
    };

    void WriteInTurn();
    void ReportWritten();

    formlet::EventLoop& loop_;
    const std::string directory_;
    Done done_;
    formlet::FileDescriptor wakeup_;  // counts the records written, read by the loop's thread
    formlet::EventLoop::WatchId wakeupWatch_ = 0;
    std::mutex mutex_;
    std::condition_variable waiting_;
    std::deque<SessionRecord> toWrite_;
    std::vector<Written> written_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace front
