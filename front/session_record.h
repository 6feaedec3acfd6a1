#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace front {

// True for a session identifier as GenSessionID makes them: 20 upper-case hexadecimal digits
// in ten pairs, none of them "00". Everything that names a file after an identifier checks it.
bool IsSessionId(std::string_view text);

// What the front keeps on disk of a running session, so that a front started again finds the
// sessions of the one before it: the host's process id and start time (together they name one
// process for good), whether the session may have been given to a visitor (it is recorded so
// before it is offered to any), and the user id the session runs as (none in records of fronts
// that ran every session as their own user).
struct SessionRecord {
    std::string sid;
    pid_t pid = 0;
    unsigned long long startTime = 0;
    bool assigned = false;
    std::optional<uid_t> user;
};

// The record's text, one line: "pid startTime assigned|pooled uid".
std::string RecordText(const SessionRecord& record);
// nullopt for anything that is not such a line, or one of the same without the user id.
std::optional<SessionRecord> ParseRecord(std::string_view sid, std::string_view text);

// How long a written record must last. Every record is written to a temporary file and renamed
// over the old one, so a reader never sees a part of one, and a front stopped at any moment
// leaves the old record or the new for the next front to read. kPastMachineCrash also syncs the
// file and the directory before it returns, so that the record is on disk should the machine
// stop; that costs a journal commit, a few milliseconds and at times a hundred. A starting
// session needs only the first: its process ends with the machine anyway, and a record lost
// with it names nothing. A session recorded as given must never be taken for one that was not,
// and is synced (by RecordWriter, off the front's loop).
enum class RecordLasting { kPastFrontStop, kPastMachineCrash };

// Writes the record as `directory`/<sid>, lasting as `lasting` says. On a failure the temporary
// file is removed and SystemError thrown.
void WriteRecord(const std::string& directory, const SessionRecord& record, RecordLasting lasting);

// The records of `directory`. Only regular files with one link that this process's user owns
// are read: nobody else can have written them.
std::vector<SessionRecord> ReadRecords(const std::string& directory);

// Removes the files of `directory` named as a session that are not a usable record (temporary
// files left by a failed write, text that does not parse, files of another owner) and returns
// their names. Files named otherwise are left alone.
std::vector<std::string> RemoveUnusableRecords(const std::string& directory);

void DeleteRecord(const std::string& directory, std::string_view sid);

}  // namespace front
