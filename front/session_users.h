#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace front {

// The user ids sessions run as: a range set aside for them, from which each session takes an id
// of its own for its life and gives it back when it has ended and nothing of it runs any more.
// Taking and giving back cost the same however many sessions run.
class SessionUsers {
  public:
    SessionUsers(uid_t first, uid_t last);

    // An id no running session has; nullopt when every id of the range is taken.
    std::optional<uid_t> Take();
    // Marks an id taken by a session that outlived an earlier front; false when it lies outside
    // the range or is taken already.
    bool TakeAdopted(uid_t uid);
    // Gives an id back; ids not taken are ignored.
    void GiveBack(uid_t uid);

    bool Contains(uid_t uid) const { return uid >= first_ && uid <= last_; }
    std::size_t size() const { return static_cast<std::size_t>(last_ - first_) + 1; }
    std::size_t taken() const { return taken_.size(); }

  private:
    uid_t first_;
    uid_t last_;
    uid_t neverTaken_;             // every id from here to last_ has not been taken yet
    std::vector<uid_t> returned_;  // ids given back, taken again first
    std::unordered_set<uid_t> taken_;
};

// The name of an account of the system (the password database) whose user id lies in
// `range`; nullopt when none does. Such a range would give sessions an account's rights, and
// the front kills every process of a session's user.
std::optional<std::string> AccountInRange(std::pair<uid_t, uid_t> range);

// A range written "FIRST-LAST"; nullopt unless FIRST <= LAST, and neither is 0 or the id -1.
std::optional<std::pair<uid_t, uid_t>> ParseUserRange(const std::string& text);

}  // namespace front
