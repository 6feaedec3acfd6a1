#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace formlet {

class Control;
class Form;
class Object;
class Value;

// Applies one posted field to the controls of `form` named `control` (any case), in the
// form's order, the way a desktop user would have acted on them:
//   kind TEXT          the value goes into Text, of every control bearing the name, cut to
//                      the control's MaxLength when one is set (see WithinMaxLength);
//   kind DROPDOWN      the form's "<control>_dropdown" handler runs;
//   type OPTIONBUTTON  the option button whose caption equals the value (any case) is set;
//   kind COMBOTEXT     the list item equal to the trimmed value is selected;
//   type MENU, COMMANDBUTTON or IMAGE  the form's "<control>_click" handler runs; for a
//                      control array member it receives the member's index, as an option
//                      button's does. With `member` given only that member raises it,
//                      otherwise the first control of the name.
// Raising an event extends the control name itself, so no later control matches: a handler
// runs once per field, while texts, options and selections reach every array member.
// Types are compared exactly (upper case), kinds regardless of case. Writing Text or Value
// and reading Caption or the list are not guarded: a control that refuses fails the field.
// The handlers raised (clicks, drop-downs, an option button's click on being set) are the
// host's code: their failures are passed over.
void ApplyToControl(Form& form, std::string control, std::string_view type,
                    const std::string& value, std::string_view kind,
                    std::optional<int> member = std::nullopt);

// A posted text as the control takes it: its first MaxLength characters when MaxLength is set
// (above 0), whole otherwise. A MaxLength of 0 gives the page's field its limit of 50
// characters, which only the browser applies: a text posted past it is taken whole, as the
// control itself has no limit. Text set by the host is never cut. A control whose kind has no
// readable MaxLength (a combo box) has no limit, which is no failure; a host kind's MaxLength
// that fails to answer is traced and sets none.
std::string_view WithinMaxLength(Control& control, std::string_view text);

// Selects (ListIndex) the first list item equal to `text` regardless of case; no match
// and a null control change nothing.
void SelectListItem(Object* listControl, std::string_view text);

// Calls a method of the object by name with no arguments. A null object, a missing method
// and a failure inside the host's method are all passed over; the last two are traced.
void InvokeByName(Object* object, std::string_view methodName);
// The same with one argument.
void InvokeByName(Object* object, std::string_view methodName, const Value& argument);

// Raises an event the engine raises on every occasion whether the host handles it or not (a
// form's "Form_Activate", "ASPRequest", "QueryUnload"): calls the method by name when the
// object has one. A null object and a missing method are no failure and are not traced; a
// failure inside the host's method is passed over and traced, as InvokeByName does.
void RaiseOptionalEvent(Object* object, std::string_view eventName);
// The same with one argument.
void RaiseOptionalEvent(Object* object, std::string_view eventName, const Value& argument);

}  // namespace formlet
