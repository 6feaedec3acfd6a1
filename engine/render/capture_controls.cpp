#include "engine/render/capture_controls.h"

#include <optional>
#include <string_view>

#include "engine/core/failure.h"
#include "engine/platform/image.h"
#include "engine/platform/number_text.h"
#include "engine/platform/text.h"
#include "engine/render/grid_table.h"

namespace formlet {
namespace {

// Reads one property and hands it to `store`. A member the object lacks gives nothing to
// store, and a getter or conversion that throws (host code may throw anything) leaves the
// default in place, so every read is independent of the others.
template <typename Store>
void ReadProperty(const Object& object, std::string_view name, Store&& store) noexcept {
    IgnoringHostFailure([&] {
        if (std::optional<Value> value = object.TryGet(name)) store(*value);
    });
}

// The object a property refers to, or nullptr when there is none.
const Object* ReadObject(const Object& object, std::string_view name) {
    const std::optional<Value> value = object.TryGet(name);
    return value ? value->ToObject() : nullptr;
}

}  // namespace

std::string FlattenedComboList(const Object& combo) {
    const double count = combo.Get("ListCount").ToNumber();
    std::string list = "** Please Choose (";
    AppendNumberText(list, count);
    list += ")**|";
    for (std::int64_t i = 0; i <= count - 1; ++i) {
        list += combo.Get("List", Value(static_cast<double>(i))).ToText();
        list += '|';
    }
    return list;
}

void ReadControl(ControlTable& table, const Settings& settings, const Control& control) {
    ControlReading reading;
    reading.type = UpperCase(control.TypeName());
    // Kinds the table does not record get no row whatever their properties hold, so there
    // is nothing to read for them.
    if (!IsRecordedType(reading.type)) return;

    const auto number = [](double& target) {
        return [&target](const Value& v) { target = v.ToNumber(); };
    };
    const auto text = [](std::string& target) {
        return [&target](const Value& v) { target = v.ToText(); };
    };
    ReadProperty(control, "Left", number(reading.left));
    ReadProperty(control, "Top", number(reading.top));
    ReadProperty(control, "TabIndex", number(reading.tabIndex));
    ReadProperty(control, "Width", number(reading.width));
    ReadProperty(control, "Height", number(reading.height));
    ReadProperty(control, "name", text(reading.name));
    ReadProperty(control, "Max", number(reading.max));
    ReadProperty(control, "Caption", text(reading.caption));
    ReadProperty(control, "Text", text(reading.text));
    ReadProperty(control, "MaxLength", number(reading.maxLength));
    ReadProperty(control, "Tag", text(reading.tag));
    ReadProperty(control, "Value", [&](const Value& v) { reading.value = v; });
    std::uint32_t backColor = 0;
    ReadProperty(control, "BackColor",
                 [&](const Value& v) { backColor = static_cast<std::uint32_t>(v.ToInt()); });
    ReadProperty(control, "Appearance",
                 [&](const Value& v) { reading.appearance = Value(v.ToNumber()); });
    reading.backColorText = ColorToHtml(backColor);  // black when there is no BackColor
    IgnoringHostFailure([&] {
        if (const Object* font = ReadObject(control, "Font")) {
            ReadProperty(*font, "Size",
                         [&](const Value& v) { reading.fontSize = Value(v.ToNumber()); });
        }
    });
    std::string innerHtml;
    IgnoringHostFailure([&] {
        const Object* document = ReadObject(control, "document");
        const Object* body = document ? ReadObject(*document, "body") : nullptr;
        if (body != nullptr) ReadProperty(*body, "InnerHTML", text(innerHtml));
    });

    // From here on a failure ends the capture.
    if (reading.type == "MSHFLEXGRID") reading.gridHtml = GridTableHtml(control);
    if (reading.type == "COMBOBOX") reading.listItems = FlattenedComboList(control);
    if (reading.type == "WEBBROWSER") reading.text = std::move(innerHtml);
    if (reading.type == "IMAGE") {
        SavePicture(control.Get("Picture"), PageDirectoryFile(settings, reading.name + ".bmp"));
    }
    AppendControlRow(table, std::move(reading));
}

void CaptureControls(ControlTable& table, const Settings& settings, const Form& form) {
    ClearControlTable(table);
    for (const Control* control : form.Controls()) ReadControl(table, settings, *control);
}

}  // namespace formlet
