#include "engine/os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/os/system_call.h"
#include "formlet/error.h"

namespace formlet {
namespace {

// CheckedSystemCall for a call on a path: the failure names the call and the path ("open
// /dir/file"). The message is put together only when the call fails, not for every call.
template <typename Call>
auto CheckedFileCall(const char* call, const std::string& path, Call&& run) {
    auto result = RetryOnInterrupt(std::forward<Call>(run));
    if (result == -1) {
        const int error = errno;
        ThrowSystemError((std::string(call) + " " + path).c_str(), error);
    }
    return result;
}

// A regular file opened for writing, with what its status showed when it was opened.
struct WritableFile {
    FileDescriptor fd;
    nlink_t links = 0;
    mode_t permissions = 0;
    off_t size = 0;
};

// Opens a regular file for writing, creating it with `mode` when missing, without following a
// link at its name and without waiting on a FIFO (O_NONBLOCK makes opening one without a reader
// fail, and has no effect on a regular file); anything else found there is refused before a
// byte is written. The file is neither truncated nor changed otherwise: whether it may be
// written into depends on its link count, known only once it is open.
WritableFile OpenForWriting(const std::string& path, unsigned mode) {
    WritableFile file;
    file.fd = FileDescriptor(CheckedFileCall("open", path, [&] {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                      static_cast<mode_t>(mode));
    }));
    struct stat status {};
    CheckedFileCall("fstat", path, [&] { return ::fstat(file.fd.get(), &status); });
    if (!S_ISREG(status.st_mode))
        ThrowSystemError(("open " + path + ": not a regular file").c_str(), EINVAL);
    file.links = status.st_nlink;
    file.permissions = status.st_mode & 07777;
    file.size = status.st_size;
    return file;
}

// Takes away from a file written in place the permission bits beyond `mode`.
void NarrowPermissions(const WritableFile& file, unsigned mode, const std::string& path) {
    const mode_t kept = file.permissions & static_cast<mode_t>(mode);
    if (kept != file.permissions) {
        CheckedFileCall("fchmod", path, [&] { return ::fchmod(file.fd.get(), kept); });
    }
}

void WriteAllAt(int fd, std::string_view bytes, off_t offset, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t written = CheckedFileCall(
            "write", path, [&] { return ::pwrite(fd, bytes.data(), bytes.size(), offset); });
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
}

// Creates a new file beside `path` under a temporary name, never following or reusing
// anything already at that name; a name taken (left behind by an earlier process with the same
// id) is passed over for the next.
FileDescriptor CreateFileBeside(const std::string& path, mode_t permissions,
                                std::string& temporary) {
    constexpr int kAttempts = 100;
    for (int attempt = 1;; ++attempt) {
        temporary = TemporaryNameBeside(path);
        const int fd = RetryOnInterrupt([&] {
            return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          permissions);
        });
        if (fd != -1) return FileDescriptor(fd);
        const int error = errno;
        if (error != EEXIST || attempt == kAttempts) {
            ThrowSystemError(("create " + temporary).c_str(), error);
        }
    }
}

// Puts a new file holding `bytes` at `path` in place of the one there, which other names
// share: the bytes go to a new file under a temporary name beside it, which is then renamed
// over `path`. The other names keep the old file and its content. The new file gets
// `permissions` exactly, whatever the umask, as the file rewritten in place would have. When
// anything fails, the temporary file is removed and `path` is left as it was.
void ReplaceSharedFile(const std::string& path, std::string_view bytes, mode_t permissions) {
    std::string temporary;
    FileDescriptor fd = CreateFileBeside(path, permissions, temporary);
    try {
        CheckedFileCall("fchmod", temporary, [&] { return ::fchmod(fd.get(), permissions); });
        WriteAllAt(fd.get(), bytes, 0, temporary);
        fd.Reset();
        CheckedFileCall("rename over", path,
                        [&] { return ::rename(temporary.c_str(), path.c_str()); });
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

// Leaves the file at `path` holding `bytes` by the one rule every write follows: a file that
// other names share (more than one hard link; the host's static files are linked into every
// session's page directory) is never written into, as that would change every name's content:
// it is replaced. A file of its own is opened once and handed to `rewrite`, which writes the
// bytes into it; its permissions are first narrowed to `mode`.
template <typename Rewrite>
void WriteFileByRule(const std::string& path, std::string_view bytes, unsigned mode,
                     Rewrite&& rewrite) {
    WritableFile file;
    try {
        file = OpenForWriting(path, mode);
    } catch (const SystemError& failure) {
        // A shared file this process may not write into (a static file of another owner) is
        // replaced all the same: the name is the writer's, the file is not.
        struct stat status {};
        if (failure.errorNumber() != EACCES || ::lstat(path.c_str(), &status) != 0 ||
            !S_ISREG(status.st_mode) || status.st_nlink < 2) {
            throw;
        }
        ReplaceSharedFile(path, bytes, (status.st_mode & 07777) & static_cast<mode_t>(mode));
        return;
    }
    if (file.links > 1) {
        const mode_t permissions = file.permissions & static_cast<mode_t>(mode);
        file.fd.Reset();
        ReplaceSharedFile(path, bytes, permissions);
        return;
    }
    NarrowPermissions(file, mode, path);
    rewrite(file);
}

// The size of an open file whose kind is not known yet, when it is a regular file.
std::optional<std::size_t> RegularFileSize(int fd, const std::string& path) {
    struct stat status {};
    CheckedFileCall("fstat", path, [&] { return ::fstat(fd, &status); });
    if (!S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<std::size_t>(status.st_size);
}

// The end of an open file (its size, for a regular file), found without a status call, which
// costs several times more; -1 where the file has no end to seek (a pipe, some /proc files).
// Seeking does not tell a regular file from a device or directory: callers that rely on the
// kind ask RegularFileSize whenever the end is 0, unusually large, or disagrees with a read.
off_t SeekableEnd(int fd) { return ::lseek(fd, 0, SEEK_END); }

// Sizes up to this are taken from the file's end without asking for its kind first; a
// directory's end is far beyond it, a character device's is 0.
constexpr off_t kTrustedEnd = off_t{16} << 20;

bool StatusOf(const std::string& path, struct stat& status) {
    return RetryOnInterrupt([&] { return ::stat(path.c_str(), &status); }) == 0;
}

}  // namespace

std::string TemporaryNameBeside(const std::string& path) {
    static std::atomic<unsigned long> counter{0};
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return directory + ".formlet-write-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    // Opening without blocking: a FIFO must not wait for a writer before it is turned away.
    // Reading leaves the access time alone where the file is ours: a page file read back right
    // after it was written would otherwise have its inode written again for every request.
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    FileDescriptor fd(RetryOnInterrupt([&] { return ::open(path.c_str(), kFlags | O_NOATIME); }));
    if (!fd.valid() && errno == EPERM) {
        fd = FileDescriptor(RetryOnInterrupt([&] { return ::open(path.c_str(), kFlags); }));
    }
    if (!fd.valid()) return std::nullopt;

    // The size is a hint only: the file may grow or shrink while it is read. One byte more than
    // the hint is asked for, so a file of the hinted length is read in one call and a longer one
    // shows itself.
    bool regular = false;
    std::size_t hint = 0;
    const off_t end = SeekableEnd(fd.get());
    if (end > 0 && end <= kTrustedEnd) {
        hint = static_cast<std::size_t>(end);
    } else {
        const std::optional<std::size_t> size = RegularFileSize(fd.get(), path);
        if (!size) return std::nullopt;
        regular = true;
        hint = *size;
    }
    std::string content(hint + 1, '\0');
    std::size_t total = 0;
    for (;;) {
        if (total == content.size()) {
            // More bytes than the end said: a growing file, or no regular file at all.
            if (!regular) {
                if (!RegularFileSize(fd.get(), path)) return std::nullopt;
                regular = true;
            }
            content.resize(std::max<std::size_t>(2 * content.size(), 16384));
        }
        const ssize_t got = RetryOnInterrupt([&] {
            return ::pread(fd.get(), content.data() + total, content.size() - total,
                           static_cast<off_t>(total));
        });
        if (got == -1) {
            const int error = errno;
            if (!regular && !RegularFileSize(fd.get(), path)) return std::nullopt;  // a directory
            ThrowSystemError(("read " + path).c_str(), error);
        }
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
        if (total == hint) break;  // the length the file had when it was opened
    }
    content.resize(total);
    return content;
}

void WriteWholeFile(const std::string& path, std::string_view bytes, unsigned mode) {
    WriteFileByRule(path, bytes, mode, [&](const WritableFile& file) {
        // Truncated only after its links were counted, and only when there is anything to cut.
        if (file.size != 0) {
            CheckedFileCall("ftruncate", path, [&] { return ::ftruncate(file.fd.get(), 0); });
        }
        WriteAllAt(file.fd.get(), bytes, 0, path);
    });
}

void OverwriteFileInPlace(const std::string& path, std::string_view bytes, unsigned mode) {
    WriteFileByRule(path, bytes, mode, [&](const WritableFile& file) {
        WriteAllAt(file.fd.get(), bytes, 0, path);
        // The file is cut only when it was longer than the new bytes: cutting a file to the
        // length it already has still costs ext4 a journal transaction, several times the
        // write itself.
        if (static_cast<std::size_t>(file.size) > bytes.size()) {
            CheckedFileCall("ftruncate", path, [&] {
                return ::ftruncate(file.fd.get(), static_cast<off_t>(bytes.size()));
            });
        }
    });
}

bool FileHoldsExactly(const std::string& path, std::string_view bytes) {
    FileDescriptor fd(RetryOnInterrupt(
        [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW); }));
    if (!fd.valid()) return false;
    // A file of another length costs no read; an end of 0 or none (a device, a pipe, or an
    // empty file) is asked about.
    const off_t end = SeekableEnd(fd.get());
    if (end > 0 && end != static_cast<off_t>(bytes.size())) return false;
    if (end <= 0) {
        const std::optional<std::size_t> size = RegularFileSize(fd.get(), path);
        if (!size || *size != bytes.size()) return false;
    }
    // Compared in large pieces, in room kept for the thread: a page's pictures are compared on
    // every build, so few reads matter. The last read asks for one byte more than is left, so
    // that a file grown meanwhile shows itself without a read of its own.
    constexpr std::size_t kChunk = 64 * 1024;
    thread_local const std::unique_ptr<char[]> chunk(new char[kChunk + 1]);
    off_t offset = 0;
    for (;;) {
        const bool last = bytes.size() <= kChunk;
        const std::size_t want = last ? bytes.size() + 1 : kChunk;
        const std::size_t expected = last ? bytes.size() : kChunk;
        std::size_t got = 0;
        while (got < expected) {
            const ssize_t read = CheckedFileCall("read", path, [&] {
                return ::pread(fd.get(), chunk.get() + got, want - got,
                               offset + static_cast<off_t>(got));
            });
            if (read == 0) break;
            got += static_cast<std::size_t>(read);
        }
        if (got != expected || std::memcmp(chunk.get(), bytes.data(), expected) != 0) return false;
        if (last) return true;
        bytes.remove_prefix(kChunk);
        offset += static_cast<off_t>(kChunk);
    }
}

std::optional<FileSignature> SignatureOfFile(const std::string& path) {
    struct stat status {};
    if (!StatusOf(path, status) || !S_ISREG(status.st_mode)) return std::nullopt;
    const auto nanoseconds = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return FileSignature{static_cast<std::uint64_t>(status.st_dev),
                         static_cast<std::uint64_t>(status.st_ino),
                         static_cast<std::int64_t>(status.st_size), nanoseconds(status.st_mtim),
                         nanoseconds(status.st_ctim)};
}

bool SignatureIsSettled(const FileSignature& signature, std::chrono::system_clock::time_point now,
                        std::chrono::nanoseconds margin) {
    const auto nowNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    return signature.changedNs <= nowNs - margin.count();
}

bool IsRegularFile(const std::string& path) {
    struct stat status {};
    return StatusOf(path, status) && S_ISREG(status.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat status {};
    return StatusOf(path, status) && S_ISDIR(status.st_mode);
}

std::optional<DateTime> ModificationTime(const std::string& path) {
    struct stat status {};
    if (!StatusOf(path, status)) return std::nullopt;
    return DateTimeFromFileTime(status.st_mtim);
}

std::vector<DirectoryEntry> ListDirectory(const std::string& dir) {
    struct CloseDirectory {
        void operator()(DIR* handle) const { ::closedir(handle); }
    };
    std::unique_ptr<DIR, CloseDirectory> handle(::opendir(dir.c_str()));
    if (!handle) ThrowSystemError(("opendir " + dir).c_str(), errno);
    const int dirFd = ::dirfd(handle.get());

    std::vector<DirectoryEntry> entries;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(handle.get());
        if (entry == nullptr) {
            if (errno != 0) ThrowSystemError(("readdir " + dir).c_str(), errno);
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;

        struct statx status {};
        const int result = RetryOnInterrupt([&] {
            return ::statx(dirFd, entry->d_name, AT_STATX_SYNC_AS_STAT,
                           STATX_TYPE | STATX_MTIME | STATX_BTIME, &status);
        });
        if (result != 0) continue;  // removed since readdir saw it, or a dangling link

        const timespec modified{status.stx_mtime.tv_sec, status.stx_mtime.tv_nsec};
        timespec created = modified;
        if ((status.stx_mask & STATX_BTIME) != 0) {
            const timespec born{status.stx_btime.tv_sec, status.stx_btime.tv_nsec};
            if (born.tv_sec < modified.tv_sec ||
                (born.tv_sec == modified.tv_sec && born.tv_nsec < modified.tv_nsec)) {
                created = born;
            }
        }
        entries.push_back(DirectoryEntry{std::string(name), S_ISREG(status.stx_mode),
                                         DateTimeFromFileTime(created)});
    }
    return entries;
}

bool DeleteFile(const std::string& path) {
    return RetryOnInterrupt([&] { return ::unlink(path.c_str()); }) == 0;
}

std::optional<std::string> CanonicalPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

bool ResolvesWithoutLinks(const std::string& path) {
#ifdef SYS_openat2
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = RetryOnInterrupt(
        [&] { return ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how); });
    if (fd < 0) return false;
    FileDescriptor opened(static_cast<int>(fd));
    return true;
#else
    (void)path;
    return false;
#endif
}

void SetModificationTime(const std::string& path, DateTime when) {
    const auto sinceEpoch = ToTimePoint(when).time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(seconds.count()),
         static_cast<long>(std::chrono::nanoseconds(sinceEpoch - seconds).count())},
    };
    CheckedFileCall("utimensat", path,
                    [&] { return ::utimensat(AT_FDCWD, path.c_str(), times, 0); });
}

void WriteToStandardError(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written =
            RetryOnInterrupt([&] { return ::write(STDERR_FILENO, text.data(), text.size()); });
        if (written <= 0) return;  // nowhere else to report to
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

TemporaryDirectory::TemporaryDirectory(std::string_view prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/";
    pattern.append(prefix).append("-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) {
        ThrowSystemError(("mkdtemp " + pattern).c_str(), errno);
    }
    path_ = std::move(pattern);
}

TemporaryDirectory::~TemporaryDirectory() {
    // remove_all looks at every entry without following it: a link is unlinked, and only real
    // directories are descended into. Removal failures are ignored: a destructor has no one to
    // report them to, and a stray directory under the temporary folder does no harm.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TemporaryDirectory::File(std::string_view name) const {
    return path_ + "/" + std::string(name);
}

}  // namespace formlet
