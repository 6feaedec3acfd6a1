/*
 * Converts the variant inside a Value into text, numbers, integers, booleans, dates and object
 * references, and describes it for messages. Integer conversions round ToNumber's result half to
 * even and throw HostError outside the target type's range. Text and number conversions throw
 * HostError for an object reference, and a string that does not parse as a finite number is
 * refused. Object conversions never throw: they give nullptr for anything that is not the object
 * asked for.
 */
#include "formlet/value.h"

#include <cmath>
#include <limits>

#include "engine/base/number_text.h"
#include "engine/base/text.h"
#include "formlet/control.h"
#include "formlet/error.h"
#include "formlet/form.h"

namespace formlet {

bool Value::IsNumber() const {
    return std::holds_alternative<std::int16_t>(data_) ||
           std::holds_alternative<std::int32_t>(data_) || std::holds_alternative<double>(data_);
}

std::string Value::ToText() const {
    if (IsEmpty()) return {};
    if (const auto* s = std::get_if<std::string>(&data_)) return *s;
    // The capitalised spellings are the ones ToBool later accepts back, compared without regard to
    // case.
    if (const auto* b = std::get_if<bool>(&data_)) return *b ? "True" : "False";
    if (const auto* d = std::get_if<DateTime>(&data_)) return DateTimeText(*d);
    if (IsNumber()) return NumberText(ToNumber());
    throw HostError("an object reference has no text");
}

double Value::OtherToNumber() const {
    if (IsEmpty()) return 0;
    if (const auto* i = std::get_if<std::int16_t>(&data_)) return *i;
    if (const auto* i = std::get_if<std::int32_t>(&data_)) return *i;
    if (const auto* d = std::get_if<double>(&data_)) return *d;
    // A true value counts as -1, not 1.
    if (const auto* b = std::get_if<bool>(&data_)) return *b ? -1 : 0;
    if (const auto* t = std::get_if<DateTime>(&data_)) return t->days;
    if (const auto* s = std::get_if<std::string>(&data_)) {
        const auto trimmed = TrimSpaces(*s);
        if (trimmed.empty()) throw HostError("the empty string is not a number");
        char* end = nullptr;
        // The copy gives strtod text that ends exactly where the trimmed text does, so `end` can
        // be compared with copy.c_str() + copy.size().
        const std::string copy(trimmed);
        const double value = std::strtod(copy.c_str(), &end);
        // The whole trimmed text must be read. "12abc" stops at 'a' and is refused, while "inf" or
        // "nan" parse completely but are refused by isfinite.
        if (end != copy.c_str() + copy.size() || !std::isfinite(value)) {
            throw HostError("\"" + *s + "\" is not a number");
        }
        return value;
    }
    throw HostError("an object reference is not a number");
}

std::int32_t Value::ToInt() const {
    // Rounding comes before the range check. 2.5 gives 2 and 3.5 gives 4, and 2147483647.4 rounds
    // into range and passes.
    const double rounded = RoundHalfEven(ToNumber());
    if (rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max()) {
        throw HostError("the number " + NumberText(rounded) + " is out of range");
    }
    return static_cast<std::int32_t>(rounded);
}

std::int16_t Value::ToInt16() const {
    const double rounded = RoundHalfEven(ToNumber());
    // 32767.4 rounds to 32767 and passes, but 32767.5 rounds to the even 32768 and throws.
    if (rounded < std::numeric_limits<std::int16_t>::min() ||
        rounded > std::numeric_limits<std::int16_t>::max()) {
        throw HostError("the number " + NumberText(rounded) +
                        " is outside the 16-bit range -32768 to 32767");
    }
    return static_cast<std::int16_t>(rounded);
}

bool Value::ToBool() const {
    if (const auto* b = std::get_if<bool>(&data_)) return *b;
    if (const auto* s = std::get_if<std::string>(&data_)) {
        if (EqualsIgnoreCase(TrimSpaces(*s), "True")) return true;
        if (EqualsIgnoreCase(TrimSpaces(*s), "False")) return false;
    }
    // Every other case, including a string that is neither "True" nor "False" once trimmed, is
    // true exactly when its number is nonzero.
    return ToNumber() != 0;
}

DateTime Value::ToDateTime() const {
    if (const auto* d = std::get_if<DateTime>(&data_)) return *d;
    return DateTime{ToNumber()};
}

Object* Value::ToObject() const {
    const auto* o = std::get_if<Object*>(&data_);
    return o ? *o : nullptr;
}

// dynamic_cast gives nullptr both when the reference is some other object and when the value holds
// no object at all.
Form* Value::ToForm() const { return dynamic_cast<Form*>(ToObject()); }

Control* Value::ToControl() const { return dynamic_cast<Control*>(ToObject()); }

std::string Value::Describe() const {
    if (IsEmpty()) return "an empty value";
    if (IsString()) return "the string \"" + ToText() + "\"";
    if (IsObject()) return "a reference to " + ToObject()->ObjectName();
    return "the value " + ToText();
}

}  // namespace formlet
