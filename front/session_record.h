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
// process for good) and whether a visitor has been given the session yet.
struct SessionRecord {
    std::string sid;
    pid_t pid = 0;
    unsigned long long startTime = 0;
    bool assigned = false;
};

// The record's text, one line: "pid startTime assigned|pooled".
std::string RecordText(const SessionRecord& record);
// nullopt for anything that is not such a line.
std::optional<SessionRecord> ParseRecord(std::string_view sid, std::string_view text);

// Writes the record as `directory`/<sid>, replacing the one there at once (a front stopped
// half way leaves the old record or the new, never a part). Throws SystemError.
void WriteRecord(const std::string& directory, const SessionRecord& record);
// The records of `directory`; files that are no record are left out.
std::vector<SessionRecord> ReadRecords(const std::string& directory);
void DeleteRecord(const std::string& directory, std::string_view sid);

}  // namespace front
