/*
 * Wraps POSIX file calls for the engine: reading and writing whole files, comparing a file with
 * given bytes, querying type and times, listing a directory, resolving canonical paths and a
 * temporary directory that removes itself. Calls that must succeed fail through CheckedSystemCall
 * or ThrowSystemError, with the path in the message. Probes such as opening for a read or stat
 * report failure as nullopt or false instead. Descriptors are held in FileDescriptor, and reads
 * and writes loop so that short transfers are completed. The size from fstat is only a first
 * guess, because the file may change while it is read.
 */
#include "engine/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/platform/error.h"
#include "engine/platform/system_call.h"

namespace formlet {
namespace {

// CheckedSystemCall names the failing call; this overload lets the name carry the path.
template <typename Call>
auto CheckedSystemCall(const std::string& what, Call&& call) {
    // Forwards to the formlet-level CheckedSystemCall, so a message such as "open /tmp/x" names
    // both the call and the path.
    return formlet::CheckedSystemCall(what.c_str(), std::forward<Call>(call));
}

// Creates the file when it is absent, with mode 0666 before the umask; extraFlags is O_TRUNC for a
// full rewrite, or 0 to keep the old content in place.
FileDescriptor OpenForWriting(const std::string& path, int extraFlags) {
    return FileDescriptor(CheckedSystemCall("open " + path, [&] {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | extraFlags, 0666);
    }));
}

// pwrite may write fewer bytes than asked, so the loop moves both the view and the file offset on
// by what was written until nothing is left; 10 bytes written as 6 and then 4 end at offset 10.
// pwrite leaves the descriptor's own position unchanged.
void WriteAllAt(int fd, std::string_view bytes, off_t offset, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t written = CheckedSystemCall(
            "write " + path, [&] { return ::pwrite(fd, bytes.data(), bytes.size(), offset); });
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
}

// Reads up to `size` bytes, fewer only at the end of the file.
std::size_t ReadFully(int fd, char* buffer, std::size_t size, const std::string& path) {
    std::size_t total = 0;
    // A read of 0 means end of file and stops the loop early; a partial read just continues at
    // buffer + total.
    while (total < size) {
        const ssize_t got = CheckedSystemCall(
            "read " + path, [&] { return ::read(fd, buffer + total, size - total); });
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

// stat follows symbolic links, so a link reports its target's type and time; any failure,
// including a missing path, gives false.
bool StatusOf(const std::string& path, struct stat& status) {
    return RetryOnInterrupt([&] { return ::stat(path.c_str(), &status); }) == 0;
}

}  // namespace

// A file that cannot be opened, or is not a regular file, gives nullopt; other failures throw.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    FileDescriptor fd(RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!fd.valid()) return std::nullopt;
    struct stat status {};
    CheckedSystemCall("fstat " + path, [&] { return ::fstat(fd.get(), &status); });
    if (!S_ISREG(status.st_mode)) return std::nullopt;

    // The size is a hint only: the file may grow or shrink while it is read.
    std::string content(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t total = ReadFully(fd.get(), content.data(), content.size(), path);
    // If all st_size bytes arrived, the file may have grown, so the rest is read in 16 KiB chunks
    // until a short chunk marks the end; a file stat'ed at 10 bytes that now holds 12 yields 10
    // above and then 2 here in one chunk.
    if (total == content.size()) {
        char chunk[16384];
        while (std::size_t got = ReadFully(fd.get(), chunk, sizeof chunk, path)) {
            content.append(chunk, got);
            total += got;
            if (got < sizeof chunk) break;
        }
    }
    // Trims the buffer when the file shrank: 10 bytes reserved but 7 read leaves 7.
    content.resize(total);
    return content;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
    FileDescriptor fd = OpenForWriting(path, O_TRUNC);
    WriteAllAt(fd.get(), bytes, 0, path);
}

// Unlike WriteWholeFile, the file is not emptied on open: the new bytes are written over the old
// ones from offset 0, and only then is any longer old tail cut off, so old 10 bytes and new 4
// leave 4.
void OverwriteFileInPlace(const std::string& path, std::string_view bytes) {
    FileDescriptor fd = OpenForWriting(path, 0);
    WriteAllAt(fd.get(), bytes, 0, path);
    CheckedSystemCall("ftruncate " + path,
                      [&] { return ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())); });
}

// Gives false rather than throwing when the file cannot be opened or is not regular; a size that
// differs from bytes.size() answers without reading any content.
bool FileHoldsExactly(const std::string& path, std::string_view bytes) {
    FileDescriptor fd(RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!fd.valid()) return false;
    struct stat status {};
    CheckedSystemCall("fstat " + path, [&] { return ::fstat(fd.get(), &status); });
    if (!S_ISREG(status.st_mode) || static_cast<std::size_t>(status.st_size) != bytes.size()) {
        return false;
    }
    // Compares in chunks of at most 16 KiB; a read returning 0 before all of bytes is matched
    // means the file shrank after fstat.
    char chunk[16384];
    while (!bytes.empty()) {
        const std::size_t got =
            ReadFully(fd.get(), chunk, std::min(sizeof chunk, bytes.size()), path);
        if (got == 0 || std::memcmp(chunk, bytes.data(), got) != 0) return false;
        bytes.remove_prefix(got);
    }
    // Content matched; make sure the file did not grow meanwhile.
    return ReadFully(fd.get(), chunk, 1, path) == 0;
}

// Also false when stat fails, so a missing path is neither a file nor a directory.
bool IsRegularFile(const std::string& path) {
    struct stat status {};
    return StatusOf(path, status) && S_ISREG(status.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat status {};
    return StatusOf(path, status) && S_ISDIR(status.st_mode);
}

// nullopt when stat fails; for a symbolic link the time is the target's.
std::optional<DateTime> ModificationTime(const std::string& path) {
    struct stat status {};
    if (!StatusOf(path, status)) return std::nullopt;
    return DateTimeFromFileTime(status.st_mtim);
}

// Throws when the directory cannot be opened or read, but leaves out entries that vanish between
// readdir and statx instead of failing the listing; entries come in readdir's order, unsorted.
std::vector<DirectoryEntry> ListDirectory(const std::string& dir) {
    struct CloseDirectory {
        void operator()(DIR* handle) const { ::closedir(handle); }
    };
    std::unique_ptr<DIR, CloseDirectory> handle(::opendir(dir.c_str()));
    if (!handle) ThrowSystemError(("opendir " + dir).c_str(), errno);
    const int dirFd = ::dirfd(handle.get());

    std::vector<DirectoryEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on error, so errno is cleared first and only a
        // non-zero errno afterwards counts as an error.
        errno = 0;
        const dirent* entry = ::readdir(handle.get());
        if (entry == nullptr) {
            if (errno != 0) ThrowSystemError(("readdir " + dir).c_str(), errno);
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;

        struct statx status {};
        // statx resolves the name against the open directory's descriptor, so no full path is
        // built; symbolic links are followed because AT_SYMLINK_NOFOLLOW is not passed.
        const int result = RetryOnInterrupt([&] {
            return ::statx(dirFd, entry->d_name, AT_STATX_SYNC_AS_STAT,
                           STATX_TYPE | STATX_MTIME | STATX_BTIME, &status);
        });
        if (result != 0) continue;  // removed since readdir saw it, or a dangling link

        const timespec modified{status.stx_mtime.tv_sec, status.stx_mtime.tv_nsec};
        timespec created = modified;
        // The birth time is used only when the filesystem reports it (STATX_BTIME in stx_mask) and
        // it is earlier than the modification time; otherwise the modification time is used. Born
        // at 100.5 s and modified at 100.2 s gives 100.2 s.
        if ((status.stx_mask & STATX_BTIME) != 0) {
            const timespec born{status.stx_btime.tv_sec, status.stx_btime.tv_nsec};
            if (born.tv_sec < modified.tv_sec ||
                (born.tv_sec == modified.tv_sec && born.tv_nsec < modified.tv_nsec)) {
                created = born;
            }
        }
        // The regular-file flag comes from the target's status, so a link to a file counts as a
        // regular file.
        entries.push_back(DirectoryEntry{std::string(name), S_ISREG(status.stx_mode),
                                         DateTimeFromFileTime(created)});
    }
    return entries;
}

// True only when unlink succeeded; a missing file or a directory gives false instead of an
// exception.
bool DeleteFile(const std::string& path) {
    return RetryOnInterrupt([&] { return ::unlink(path.c_str()); }) == 0;
}

// realpath with a null buffer allocates its result with malloc, so it is released with free; any
// failure, such as a missing component, gives nullopt.
std::optional<std::string> CanonicalPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

void SetModificationTime(const std::string& path, DateTime when) {
    const auto sinceEpoch = ToTimePoint(when).time_since_epoch();
    // Flooring keeps the nanosecond part between 0 and 999999999 for times before the epoch: -1.25
    // s becomes -2 s and 750000000 ns.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    // times[0] is the access time, which UTIME_OMIT leaves unchanged; times[1] is the modification
    // time.
    const timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(seconds.count()),
         static_cast<long>(std::chrono::nanoseconds(sinceEpoch - seconds).count())},
    };
    CheckedSystemCall("utimensat " + path,
                      [&] { return ::utimensat(AT_FDCWD, path.c_str(), times, 0); });
}

TemporaryDirectory::TemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/formlet-XXXXXX";
    // mkdtemp replaces the six X characters in place and creates the directory with access for its
    // owner only, so the pattern string becomes the path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        ThrowSystemError(("mkdtemp " + pattern).c_str(), errno);
    }
    path_ = std::move(pattern);
}

TemporaryDirectory::~TemporaryDirectory() {
    // Removal failures are ignored: a destructor has no one to report them to, and a stray
    // directory under the temporary folder does no harm.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Only joins the strings: nothing is created or checked, and name is used as it stands, slashes
// included.
std::string TemporaryDirectory::File(std::string_view name) const {
    return path_ + "/" + std::string(name);
}

}  // namespace formlet
