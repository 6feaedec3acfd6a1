#include "engine/interaction/apply_to_control.h"

#include <cstdint>
#include <vector>

#include "engine/base/failure.h"
#include "engine/base/text.h"
#include "formlet/controls.h"
#include "formlet/form.h"
#include "formlet/option_button.h"

namespace formlet {

namespace {

// Sets an option button as a click on it would. Selecting raises the host's click handler,
// which, like every handler the engine raises, may fail without failing the request; the
// selection stands. A control of another kind that refuses a Value still fails the field.
void SetOption(Control& candidate) {
    if (auto* option = dynamic_cast<OptionButton*>(&candidate)) {
        IgnoringHostFailure([&] { option->Select(); });
        return;
    }
    candidate.Set("Value", Value(static_cast<std::int16_t>(1)));
}

// The control's MaxLength: a text box's own, a host kind's through its member by name, 0 for
// a control that has none or fails to answer. Most kinds have none (a combo box's text is
// posted like a text box's): the member is looked for rather than read and failed, so that
// only a MaxLength that exists and fails is a failure passed over.
std::int64_t MaxLengthOf(Control& control) {
    if (const auto* box = dynamic_cast<const TextBox*>(&control)) return box->maxLength();
    std::int64_t limit = 0;
    IgnoringHostFailure([&] {
        if (const std::optional<Value> maxLength = control.TryGet("MaxLength")) {
            limit = maxLength->ToInt();
        }
    });
    return limit;
}

}  // namespace

std::string_view WithinMaxLength(Control& control, std::string_view text) {
    const std::int64_t limit = MaxLengthOf(control);
    if (limit <= 0 || text.size() <= static_cast<std::uint64_t>(limit)) return text;
    return text.substr(0, static_cast<std::size_t>(limit));
}

void ApplyToControl(Form& form, std::string control, std::string_view type,
                    const std::string& value, std::string_view kind, std::optional<int> member) {
    const std::string upperKind = UpperCase(kind);
    // A copy of the order: a handler raised below may add controls to the form.
    const std::vector<Control*> controls = form.Controls();
    for (Control* candidate : controls) {
        if (!EqualsIgnoreCase(candidate->name(), control)) continue;
        if (upperKind == "TEXT") {
            candidate->Set("Text", Value(std::string(WithinMaxLength(*candidate, value))));
        }
        if (upperKind == "DROPDOWN") {
            control += "_dropdown";
            InvokeByName(&form, control);
        }
        if (type == "OPTIONBUTTON" && EqualsIgnoreCase(candidate->Get("Caption").ToText(), value)) {
            SetOption(*candidate);
        }
        if (upperKind == "COMBOTEXT") {
            SelectListItem(form.FindControl(candidate->name()), TrimSpaces(value));
        }
        if (type == "MENU" || type == "COMMANDBUTTON" || type == "IMAGE") {
            if (member && candidate->index() != member) continue;  // another member was pressed
            control += "_click";
            if (const auto index = candidate->index()) {
                InvokeByName(&form, control, Value(static_cast<std::int16_t>(*index)));
            } else {
                InvokeByName(&form, control);
            }
        }
    }
}

void SelectListItem(Object* listControl, std::string_view text) {
    if (listControl == nullptr) return;
    const std::int32_t count = listControl->Get("ListCount").ToInt();
    for (std::int32_t i = 0; i < count; ++i) {
        if (EqualsIgnoreCase(listControl->Get("List", Value(i)).ToText(), text)) {
            listControl->Set("ListIndex", Value(i));
            return;
        }
    }
}

void InvokeByName(Object* object, std::string_view methodName) {
    if (object == nullptr) return;
    IgnoringHostFailure([&] { object->Call(methodName); });
}

void InvokeByName(Object* object, std::string_view methodName, const Value& argument) {
    if (object == nullptr) return;
    IgnoringHostFailure([&] { object->Call(methodName, argument); });
}

void RaiseOptionalEvent(Object* object, std::string_view eventName) {
    if (object != nullptr && object->HasMethod(eventName)) InvokeByName(object, eventName);
}

void RaiseOptionalEvent(Object* object, std::string_view eventName, const Value& argument) {
    if (object != nullptr && object->HasMethod(eventName)) {
        InvokeByName(object, eventName, argument);
    }
}

}  // namespace formlet
