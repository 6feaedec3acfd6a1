/*
 * Formats, parses, writes and reads session records, one file per session named by its identifier.
 * WriteRecord puts RecordText's line into <sid>.part and renames it over <sid>, syncing when
 * asked. ReadRecords and RemoveUnusableRecords pass each listed name through IsSessionId and then
 * ReadOwnRecord, which opens only a regular file of this user with one link and parses at most 128
 * bytes of it with ParseRecord.
 */
#include "front/session_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

#include "engine/base/text.h"
#include "engine/os/files.h"
#include "engine/os/system_call.h"

namespace front {

using formlet::CheckedSystemCall;
using formlet::FileDescriptor;

namespace {

template <typename Number>
std::optional<Number> WholeNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Anything but the whole text as one number fails: empty text, a trailing character as in
    // "12x", a leading '+', or a value that does not fit the type.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

bool IsSessionId(std::string_view text) {
    if (text.size() != 20) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    // Only aligned pairs are tested: "A00B…" passes, since its zeros fall at positions 1 and 2,
    // not in one pair.
    for (std::size_t pair = 0; pair < text.size(); pair += 2) {
        if (text[pair] == '0' && text[pair + 1] == '0') return false;
    }
    return true;
}

std::string RecordText(const SessionRecord& record) {
    // Example: pid 1234, start time 5678, assigned, user 2000 gives "1234 5678 assigned 2000\n";
    // without a user the line has three fields.
    std::string text = std::to_string(record.pid) + " " + std::to_string(record.startTime) + " " +
                       (record.assigned ? "assigned" : "pooled");
    if (record.user) {
        text += ' ';
        text += std::to_string(*record.user);
    }
    text += '\n';
    return text;
}

std::optional<SessionRecord> ParseRecord(std::string_view sid, std::string_view text) {
    if (!IsSessionId(sid) || !text.ends_with('\n')) return std::nullopt;
    text.remove_suffix(1);
    const std::vector<std::string_view> fields = formlet::SplitView(text, " ");
    if (fields.size() != 3 && fields.size() != 4) return std::nullopt;
    const auto pid = WholeNumber<pid_t>(fields[0]);
    const auto startTime = WholeNumber<unsigned long long>(fields[1]);
    // pid_t is signed, so "-5" parses and is refused here, as is 0.
    if (!pid || *pid < 1 || !startTime || (fields[2] != "assigned" && fields[2] != "pooled")) {
        return std::nullopt;
    }
    SessionRecord record{std::string(sid), *pid, *startTime, fields[2] == "assigned", {}};
    if (fields.size() == 4) {
        record.user = WholeNumber<uid_t>(fields[3]);
        if (!record.user) return std::nullopt;
    }
    return record;
}

namespace {

void WriteFile(const std::string& part, const std::string& text, RecordLasting lasting) {
    // The temporary file is the front's own: one left by a stopped front is replaced, and a link
    // in its place is refused rather than followed.
    ::unlink(part.c_str());
    // O_EXCL with O_NOFOLLOW makes the open fail if anything, a link included, appeared at the
    // path after the unlink, rather than writing through it.
    FileDescriptor file(CheckedSystemCall(("create " + part).c_str(), [&] {
        return ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }));
    const ssize_t written = CheckedSystemCall(
        ("write " + part).c_str(), [&] { return ::write(file.get(), text.data(), text.size()); });
    // A short write is thrown as ENOSPC, so the caller always sees a failure.
    if (static_cast<std::size_t>(written) != text.size()) {
        formlet::ThrowSystemError(("write " + part).c_str(), ENOSPC);
    }
    if (lasting == RecordLasting::kPastMachineCrash) {
        CheckedSystemCall(("sync " + part).c_str(), [&] { return ::fsync(file.get()); });
    }
}

void SyncDirectory(const std::string& directory) {
    FileDescriptor handle(CheckedSystemCall(("open " + directory).c_str(), [&] {
        return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }));
    CheckedSystemCall(("sync " + directory).c_str(), [&] { return ::fsync(handle.get()); });
}

// The record file open for reading, when it is one this process's user wrote: a regular file
// of its own with no other link.
FileDescriptor OpenOwnRecord(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO left under a session's name; S_ISREG then
    // refuses it.
    FileDescriptor file(formlet::RetryOnInterrupt(
        [&] { return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
    struct stat status {};
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() || status.st_nlink != 1) {
        return FileDescriptor();
    }
    return file;
}

std::optional<SessionRecord> ReadOwnRecord(const std::string& directory, const std::string& sid) {
    FileDescriptor file = OpenOwnRecord(directory + "/" + sid);
    if (!file.valid()) return std::nullopt;
    char text[128];
    const ssize_t got =
        formlet::RetryOnInterrupt([&] { return ::read(file.get(), text, sizeof text); });
    // A record is at most 52 bytes (10-digit pid, 20-digit start time, "assigned", 10-digit uid,
    // three spaces, newline), so one read of 128 bytes holds all of it; an empty file or a read
    // error gives nullopt.
    if (got <= 0) return std::nullopt;
    return ParseRecord(sid, std::string_view(text, static_cast<std::size_t>(got)));
}

}  // namespace

void WriteRecord(const std::string& directory, const SessionRecord& record, RecordLasting lasting) {
    const std::string path = directory + "/" + record.sid;
    const std::string part = path + ".part";
    try {
        WriteFile(part, RecordText(record), lasting);
        CheckedSystemCall(("rename " + part).c_str(),
                          [&] { return ::rename(part.c_str(), path.c_str()); });
    } catch (...) {
        ::unlink(part.c_str());
        throw;
    }
    // The directory sync makes the rename itself durable; it lies outside the try because the
    // temporary name is gone by then.
    if (lasting == RecordLasting::kPastMachineCrash) SyncDirectory(directory);
}

std::vector<SessionRecord> ReadRecords(const std::string& directory) {
    std::vector<SessionRecord> records;
    for (const formlet::DirectoryEntry& entry : formlet::ListDirectory(directory)) {
        if (!IsSessionId(entry.name)) continue;
        if (auto record = ReadOwnRecord(directory, entry.name))
            records.push_back(std::move(*record));
    }
    return records;
}

std::vector<std::string> RemoveUnusableRecords(const std::string& directory) {
    std::vector<std::string> removed;
    for (const formlet::DirectoryEntry& entry : formlet::ListDirectory(directory)) {
        // A temporary file is exactly an identifier plus ".part", 25 characters; substr on a
        // shorter name yields fewer characters, which IsSessionId refuses.
        const bool part = entry.name.ends_with(".part") && IsSessionId(entry.name.substr(0, 20)) &&
                          entry.name.size() == 25;
        // Kept: names that are neither temporary nor identifiers, and identifier files that
        // ReadOwnRecord accepts. Every other identifier-named file is deleted, and listed only
        // when DeleteFile reports success.
        if (!part && (!IsSessionId(entry.name) || ReadOwnRecord(directory, entry.name))) continue;
        if (formlet::DeleteFile(directory + "/" + entry.name)) removed.push_back(entry.name);
    }
    return removed;
}

void DeleteRecord(const std::string& directory, std::string_view sid) {
    // The check keeps a sid holding "/" or ".." from naming a file outside the directory; any
    // other sid is ignored.
    if (IsSessionId(sid)) formlet::DeleteFile(directory + "/" + std::string(sid));
}

}  // namespace front
