#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "formlet/date_time.h"
#include "formlet/export.h"

namespace formlet {

class Object;
class Form;
class Control;

// The value a late-bound property, method argument or result holds. The empty value
// (what an unset value of any type holds) is distinct from the empty string.
// Object references do not own: the host owns its forms and controls.
class FORMLET_EXPORT Value {
  public:
    // The empty value.
    Value() = default;
    // A value holding a copy of `v`: a boolean, a 16- or 32-bit whole number, a double,
    // text or a date and time.
    Value(bool v) : data_(v) {}
    Value(std::int16_t v) : data_(v) {}
    Value(std::int32_t v) : data_(v) {}
    Value(double v) : data_(v) {}
    Value(const std::string& v) : data_(std::in_place_type<std::string>, v) {}
    Value(std::string&& v) : data_(std::in_place_type<std::string>, std::move(v)) {}
    Value(const char* v) : data_(std::string(v)) {}
    Value(DateTime v) : data_(v) {}
    // A reference to a form or control (Value(form) names a form to Redirect to); the object
    // must outlive the value.
    Value(Object& v) : data_(&v) {}
    // Keeps stray pointers from turning into booleans.
    Value(const void*) = delete;

    // What the value holds; IsNumber covers both whole numbers and doubles.
    bool IsEmpty() const { return std::holds_alternative<std::monostate>(data_); }
    bool IsString() const { return std::holds_alternative<std::string>(data_); }
    bool IsBool() const { return std::holds_alternative<bool>(data_); }
    bool IsNumber() const;
    bool IsDateTime() const { return std::holds_alternative<DateTime>(data_); }
    bool IsObject() const { return std::holds_alternative<Object*>(data_); }

    // Conversions as a forms program expects them. ToText: empty -> "", booleans
    // "True"/"False", numbers as plain decimal text. ToNumber: empty -> 0, True -> -1,
    // a string must hold a number. Conversions that make no sense throw HostError
    // (ToText of an object reference, for one).
    std::string ToText() const;
    // The string a string value holds; nullptr for any other value.
    const std::string* IfString() const { return std::get_if<std::string>(&data_); }
    // The text of a string value, to be moved out of it; throws std::bad_variant_access for
    // any other value.
    std::string&& TakeString() && { return std::move(std::get<std::string>(data_)); }
    // The value as a number (see above); throws HostError for text that holds no number and
    // for an object reference.
    double ToNumber() const {
        // A double, the usual case, without a call.
        if (const double* number = std::get_if<double>(&data_)) return *number;
        return OtherToNumber();
    }
    // ToNumber rounded, halves to even; throws HostError beyond 32 bits.
    std::int32_t ToInt() const;
    // The same for a 16-bit property or argument; throws HostError naming the number and the
    // range -32768 to 32767 when it lies outside, rather than wrapping it.
    std::int16_t ToInt16() const;
    // A boolean as it is, the text "True"/"False" in any case, else ToNumber() != 0.
    bool ToBool() const;
    // A date and time as it is, else ToNumber() days since 1899-12-30.
    DateTime ToDateTime() const;
    Object* ToObject() const;    // nullptr unless an object reference
    Form* ToForm() const;        // nullptr unless a form reference
    Control* ToControl() const;  // nullptr unless a control reference

    // A short description for error messages ("the string \"x\"", "an empty value").
    std::string Describe() const;

    // Equal when both hold the same kind and the same content (1 and 1.0 differ).
    bool operator==(const Value& other) const = default;

  private:
    double OtherToNumber() const;

    std::variant<std::monostate, bool, std::int16_t, std::int32_t, double, std::string, DateTime,
                 Object*>
        data_;
};

}  // namespace formlet
