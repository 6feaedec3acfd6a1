#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

namespace formlet {

// The names a diagnosis has already been given for, so that each is told once: the engine
// traces a posted field that names no control the first time that field name arrives, not on
// every post of a page that still carries it.
//
// The names come from visitors, who can post as many and as long names as they like, so the
// set is bounded: it remembers at most kMaxNames names, each by its first kMaxNameLength
// bytes. Once it is full no further name is remembered or told, so whatever a visitor posts,
// the set holds at most kMaxNames * kMaxNameLength bytes of names and the trace gets at most
// kMaxNames lines from it.
class ReportedNames {
  public:
    static constexpr std::size_t kMaxNames = 64;
    static constexpr std::size_t kMaxNameLength = 128;

    // The part of `name` that is remembered and told: its first kMaxNameLength bytes.
    static std::string_view Remembered(std::string_view name);

    // True when the name (its remembered part) is told for the first time: it was not told
    // before and there is still room, and it is remembered from now on. False otherwise.
    bool FirstTime(std::string_view name);

    // Whether the set holds kMaxNames names, so that no new name will be told.
    bool Full() const { return names_.size() >= kMaxNames; }

  private:
    std::unordered_set<std::string> names_;
};

}  // namespace formlet
