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

void CopyFile(int sourceDirectory, int targetDirectory, const char* name, const std::string& what) {
    FileDescriptor source(CheckedSystemCall(("open " + what).c_str(), [&] {
        return ::openat(sourceDirectory, name, O_RDONLY | O_CLOEXEC);
    }));
    FileDescriptor target(CheckedSystemCall(("create " + what).c_str(), [&] {
        return ::openat(targetDirectory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
    }));
    for (;;) {
        const ssize_t sent = CheckedSystemCall(("copy " + what).c_str(), [&] {
            return ::sendfile(target.get(), source.get(), nullptr, 1 << 20);
        });
        if (sent == 0) return;
    }
}

void LinkOrCopyFile(int sourceDirectory, int targetDirectory, const char* name,
                    const std::string& what) {
    const int linked = RetryOnInterrupt(
        [&] { return ::linkat(sourceDirectory, name, targetDirectory, name, AT_SYMLINK_FOLLOW); });
    if (linked == 0) return;
    if (errno != EXDEV && errno != EPERM && errno != EMLINK) {
        formlet::ThrowSystemError(("link " + what).c_str(), errno);
    }
    CopyFile(sourceDirectory, targetDirectory, name, what);
}

void FillDirectory(int sourceDirectory, int targetDirectory, const std::string& source, int depth) {
    FileDescriptor listing(CheckedSystemCall(("open " + source).c_str(), [&] {
        return ::openat(sourceDirectory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }));
    DirectoryStream stream = StreamOf(std::move(listing));
    while (const dirent* entry = ::readdir(stream.get())) {
        if (IsDotOrDotDot(entry->d_name)) continue;
        const std::string what = source + "/" + entry->d_name;
        struct stat status {};
        if (::fstatat(sourceDirectory, entry->d_name, &status, 0) != 0) continue;  // vanished
        if (S_ISREG(status.st_mode)) {
            LinkOrCopyFile(sourceDirectory, targetDirectory, entry->d_name, what);
        } else if (S_ISDIR(status.st_mode) && depth < kDeepestStaticTree) {
            CheckedSystemCall(("mkdir " + what).c_str(),
                              [&] { return ::mkdirat(targetDirectory, entry->d_name, 0700); });
            FileDescriptor from(CheckedSystemCall(("open " + what).c_str(), [&] {
                return ::openat(sourceDirectory, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            }));
            FileDescriptor to(CheckedSystemCall(("open " + what).c_str(), [&] {
                return ::openat(targetDirectory, entry->d_name,
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }));
            FillDirectory(from.get(), to.get(), what, depth + 1);
        }
    }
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
        FileDescriptor inner(RetryOnInterrupt([&] {
            return ::openat(directory, entry->d_name,
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }));
        if (!inner.valid() || !RemoveEntriesAt(inner.get()) ||
            ::unlinkat(directory, entry->d_name, AT_REMOVEDIR) != 0) {
            removed = false;
        }
    }
    return removed;
}

}  // namespace

void MakePageDirectory(const std::string& directory, const std::string& staticFiles) {
    CheckedSystemCall(("mkdir " + directory).c_str(),
                      [&] { return ::mkdir(directory.c_str(), 0700); });
    if (staticFiles.empty()) return;
    FileDescriptor from(CheckedSystemCall(("open " + staticFiles).c_str(), [&] {
        return ::open(staticFiles.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }));
    FileDescriptor to(CheckedSystemCall(("open " + directory).c_str(), [&] {
        return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }));
    FillDirectory(from.get(), to.get(), staticFiles, 0);
}

bool RemoveTree(const std::string& path) {
    FileDescriptor directory(RetryOnInterrupt(
        [&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
    if (!directory.valid()) {
        if (errno == ENOENT) return true;
        return ::unlink(path.c_str()) == 0;  // a file or a link where the directory was
    }
    const bool emptied = RemoveEntriesAt(directory.get());
    return ::rmdir(path.c_str()) == 0 && emptied;
}

}  // namespace front
