#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formlet/date_time.h"

namespace formlet {

// File system access. Failures throw SystemError unless the function's result says otherwise.

// The whole content of a regular file; nullopt when it cannot be opened or is not a regular
// file (a directory, a device, a FIFO, which is not waited on). A read failure after opening
// throws.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Permission bits of files written here unless the caller asks for others: the owner's only.
inline constexpr unsigned kOwnerOnlyFileMode = 0600;

// Writing never follows a symbolic link at the file's name and never writes to anything but a
// regular file: such a name (a link, a FIFO, a device, a directory) fails with SystemError, and
// nothing is waited on (a FIFO without a reader is not waited for). A file created gets `mode`
// (less the process's umask); an existing file that allows more than `mode` is narrowed to it.
//
// Nor is a file ever written into while it has more than one hard link. The host's static
// files are hard-linked into every session's page directory, so writing into one through its
// name there (a page or an image's bitmap that happens to share its name) would change the
// installed original and every other session's copy. Such a file is replaced instead: the bytes
// go to a new file created beside it under a temporary name, which is then renamed over the
// name; the other links keep the old content, and the name's new file has the permissions the
// old one would have been left with. Nothing is left under the temporary name, whether the
// replacement succeeds or fails. A file with one link is written in place, as described below.

// A name in the same directory as `path` that nothing else uses yet, for a file that will be
// renamed over `path`: hidden, and made unique within the process by a counter and across
// processes by the process id.
std::string TemporaryNameBeside(const std::string& path);

// Creates the file or empties it, then writes the bytes.
void WriteWholeFile(const std::string& path, std::string_view bytes,
                    unsigned mode = kOwnerOnlyFileMode);

// Leaves the file holding exactly `bytes` without truncating it first: opens it (creating it
// when missing), writes the bytes at offset 0 and then, when it was longer, cuts it to their
// length. Replacing a file through truncate-on-open makes ext4 flush the data when the file is
// closed, which is costly for files rewritten on every request; rewriting in place avoids that,
// and so does leaving alone the length of a file that already has it.
void OverwriteFileInPlace(const std::string& path, std::string_view bytes,
                          unsigned mode = kOwnerOnlyFileMode);

// What tells one state of a file's content from another without reading it: writing to the
// file, replacing it or setting its times changes at least one of these (the change time is
// set by the system on every change and cannot be set back).
struct FileSignature {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const FileSignature&) const = default;
};

// The signature of a regular file; nullopt when it is missing or not a regular file.
std::optional<FileSignature> SignatureOfFile(const std::string& path);

// True when the file's last change lies at least `margin` before `now` (the real time). Only
// then does any later change surely get a later change time: times are stamped from a clock
// that advances in ticks (and by whole seconds on some file systems), so a change made in the
// same tick as the signature was taken can leave it as it was.
bool SignatureIsSettled(const FileSignature& signature, std::chrono::system_clock::time_point now,
                        std::chrono::nanoseconds margin = std::chrono::seconds(2));

// True when the file exists and holds exactly `bytes`. Sizes are compared before any content
// is read, so a file of another length costs one status call. A symbolic link at the name
// holds nothing: it is not followed.
bool FileHoldsExactly(const std::string& path, std::string_view bytes);

// Both are false when the path does not exist.
bool IsRegularFile(const std::string& path);
bool IsDirectory(const std::string& path);

// The file's modification time (local time); nullopt when it does not exist.
std::optional<DateTime> ModificationTime(const std::string& path);

struct DirectoryEntry {
    std::string name;
    bool regular = false;
    // When the file came into being: its birth time where the file system records one, else
    // its modification time. When the modification time is the earlier of the two (contents
    // copied or restored with their time stamps kept, or a file aged on purpose with
    // SetModificationTime) that earlier time is used, so a file is never younger than its
    // contents.
    DateTime created;
};

// The entries of a directory except "." and "..", in no particular order. Entries that vanish
// while the listing runs are left out. Throws SystemError when the directory can't be opened.
std::vector<DirectoryEntry> ListDirectory(const std::string& dir);

// False when the file could not be deleted (missing, a directory, no permission).
bool DeleteFile(const std::string& path);

// The absolute path with symbolic links, "." and ".." resolved; nullopt when it does not
// resolve to an existing file.
std::optional<std::string> CanonicalPath(const std::string& path);

// True when the path names an existing file and no component of it is a symbolic link, found
// with one lookup (resolving a path component by component costs one call per component).
// False where that cannot be told: a link on the way, a missing file, a kernel before 5.6.
bool ResolvesWithoutLinks(const std::string& path);

// Sets the file's modification time (local time), leaving its access time alone. Setting an
// earlier time makes a file look old to ListDirectory.
void SetModificationTime(const std::string& path, DateTime when);

// Writes the text to standard error whole, as far as standard error takes it: a failed write
// ends it quietly, as there is nowhere else to report to.
void WriteToStandardError(std::string_view text);

// A fresh, private directory, made by mkdtemp under $TMPDIR (or /tmp when it is unset or empty)
// as "<prefix>-XXXXXX" with mode 0700, so that only the process's user reaches what is put in
// it. Removed with everything in it when the object is destroyed: a symbolic link inside is
// removed itself, never followed, so what it points to stays as it was. Throws SystemError when
// the directory cannot be made.
class TemporaryDirectory {
  public:
    explicit TemporaryDirectory(std::string_view prefix = "formlet");
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string File(std::string_view name) const;

  private:
    std::string path_;
};

}  // namespace formlet
