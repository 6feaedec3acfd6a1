#include "front/page_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "engine/os/system_call.h"
#include "formlet/error.h"

namespace front {

using formlet::CheckedSystemCall;
using formlet::FileDescriptor;
using formlet::RetryOnInterrupt;

namespace {

// Static trees deeper than this are not followed further: a loop of directory links would
// otherwise never end.
constexpr int kDeepestStaticTree = 8;

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using DirectoryStream = std::unique_ptr<DIR, DirectoryCloser>;

// The directory open at `fd` as a stream; the stream owns the descriptor.
DirectoryStream StreamOf(FileDescriptor fd) {
    DIR* stream = ::fdopendir(fd.get());
    if (stream == nullptr) formlet::ThrowSystemError("fdopendir", errno);
    fd.release();
    return DirectoryStream(stream);
}

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Where a session's files go: the session's user, or this process's when there is none.
struct Target {
    int directory;
    const std::optional<SessionUser>& user;
};

void GiveToUser(int fd, const std::optional<SessionUser>& user, const std::string& what) {
    if (!user) return;
    CheckedSystemCall(("chown " + what).c_str(),
                      [&] { return ::fchown(fd, user->uid, user->gid); });
}

void CopyFile(int sourceDirectory, const Target& target, const char* name,
              const std::string& what) {
    FileDescriptor source(CheckedSystemCall(("open " + what).c_str(), [&] {
        return ::openat(sourceDirectory, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }));
    FileDescriptor copy(CheckedSystemCall(("create " + what).c_str(), [&] {
        return ::openat(target.directory, name,
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }));
    GiveToUser(copy.get(), target.user, what);
    for (;;) {
        const ssize_t sent = CheckedSystemCall(("copy " + what).c_str(), [&] {
            return ::sendfile(copy.get(), source.get(), nullptr, 1 << 20);
        });
        if (sent == 0) return;
    }
}

void LinkOrCopyFile(int sourceDirectory, const Target& target, const char* name,
                    const struct stat& status, const std::string& what) {
    // A file not every user may read is copied: a link would keep its owner and mode, which the
    // session's user may not read.
    if (status.st_mode & S_IROTH) {
        // Without AT_SYMLINK_FOLLOW: a link put in the file's place meanwhile is linked as the
        // link it is, never its target.
        const int linked = RetryOnInterrupt(
            [&] { return ::linkat(sourceDirectory, name, target.directory, name, 0); });
        if (linked == 0) return;
        if (errno != EXDEV && errno != EPERM && errno != EMLINK) {
            formlet::ThrowSystemError(("link " + what).c_str(), errno);
        }
    }
    CopyFile(sourceDirectory, target, name, what);
}

void FillDirectory(int sourceDirectory, const Target& target, const std::string& source,
                   const std::string& below, int depth, std::vector<std::string>& skipped) {
    FileDescriptor listing(CheckedSystemCall(("open " + source).c_str(), [&] {
        return ::openat(sourceDirectory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }));
    DirectoryStream stream = StreamOf(std::move(listing));
    while (const dirent* entry = ::readdir(stream.get())) {
        if (IsDotOrDotDot(entry->d_name)) continue;
        const std::string what = source + "/" + entry->d_name;
        struct stat status {};
        if (::fstatat(sourceDirectory, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;  // vanished
        }
        if (S_ISLNK(status.st_mode)) {
            skipped.push_back(below + entry->d_name);
        } else if (S_ISREG(status.st_mode)) {
            LinkOrCopyFile(sourceDirectory, target, entry->d_name, status, what);
        } else if (S_ISDIR(status.st_mode) && depth < kDeepestStaticTree) {
            CheckedSystemCall(("mkdir " + what).c_str(),
                              [&] { return ::mkdirat(target.directory, entry->d_name, 0700); });
            FileDescriptor from(CheckedSystemCall(("open " + what).c_str(), [&] {
                return ::openat(sourceDirectory, entry->d_name,
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }));
            FileDescriptor to(CheckedSystemCall(("open " + what).c_str(), [&] {
                return ::openat(target.directory, entry->d_name,
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }));
            FillDirectory(from.get(), Target{to.get(), target.user}, what,
                          below + entry->d_name + "/", depth + 1, skipped);
            // Given away once filled: this process may no longer write into it then.
            GiveToUser(to.get(), target.user, what);
        }
    }
}

// The directory `name` of `parent` open for reading, taken back from whoever owns it, without
// following a link at its name; invalid when that fails.
FileDescriptor OpenToEmpty(int parent, const char* name) {
    FileDescriptor place(RetryOnInterrupt(
        [&] { return ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
    if (!place.valid()) return place;
    struct stat status {};
    if (::fstat(place.get(), &status) != 0) return FileDescriptor();
    // Through the descriptor, so that nothing put at the name meanwhile is changed.
    if (status.st_uid != ::geteuid()) {
        ::fchownat(place.get(), "", ::geteuid(), static_cast<gid_t>(-1), AT_EMPTY_PATH);
    }
    if ((status.st_mode & 0700) != 0700) {
        const std::string self = "/proc/self/fd/" + std::to_string(place.get());
        ::chmod(self.c_str(), 0700);
    }
    return FileDescriptor(RetryOnInterrupt(
        [&] { return ::openat(place.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
}

bool RemoveEntriesAt(int directory) {
    FileDescriptor listing(RetryOnInterrupt(
        [&] { return ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!listing.valid()) return false;
    DirectoryStream stream = StreamOf(std::move(listing));
    bool removed = true;
    while (const dirent* entry = ::readdir(stream.get())) {
        if (IsDotOrDotDot(entry->d_name)) continue;
        if (::unlinkat(directory, entry->d_name, 0) == 0 || errno == ENOENT) continue;
        // A directory: emptied through a descriptor that refuses to follow a link, then removed.
        FileDescriptor inner = OpenToEmpty(directory, entry->d_name);
        if (!inner.valid() || !RemoveEntriesAt(inner.get()) ||
            ::unlinkat(directory, entry->d_name, AT_REMOVEDIR) != 0) {
            removed = false;
        }
    }
    return removed;
}

}  // namespace

std::vector<std::string> MakePageDirectory(const std::string& directory,
                                           const std::string& staticFiles,
                                           const std::optional<SessionUser>& user) {
    CheckedSystemCall(("mkdir " + directory).c_str(),
                      [&] { return ::mkdir(directory.c_str(), 0700); });
    FileDescriptor to(CheckedSystemCall(("open " + directory).c_str(), [&] {
        return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }));
    std::vector<std::string> skipped;
    if (!staticFiles.empty()) {
        FileDescriptor from(CheckedSystemCall(("open " + staticFiles).c_str(), [&] {
            return ::open(staticFiles.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }));
        FillDirectory(from.get(), Target{to.get(), user}, staticFiles, "", 0, skipped);
    }
    // Given away once filled: this process may no longer write into it then. The mode is set
    // first, while the directory is still this process's: changing the mode of another user's
    // file takes more than CAP_CHOWN.
    if (user) {
        CheckedSystemCall(("chmod " + directory).c_str(), [&] { return ::fchmod(to.get(), 0710); });
        CheckedSystemCall(("chown " + directory).c_str(),
                          [&] { return ::fchown(to.get(), user->uid, ::getegid()); });
    }
    return skipped;
}

bool RemoveTree(const std::string& path) {
    FileDescriptor directory = OpenToEmpty(AT_FDCWD, path.c_str());
    if (!directory.valid()) {
        if (errno == ENOENT) return true;
        // A file or a link where the directory was, or an empty directory that could not be
        // opened (no descriptor left): both go without one.
        return ::unlink(path.c_str()) == 0 || ::rmdir(path.c_str()) == 0;
    }
    const bool emptied = RemoveEntriesAt(directory.get());
    return ::rmdir(path.c_str()) == 0 && emptied;
}

}  // namespace front
