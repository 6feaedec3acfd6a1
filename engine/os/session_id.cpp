#include "engine/os/session_id.h"

#include "engine/os/random_source.h"

namespace formlet {

std::string GenSessionID() {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(20);
    while (text.size() < 20) {
        // Bytes of 0 are drawn again so that every pair lies in 1..255 uniformly.
        const auto byte = static_cast<unsigned char>(RandomBytes(1)[0]);
        if (byte == 0) continue;
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

}  // namespace formlet
