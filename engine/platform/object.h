#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/platform/value.h"

namespace formlet {

class Object;

// One late-bound member of an object kind: any of a getter, a setter and a method.
struct Member {
    std::function<Value(const Object&, std::span<const Value>)> get;
    std::function<void(Object&, const Value&, std::span<const Value>)> set;
    std::function<Value(Object&, std::span<const Value>)> call;
};

// The members of one object kind by name, looked up without regard to case.
// Each kind builds its table once; every instance of the kind shares it.
class MemberTable {
  public:
    const Member* Find(std::string_view name) const;
    Member& Entry(std::string_view name);

  private:
    std::unordered_map<std::string, Member> members_;  // keyed by the upper-case name
};

// Typed builder over MemberTable for a kind T derived from Object.
template <typename T>
class MemberTableOf {
  public:
    explicit MemberTableOf(MemberTable base = {}) : table_(std::move(base)) {}

    MemberTableOf& Get(std::string_view name, std::function<Value(const T&)> getter) {
        table_.Entry(name).get = [getter](const Object& o, std::span<const Value>) {
            return getter(static_cast<const T&>(o));
        };
        return *this;
    }
    MemberTableOf& GetIndexed(std::string_view name,
                              std::function<Value(const T&, std::span<const Value>)> getter) {
        table_.Entry(name).get = [getter](const Object& o, std::span<const Value> args) {
            return getter(static_cast<const T&>(o), args);
        };
        return *this;
    }
    MemberTableOf& Set(std::string_view name, std::function<void(T&, const Value&)> setter) {
        table_.Entry(name).set = [setter](Object& o, const Value& v, std::span<const Value>) {
            setter(static_cast<T&>(o), v);
        };
        return *this;
    }
    MemberTableOf& SetIndexed(
        std::string_view name,
        std::function<void(T&, const Value&, std::span<const Value>)> setter) {
        table_.Entry(name).set = [setter](Object& o, const Value& v, std::span<const Value> args) {
            setter(static_cast<T&>(o), v, args);
        };
        return *this;
    }
    MemberTableOf& Method(std::string_view name,
                          std::function<Value(T&, std::span<const Value>)> method) {
        table_.Entry(name).call = [method](Object& o, std::span<const Value> args) {
            return method(static_cast<T&>(o), args);
        };
        return *this;
    }

    const MemberTable& table() const { return table_; }
    operator MemberTable() const { return table_; }

  private:
    MemberTable table_;
};

// Base of every form, control and helper object the engine reaches by name.
class Object {
  public:
    virtual ~Object() = default;

    // The kind's type name as the host reports it ("TextBox", "MSHFlexGrid", ...).
    virtual std::string TypeName() const = 0;
    // How error messages name this object ("control Text1", "form Form1").
    virtual std::string ObjectName() const = 0;

    // Reads a property; nullopt when the object has no readable member of that name.
    std::optional<Value> TryGet(std::string_view name, std::span<const Value> args = {}) const;
    // Reads a property; throws HostError naming object and member when it is missing.
    Value Get(std::string_view name, std::span<const Value> args = {}) const;
    Value Get(std::string_view name, const Value& index) const;
    void Set(std::string_view name, const Value& value, std::span<const Value> args = {});
    // Calls a method or handler by name; throws HostError when there is none.
    Value Call(std::string_view name, std::span<const Value> args = {});
    Value Call(std::string_view name, const Value& argument);
    bool HasMethod(std::string_view name) const;

  protected:
    virtual const MemberTable& Members() const = 0;
    // Lets a kind offer methods that are not in its table (a form's handlers).
    virtual bool TryCallDynamic(std::string_view name, std::span<const Value> args, Value& result);
    virtual bool HasDynamicMethod(std::string_view name) const;

    [[noreturn]] void ThrowMissing(std::string_view what, std::string_view name) const;
};

// Reads a chain of properties ("document", "body", "InnerHTML"), each step on the
// object the previous one returned.
Value GetPath(const Object& start, std::span<const std::string_view> path);

}  // namespace formlet
