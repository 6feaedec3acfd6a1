#include "engine/os/remembered_file.h"

#include "formlet/error.h"

namespace formlet {

const std::string& RememberedFile::Text(const std::string& path) {
    // The signature is taken before the bytes are read: should the file change in between, the
    // kept signature is the older one and the next call reads again.
    const std::optional<FileSignature> signature = SignatureOfFile(path);
    if (known_ && signature && *signature == signature_ && path == path_) return text_;

    known_ = false;
    std::optional<std::string> bytes;
    if (signature) {  // a missing file or one of another kind has nothing to read
        try {
            bytes = ReadWholeFile(path);
        } catch (const Error&) {
            // Opened but not readable: given to make_ like a file that cannot be opened.
        }
    }
    text_ = make_(bytes);
    if (signature && SignatureIsSettled(*signature, std::chrono::system_clock::now(), settle_)) {
        path_ = path;
        signature_ = *signature;
        known_ = true;
    }
    return text_;
}

}  // namespace formlet
