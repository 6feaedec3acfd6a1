/*
 * Implements late-bound member access for Object. Each access finds its member by upper-cased name
 * in the kind's MemberTable and runs the getter, setter or method stored there, throwing HostError
 * through ThrowMissing when there is none. Calls and method checks first ask the kind's dynamic
 * hook. GetPath walks a chain of property reads.
 */
#include "engine/platform/object.h"

#include "engine/platform/error.h"
#include "engine/platform/text.h"

namespace formlet {

const Member* MemberTable::Find(std::string_view name) const {
    const auto found = members_.find(UpperCase(name));
    return found == members_.end() ? nullptr : &found->second;
}

// operator[] creates an empty Member for a new name, so the getter, setter and method of one name
// can be filled in separate steps.
Member& MemberTable::Entry(std::string_view name) { return members_[UpperCase(name)]; }

std::optional<Value> Object::TryGet(std::string_view name, std::span<const Value> args) const {
    const Member* member = Members().Find(name);
    // A member that has only a setter or a method is not readable, so it gives nullopt.
    if (member == nullptr || !member->get) return std::nullopt;
    return member->get(*this, args);
}

Value Object::Get(std::string_view name, std::span<const Value> args) const {
    if (auto value = TryGet(name, args)) return std::move(*value);
    // ThrowMissing never returns, so no value is needed after it.
    ThrowMissing("property", name);
}

Value Object::Get(std::string_view name, const Value& index) const {
    return Get(name, std::span<const Value>(&index, 1));
}

void Object::Set(std::string_view name, const Value& value, std::span<const Value> args) {
    const Member* member = Members().Find(name);
    if (member == nullptr || !member->set) ThrowMissing("writable property", name);
    member->set(*this, value, args);
}

Value Object::Call(std::string_view name, std::span<const Value> args) {
    Value result;
    // The dynamic hook comes first, so a form's handler wins over a table method of the same name;
    // HasMethod checks in the same order.
    if (TryCallDynamic(name, args, result)) return result;
    const Member* member = Members().Find(name);
    if (member == nullptr || !member->call) ThrowMissing("method", name);
    return member->call(*this, args);
}

Value Object::Call(std::string_view name, const Value& argument) {
    return Call(name, std::span<const Value>(&argument, 1));
}

bool Object::HasMethod(std::string_view name) const {
    if (HasDynamicMethod(name)) return true;
    const Member* member = Members().Find(name);
    return member != nullptr && member->call;
}

bool Object::TryCallDynamic(std::string_view, std::span<const Value>, Value&) { return false; }

bool Object::HasDynamicMethod(std::string_view) const { return false; }

void Object::ThrowMissing(std::string_view what, std::string_view name) const {
    throw HostError(ObjectName() + " has no " + std::string(what) + " named \"" +
                    std::string(name) + "\"");
}

// Every step but the last must yield an object, and the last value is returned as it is: for
// "document", "body", "InnerHTML", two object reads lead to the text. An empty path returns a
// default Value.
Value GetPath(const Object& start, std::span<const std::string_view> path) {
    const Object* current = &start;
    Value value;
    for (std::size_t i = 0; i < path.size(); ++i) {
        value = current->Get(path[i]);
        if (i + 1 < path.size()) {
            current = value.ToObject();
            if (current == nullptr) {
                throw HostError("\"" + std::string(path[i]) + "\" is not an object");
            }
        }
    }
    return value;
}

}  // namespace formlet
