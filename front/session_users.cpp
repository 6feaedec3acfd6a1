/*
 * Hands out user ids from a fixed range, reusing given-back ids before fresh ones. taken_ alone
 * records which ids are in use; the returned_ list and the neverTaken_ cursor only propose
 * candidates that an insert into taken_ then confirms.
 */
#include "front/session_users.h"

#include <pwd.h>

#include <charconv>

namespace front {

SessionUsers::SessionUsers(uid_t first, uid_t last)
    : first_(first), last_(last), neverTaken_(first) {}

std::optional<uid_t> SessionUsers::Take() {
    while (!returned_.empty()) {
        const uid_t uid = returned_.back();
        returned_.pop_back();
        // An id given back and later adopted with TakeAdopted still sits in returned_; its insert
        // fails and it is passed over.
        if (taken_.insert(uid).second) return uid;
    }
    // Ids an adopted session holds are passed over.
    while (neverTaken_ <= last_) {
        const uid_t uid = neverTaken_++;
        if (taken_.insert(uid).second) return uid;
    }
    return std::nullopt;
}

bool SessionUsers::TakeAdopted(uid_t uid) { return Contains(uid) && taken_.insert(uid).second; }

void SessionUsers::GiveBack(uid_t uid) {
    if (taken_.erase(uid) == 1) returned_.push_back(uid);
}

std::optional<std::string> AccountInRange(std::pair<uid_t, uid_t> range) {
    std::optional<std::string> found;
    ::setpwent();
    // The first account of the database in range wins; setpwent rewinds the scan and endpwent
    // closes it.
    while (const passwd* account = ::getpwent()) {
        if (account->pw_uid >= range.first && account->pw_uid <= range.second) {
            found = account->pw_name;
            break;
        }
    }
    ::endpwent();
    return found;
}

std::optional<std::pair<uid_t, uid_t>> ParseUserRange(const std::string& text) {
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) return std::nullopt;
    const auto number = [](std::string_view digits) -> std::optional<uid_t> {
        unsigned long long value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
            value == 0 || value >= 0xFFFFFFFFULL) {
            return std::nullopt;
        }
        return static_cast<uid_t>(value);
    };
    const std::string_view whole(text);
    const auto first = number(whole.substr(0, dash));
    const auto last = number(whole.substr(dash + 1));
    if (!first || !last || *first > *last) return std::nullopt;
    return std::pair{*first, *last};
}

}  // namespace front
