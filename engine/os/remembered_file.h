#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "engine/os/files.h"

namespace formlet {

// What a caller makes of a file's bytes, kept together with the file's signature so that a file
// used on every request is read again only when it may have changed: while the file keeps the
// signature it had when it was read, asking costs one status call instead of an open, a read
// and a close. What is given is always what the file holds at the time of asking.
//
// The text is kept only once the file's last change is `settle` in the past: a change made in
// the same clock tick as an earlier one can leave the signature as it was, so a file changed
// moments ago is read again on every call until it has settled.
class RememberedFile {
  public:
    // Turns the file's bytes into the text kept; nullopt when the file cannot be read (missing,
    // not a regular file, no permission, or a read that failed).
    using Make = std::string (*)(const std::optional<std::string>& bytes);

    explicit RememberedFile(Make make, std::chrono::nanoseconds settle = std::chrono::seconds(2))
        : make_(make), settle_(settle) {}

    // What `make` gives for the file at `path` as it is now. The reference stays valid until
    // the next call.
    const std::string& Text(const std::string& path);

  private:
    Make make_;
    std::chrono::nanoseconds settle_;
    bool known_ = false;  // text_ is what the file at path_ with signature_ gives
    std::string path_;
    FileSignature signature_;
    std::string text_;
};

}  // namespace formlet
