#include "engine/interaction/posted_fields.h"

#include <charconv>
#include <optional>

#include "engine/base/failure.h"
#include "engine/base/percent_escapes.h"
#include "engine/base/text.h"
#include "engine/interaction/apply_to_control.h"
#include "formlet/error.h"
#include "formlet/form.h"

namespace formlet {

namespace {

std::string_view PieceOrEmpty(const std::vector<std::string_view>& pieces, std::size_t index) {
    return index < pieces.size() ? pieces[index] : std::string_view();
}

// The member index a click field names after its kind: whole decimal text; anything else
// names none.
std::optional<int> MemberIndex(std::string_view text) {
    int index = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, index);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return index;
}

// A posted name as the trace tells it: its remembered part (see ReportedNames), "..." when
// longer, with every control character shown as "?" so that the visitor's text stays on the
// trace's one line.
std::string TracedName(std::string_view name) {
    std::string told(ReportedNames::Remembered(name));
    for (char& c : told) {
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    }
    if (told.size() < name.size()) told += "...";
    return told;
}

// The trace's message for a field that names no control of `form`, the first time that field
// name arrives; nullopt when it was told before (a page left open in a browser posts it again
// with every click) or when no more names are remembered.
std::optional<std::string> FirstNoticeOfUnknownField(EngineState& state, const Form& form,
                                                     std::string_view fieldName) {
    ReportedNames& told = state.UnknownFieldsTraced;
    if (!told.FirstTime(fieldName)) return std::nullopt;
    std::string message = "the posted field \"" + TracedName(fieldName) +
                          "\" names no control of " + form.ObjectName();
    if (told.Full()) message += "; further such fields are not traced";
    return message;
}

}  // namespace

std::vector<PostedField> SplitPostedFields(std::string_view data) {
    std::vector<PostedField> fields;
    for (const std::string_view piece : SplitView(data, "&")) {
        const auto equals = piece.find('=');
        if (equals == std::string_view::npos) continue;
        fields.push_back({DecodePercentEscapes(piece.substr(0, equals)),
                          DecodePercentEscapes(piece.substr(equals + 1))});
    }
    return fields;
}

bool CarriesSession(const std::vector<PostedField>& fields, std::string_view sessionId) {
    if (sessionId.empty()) return true;
    for (const PostedField& field : fields) {
        if (field.name == "sid") return EqualsInConstantTime(field.value, sessionId);
    }
    return false;
}

bool ApplyPostedData(std::string& data, EngineState& state) {
    const std::vector<PostedField> fields = SplitPostedFields(data);
    data = DecodePercentEscapes(data);
    if (data.empty()) return false;
    // Without the page's session identifier a request may come from any other page the
    // browser shows; it is answered, but it changes nothing in the host's forms.
    if (!CarriesSession(fields, state.settings.SessionID)) return false;
    int applied = ApplyFieldPass(fields, "TEXT|COMBOTEXT", state);
    applied += ApplyFieldPass(fields, "OPTION", state);
    applied += ApplyFieldPass(fields, "DROPDOWN|CLICK", state);
    return applied > 0;
}

int ApplyFieldPass(const std::vector<PostedField>& fields, std::string_view kinds,
                   EngineState& state) {
    int applied = 0;
    for (const PostedField& field : fields) {
        // Menu and image links carry the field name as their value.
        const std::string& target =
            (field.name == "MENU" || field.name == "IMAGECLICK") ? field.value : field.name;
        if (target.empty()) throw Error("a posted field has an empty name");
        const auto pieces = SplitView(target, ".");
        const std::string_view type = PieceOrEmpty(pieces, 1);
        const std::string_view control = PieceOrEmpty(pieces, 2);
        const std::string kind = UpperCase(PieceOrEmpty(pieces, 3));
        const std::optional<int> member = MemberIndex(PieceOrEmpty(pieces, 4));
        if (kind.empty() || IndexInList(kinds, kind, "|") == -1) continue;

        // Read afresh for every field: a click handler may have switched the form.
        Form* form = state.navigation.ServedForm();
        if (form == nullptr) throw Error("there is no current form to apply posted fields to");
        if (form->FindControl(control) == nullptr) {
            if (const auto notice = FirstNoticeOfUnknownField(state, *form, target)) {
                NotePassedOver(*notice);
            }
        }
        ApplyToControl(*form, std::string(control), type, field.value, kind, member);
        ++applied;
    }
    return applied;
}

int IndexInList(std::string_view list, std::string_view item, std::string_view separator) {
    if (separator.empty()) return EqualsIgnoreCase(list, item) ? 0 : -1;
    const std::string withEnd = std::string(list) + std::string(separator);
    const auto pieces = SplitView(withEnd, separator);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (EqualsIgnoreCase(pieces[i], item)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace formlet
