#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "formlet/export.h"
#include "formlet/value.h"

namespace formlet {

class Object;

// One late-bound member of an object kind: any of a getter, a setter and a method.
struct FORMLET_EXPORT Member {
    std::function<Value(const Object&, std::span<const Value>)> get;         // reads the property
    std::function<void(Object&, const Value&, std::span<const Value>)> set;  // writes it
    std::function<Value(Object&, std::span<const Value>)> call;              // runs the method
};

// The members of one object kind by name, looked up without regard to case.
// Each kind builds its table once; every instance of the kind shares it. A lookup hashes the
// name as it is given (letters folded to one case) and probes a small open-addressing index,
// so reading a property by name neither allocates nor copies the name.
class FORMLET_EXPORT MemberTable {
  public:
    // An empty table; copies are independent tables (a kind extends its base's copy).
    MemberTable();
    MemberTable(const MemberTable& other);
    MemberTable& operator=(const MemberTable& other);

    // The member of that name in any case, or nullptr.
    const Member* Find(std::string_view name) const;
    // The member of that name, added empty when missing, to be filled in.
    Member& Entry(std::string_view name);

    // Differs between any two tables of a process's life and changes whenever an entry is
    // added, so that a lookup remembered under it stays true while it is unchanged.
    std::uint64_t Serial() const { return serial_; }

  private:
    struct Named {
        std::string name;  // upper case
        Member member;
    };
    // Where the entry of `name` is or would go in `slots_`.
    std::size_t SlotOf(std::string_view name) const;
    void Rebuild(std::size_t slotCount);

    std::deque<Named> entries_;  // stable addresses: Entry's references stay valid
    std::vector<Named*> slots_;  // into entries_, nullptr for a free slot; 2^n of them
    std::uint64_t serial_;
};

// A value as a typed setter's parameter of type T takes it: text, a truth value, a number or a
// whole number (ToInt, which refuses what lies beyond 32 bits).
template <typename T>
T ValueAs(const Value& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        return value.ToText();
    } else if constexpr (std::is_same_v<T, bool>) {
        return value.ToBool();
    } else if constexpr (std::is_same_v<T, double>) {
        return value.ToNumber();
    } else {
        static_assert(std::is_same_v<T, std::int32_t>, "no conversion from a Value to this type");
        return value.ToInt();
    }
}

// Typed builder over MemberTable for a kind T derived from Object. Each accessor is stored
// once, behind the one call through Member's function objects. A writable property is best
// written through the kind's typed setter, the one C++ code calls, so that what a write does
// (noting the edit, checking the value) lives in one place.
template <typename T>
class FORMLET_EXPORT MemberTableOf {
  public:
    // Starts from `base`, the members the kind inherits.
    explicit MemberTableOf(const MemberTable& base = {}) : table_(base) {}

    // A readable property: getter(const T&), or a const member function of T, returns the value
    // or anything a Value is made from.
    template <typename Getter>
    MemberTableOf& Get(std::string_view name, Getter getter) {
        table_.Entry(name).get = [getter = std::move(getter)](const Object& o,
                                                              std::span<const Value>) {
            return Value(std::invoke(getter, static_cast<const T&>(o)));
        };
        return *this;
    }
    // A readable property with arguments: getter(const T&, std::span<const Value>).
    template <typename Getter>
    MemberTableOf& GetIndexed(std::string_view name, Getter getter) {
        table_.Entry(name).get = [getter = std::move(getter)](const Object& o,
                                                              std::span<const Value> args) {
            return Value(getter(static_cast<const T&>(o), args));
        };
        return *this;
    }
    // A writable property: setter(T&, const Value&).
    template <typename Setter>
    MemberTableOf& Set(std::string_view name, Setter setter) {
        table_.Entry(name).set = [setter = std::move(setter)](Object& o, const Value& v,
                                                              std::span<const Value>) {
            setter(static_cast<T&>(o), v);
        };
        return *this;
    }
    // A writable property written through a typed setter of T (or of a base of T) that takes
    // one value: the written value is converted to the setter's parameter type (ValueAs).
    template <typename Owner, typename Arg>
    requires std::is_base_of_v<Owner, T> MemberTableOf& Set(std::string_view name,
                                                            void (Owner::*setter)(Arg)) {
        return Set(name, [setter](T& object, const Value& v) {
            (object.*setter)(ValueAs<std::remove_cvref_t<Arg>>(v));
        });
    }
    // A writable property with arguments: setter(T&, const Value&, std::span<const Value>).
    template <typename Setter>
    MemberTableOf& SetIndexed(std::string_view name, Setter setter) {
        table_.Entry(name).set = [setter = std::move(setter)](Object& o, const Value& v,
                                                              std::span<const Value> args) {
            setter(static_cast<T&>(o), v, args);
        };
        return *this;
    }
    // A method: method(T&, std::span<const Value>) returns its result as a Value.
    template <typename Callable>
    MemberTableOf& Method(std::string_view name, Callable method) {
        table_.Entry(name).call = [method = std::move(method)](Object& o,
                                                               std::span<const Value> args) {
            return Value(method(static_cast<T&>(o), args));
        };
        return *this;
    }

    // The table built so far.
    const MemberTable& table() const { return table_; }
    operator MemberTable() const { return table_; }

  private:
    MemberTable table_;
};

// Changes to forms, controls and their parts are counted for the whole process: every setter and
// changing method of the toolkit's kinds (a late-bound write of their properties goes through
// those), every control added and every form made or destroyed moves the count on (a handler's
// changes count through those). While the
// count is unchanged, nothing the toolkit's own kinds would answer has changed, so what was built
// from them may be used again. A host kind that computes what it answers is not covered: readers
// read such objects anew every time.
FORMLET_EXPORT std::uint64_t EditCount();
// Moves the count on; called by everything that changes a form or a control.
FORMLET_EXPORT void NoteEdit();

// Base of every form, control and helper object the engine reaches by name.
class FORMLET_EXPORT Object {
  public:
    friend class PropertyNames;

    virtual ~Object() = default;

    // The kind's type name as the host reports it ("TextBox", "MSHFlexGrid", ...).
    virtual std::string TypeName() const = 0;
    // How error messages name this object ("control Text1", "form Form1").
    virtual std::string ObjectName() const = 0;

    // Reads a property; nullopt when the object has no readable member of that name.
    std::optional<Value> TryGet(std::string_view name, std::span<const Value> args = {}) const;
    // Reads a property; throws HostError naming object and member when it is missing.
    Value Get(std::string_view name, std::span<const Value> args = {}) const;
    // Reads an indexed property ("List", 2); throws like Get.
    Value Get(std::string_view name, const Value& index) const;
    // Writes a property ("Caption", "Value", ...); throws HostError when it is missing or
    // read-only, or when the value does not convert. The toolkit's kinds write through their
    // typed setters, which count the edit (see EditCount).
    void Set(std::string_view name, const Value& value, std::span<const Value> args = {});
    // Calls a method or handler by name; throws HostError when there is none. What the
    // method or handler throws reaches the caller. The call is not an edit in itself: what
    // the method or handler changes counts through the setters it uses.
    Value Call(std::string_view name, std::span<const Value> args = {});
    Value Call(std::string_view name, const Value& argument);
    // Whether Call would find a method or handler of that name.
    bool HasMethod(std::string_view name) const;

  protected:
    // The kind's member table, built once per kind.
    virtual const MemberTable& Members() const = 0;
    // Lets a kind offer methods that are not in its table (a form's handlers).
    virtual bool TryCallDynamic(std::string_view name, std::span<const Value> args, Value& result);
    virtual bool HasDynamicMethod(std::string_view name) const;

    // Throws HostError naming this object and the missing member.
    [[noreturn]] void ThrowMissing(std::string_view what, std::string_view name) const;
};

// A fixed list of property names read from many objects, each name resolved once per member
// table instead of on every read: a reader that reads the same properties of every control of a
// form resolves an object once and then reads by position. Reading through a resolved member
// is exactly Object::TryGet of its name.
class FORMLET_EXPORT PropertyNames {
  public:
    // The names to read, in the order Resolve returns their members.
    explicit PropertyNames(std::initializer_list<std::string_view> names);

    // The members behind the names for this object's kind, in the order of the names; nullptr
    // where the kind has none.
    std::span<const Member* const> Resolve(const Object& object) const;

    // The property through a member Resolve gave: nullopt when there is no member or it cannot
    // be read, else what its getter returns (which may throw).
    static std::optional<Value> Read(const Object& object, const Member* member,
                                     std::span<const Value> args = {}) {
        if (member == nullptr || !member->get) return std::nullopt;
        return member->get(object, args);
    }

  private:
    struct Resolved {
        const MemberTable* table;
        std::uint64_t serial;
        std::vector<const Member*> members;
    };
    std::vector<std::string> names_;
    // Kinds seen most recently first; a few dozen at most, as kinds are few.
    mutable std::vector<Resolved> resolved_;
};

// Reads a chain of properties ("document", "body", "InnerHTML"), each step on the
// object the previous one returned; throws HostError when a step is missing or gives no object.
FORMLET_EXPORT Value GetPath(const Object& start, std::span<const std::string_view> path);

}  // namespace formlet
