#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/state/engine_state.h"

namespace formlet {

// Field names of a served page read form.TYPE.control.kind: the form's name (ignored on
// the way back), the control's type name in upper case, the control's name, and one of
// the kinds "text", "combotext", "option", "dropdown", "click". Menu and image links send
// such a name as the value of "MENU" or "IMAGECLICK". The click of a control array member
// (button, menu, image) adds "." and the member's index after the kind. The hidden field
// "sid" carries the session identifier.

// One name=value pair of request data, each side percent-decoded once.
struct PostedField {
    std::string name;
    std::string value;
};

// Cuts request data at "&" and each piece at its first "=" (the value keeps any further
// "="), then decodes name and value. Cutting before decoding keeps a typed "&" or "="
// inside its value. Pieces without "=" are left out.
std::vector<PostedField> SplitPostedFields(std::string_view data);

// True when no session identifier is set, or when the first "sid" field equals it exactly.
bool CarriesSession(const std::vector<PostedField>& fields, std::string_view sessionId);

// Writes the posted fields into the current form and raises the clicks, in three passes
// so that every typed value is in place and every option button set before any handler
// of the host runs: texts and list choices, then option buttons, then drop-downs and
// clicks. Nothing is applied unless the data carries the session identifier. On return
// `data` holds the whole data decoded once, as ASPRequest receives it. Returns true when at
// least one field of the five kinds was applied (a value written or a handler raised, or
// offered to a form that has no such control), false when the data carried none or lacked
// the session. Throws Error when a field has an empty name (a piece starting with "=", an
// empty "MENU=") or when there is no current form to apply a field to; what was applied
// before stays applied.
bool ApplyPostedData(std::string& data, EngineState& state);

// One pass: applies each field whose kind, upper-cased, is in the "|"-separated `kinds`
// to the form that is current at that moment (a handler may switch forms mid-pass).
// Returns the number of fields applied. A field that names no control of that form changes
// nothing; the first time its name arrives it is traced as a failure passed over (see
// EngineState::UnknownFieldsTraced), later posts of it are not.
int ApplyFieldPass(const std::vector<PostedField>& fields, std::string_view kinds,
                   EngineState& state);

// 0-based position of `item` in the `separator`-separated `list`, regardless of case;
// -1 when absent. An empty item is always found (after the last separator).
int IndexInList(std::string_view list, std::string_view item, std::string_view separator);

}  // namespace formlet
