/*
 * Looks up script-visible members by name, ignoring case. MemberTable keeps its entries in a list
 * and keeps an open-addressed index of slots that point into that list. A table's serial changes
 * whenever it is built, copied or gains an entry, and PropertyNames uses the table's address
 * together with its serial to reuse names it has already resolved. Object's Get, Set and Call all
 * look up Members().Find; Call first tries TryCallDynamic. NoteEdit advances a process-wide count
 * that EditCount reads.
 */
#include "formlet/object.h"

#include <algorithm>
#include <atomic>
#include <bit>

#include "engine/base/text.h"
#include "formlet/error.h"

namespace formlet {

namespace {

// Hash of a name with its letters folded to one case (OR 0x20 lower-cases ASCII letters; other
// bytes may collide, which the comparison sorts out).
std::uint64_t FoldedNameHash(std::string_view name) {
    // Each byte is ORed with 0x20 before it is mixed in, so 'A' and 'a' give the same hash.
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c) | 0x20u;
        hash *= 0x100000001b3u;
    }
    // Folds the high bits into the low ones, because SlotOf keeps only the low bits through its
    // mask.
    return hash ^ (hash >> 29);
}

// Serials tell one table from another that took its place at the same address; they only
// ever count up, whichever thread builds a table.
std::uint64_t NewTableSerial() {
    static std::atomic<std::uint64_t> last{0};
    // Pre-increment, so the first serial is 1.
    return ++last;
}

// The process's count of edits (see EditCount); a count, so any thread may move it on.
std::atomic<std::uint64_t> editCount{0};

// How many member tables PropertyNames remembers; kinds are few, but tables built per object
// must not make the list grow without bound.
constexpr std::size_t kRememberedTables = 32;

}  // namespace

MemberTable::MemberTable() : serial_(NewTableSerial()) {}

MemberTable::MemberTable(const MemberTable& other)
    : entries_(other.entries_), serial_(NewTableSerial()) {
    // The slots point into entries_, so copying other.slots_ would point into the source table.
    // Rebuilding with the same slot count points them at this table's own entries.
    Rebuild(other.slots_.size());
}

MemberTable& MemberTable::operator=(const MemberTable& other) {
    if (this != &other) {
        entries_ = other.entries_;
        Rebuild(other.slots_.size());
        serial_ = NewTableSerial();
    }
    return *this;
}

std::size_t MemberTable::SlotOf(std::string_view name) const {
    // The slot count is a power of two, so the mask keeps the low bits; with 16 slots the mask is
    // 15. Probing steps forward one slot at a time until it reaches an empty slot or a
    // case-insensitive match, which a table at most a quarter full always reaches.
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = static_cast<std::size_t>(FoldedNameHash(name)) & mask;
    while (slots_[slot] != nullptr && !EqualsIgnoreCase(slots_[slot]->name, name)) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

void MemberTable::Rebuild(std::size_t slotCount) {  // slotCount: 0 or a power of two
    slots_.assign(slotCount, nullptr);
    for (Named& entry : entries_) slots_[SlotOf(entry.name)] = &entry;
}

const Member* MemberTable::Find(std::string_view name) const {
    // An empty table has no slots, and masking with size minus one would wrap.
    if (slots_.empty()) return nullptr;
    const Named* entry = slots_[SlotOf(name)];
    return entry == nullptr ? nullptr : &entry->member;
}

// If the name already exists in any case, its member is returned, so a Get and a Set under the
// same name fill one entry. A new name is stored upper-cased.
Member& MemberTable::Entry(std::string_view name) {
    if (!slots_.empty()) {
        if (Named* entry = slots_[SlotOf(name)]) return entry->member;
    }
    entries_.push_back(Named{UpperCase(name), Member{}});
    // A new serial makes PropertyNames drop what it cached for this table before it gained the
    // entry.
    serial_ = NewTableSerial();
    // At most a quarter of the slots in use keeps the probes short.
    if (slots_.size() < 4 * entries_.size()) {
        // The first entry finds 0 slots, which is less than 4, and gets 16. The fifth entry finds
        // 16 < 20 and rebuilds with bit_ceil(max(16, 40)) = 64 slots.
        Rebuild(std::bit_ceil(std::max<std::size_t>(16, 8 * entries_.size())));
    } else {
        slots_[SlotOf(entries_.back().name)] = &entries_.back();
    }
    return entries_.back().member;
}

PropertyNames::PropertyNames(std::initializer_list<std::string_view> names)
    : names_(names.begin(), names.end()) {}

std::span<const Member* const> PropertyNames::Resolve(const Object& object) const {
    const MemberTable& table = object.Members();
    // A cached result counts only if both the table's address and its serial match. A hit is
    // swapped to the front so it is found first next time.
    for (std::size_t i = 0; i < resolved_.size(); ++i) {
        if (resolved_[i].table == &table && resolved_[i].serial == table.Serial()) {
            if (i != 0) std::swap(resolved_[i], resolved_[0]);
            return resolved_[0].members;
        }
    }
    Resolved resolved{&table, table.Serial(), {}};
    resolved.members.reserve(names_.size());
    // A name the table lacks resolves to null and keeps its place, so positions still match
    // names_.
    for (const std::string& name : names_) resolved.members.push_back(table.Find(name));
    // At most kRememberedTables results are kept; the last one is dropped before the new one goes
    // in front.
    if (resolved_.size() == kRememberedTables) resolved_.pop_back();
    resolved_.insert(resolved_.begin(), std::move(resolved));
    return resolved_[0].members;
}

std::optional<Value> Object::TryGet(std::string_view name, std::span<const Value> args) const {
    const Member* member = Members().Find(name);
    // A member that has only a setter or a method counts as missing when read.
    if (member == nullptr || !member->get) return std::nullopt;
    return member->get(*this, args);
}

Value Object::Get(std::string_view name, std::span<const Value> args) const {
    if (auto value = TryGet(name, args)) return std::move(*value);
    // ThrowMissing always throws, so nothing needs to follow.
    ThrowMissing("property", name);
}

Value Object::Get(std::string_view name, const Value& index) const {
    return Get(name, std::span<const Value>(&index, 1));
}

// Relaxed ordering: only the count itself matters, not its order relative to other memory.
std::uint64_t EditCount() { return editCount.load(std::memory_order_relaxed); }

void NoteEdit() { editCount.fetch_add(1, std::memory_order_relaxed); }

void Object::Set(std::string_view name, const Value& value, std::span<const Value> args) {
    const Member* member = Members().Find(name);
    if (member == nullptr || !member->set) ThrowMissing("writable property", name);
    member->set(*this, value, args);
}

Value Object::Call(std::string_view name, std::span<const Value> args) {
    Value result;
    // Dynamic methods are tried first, so a handler with a table method's name hides that method.
    if (TryCallDynamic(name, args, result)) return result;
    const Member* member = Members().Find(name);
    if (member == nullptr || !member->call) ThrowMissing("method", name);
    return member->call(*this, args);
}

Value Object::Call(std::string_view name, const Value& argument) {
    return Call(name, std::span<const Value>(&argument, 1));
}

bool Object::HasMethod(std::string_view name) const {
    // Checks in the same order as Call.
    if (HasDynamicMethod(name)) return true;
    const Member* member = Members().Find(name);
    return member != nullptr && member->call;
}

// By default an object has no dynamic methods; Form overrides both of these to reach its named
// handlers.
bool Object::TryCallDynamic(std::string_view, std::span<const Value>, Value&) { return false; }

bool Object::HasDynamicMethod(std::string_view) const { return false; }

void Object::ThrowMissing(std::string_view what, std::string_view name) const {
    throw HostError(ObjectName() + " has no " + std::string(what) + " named \"" +
                    std::string(name) + "\"");
}

// For the path {"Picture", "Width"} on an Image, it reads Picture, requires that value to be an
// object, then reads Width from it. An empty path returns an empty Value.
Value GetPath(const Object& start, std::span<const std::string_view> path) {
    const Object* current = &start;
    Value value;
    for (std::size_t i = 0; i < path.size(); ++i) {
        value = current->Get(path[i]);
        if (i + 1 < path.size()) {
            current = value.ToObject();
            // Only the values in the middle of the path must be objects; the last one is returned
            // as it is.
            if (current == nullptr) {
                throw HostError("\"" + std::string(path[i]) + "\" is not an object");
            }
        }
    }
    return value;
}

}  // namespace formlet
