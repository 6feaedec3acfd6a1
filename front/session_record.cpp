#include "front/session_record.h"

#include <fcntl.h>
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
    for (std::size_t pair = 0; pair < text.size(); pair += 2) {
        if (text[pair] == '0' && text[pair + 1] == '0') return false;
    }
    return true;
}

std::string RecordText(const SessionRecord& record) {
    return std::to_string(record.pid) + " " + std::to_string(record.startTime) + " " +
           (record.assigned ? "assigned" : "pooled") + "\n";
}

std::optional<SessionRecord> ParseRecord(std::string_view sid, std::string_view text) {
    if (!IsSessionId(sid) || !text.ends_with('\n')) return std::nullopt;
    text.remove_suffix(1);
    const std::vector<std::string_view> fields = formlet::SplitView(text, " ");
    if (fields.size() != 3) return std::nullopt;
    const auto pid = WholeNumber<pid_t>(fields[0]);
    const auto startTime = WholeNumber<unsigned long long>(fields[1]);
    if (!pid || *pid < 1 || !startTime || (fields[2] != "assigned" && fields[2] != "pooled")) {
        return std::nullopt;
    }
    return SessionRecord{std::string(sid), *pid, *startTime, fields[2] == "assigned"};
}

void WriteRecord(const std::string& directory, const SessionRecord& record) {
    const std::string path = directory + "/" + record.sid;
    const std::string part = path + ".part";
    const std::string text = RecordText(record);
    {
        // The ".part" file is the front's own: one left by a stopped front is replaced, and a
        // link in its place is refused rather than followed.
        ::unlink(part.c_str());
        FileDescriptor file(CheckedSystemCall(("create " + part).c_str(), [&] {
            return ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        }));
        const ssize_t written = CheckedSystemCall(("write " + part).c_str(), [&] {
            return ::write(file.get(), text.data(), text.size());
        });
        if (static_cast<std::size_t>(written) != text.size()) {
            formlet::ThrowSystemError(("write " + part).c_str(), EIO);
        }
    }
    CheckedSystemCall(("rename " + part).c_str(),
                      [&] { return ::rename(part.c_str(), path.c_str()); });
}

std::vector<SessionRecord> ReadRecords(const std::string& directory) {
    std::vector<SessionRecord> records;
    for (const formlet::DirectoryEntry& entry : formlet::ListDirectory(directory)) {
        if (!entry.regular || !IsSessionId(entry.name)) continue;
        const std::optional<std::string> text =
            formlet::ReadWholeFile(directory + "/" + entry.name);
        if (!text) continue;
        if (auto record = ParseRecord(entry.name, *text)) records.push_back(std::move(*record));
    }
    return records;
}

void DeleteRecord(const std::string& directory, std::string_view sid) {
    if (IsSessionId(sid)) formlet::DeleteFile(directory + "/" + std::string(sid));
}

}  // namespace front
