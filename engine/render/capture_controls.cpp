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
    const unsigned recorded = RecordedProperties(reading.type);
    // Kinds the table does not record get no row whatever their properties hold, and a
    // property that the row of a kind does not record cannot change that row: neither is read.
    if (recorded == 0) return;
    const auto wanted = [recorded](unsigned property) { return (recorded & property) != 0; };

    const auto number = [](double& target) {
        return [&target](const Value& v) { target = v.ToNumber(); };
    };
    const auto text = [](std::string& target) {
        return [&target](const Value& v) { target = v.ToText(); };
    };
    if (wanted(kRecordsPosition)) {
        ReadProperty(control, "Left", number(reading.left));
        ReadProperty(control, "Top", number(reading.top));
    }
    if (wanted(kRecordsTabIndex)) ReadProperty(control, "TabIndex", number(reading.tabIndex));
    if (wanted(kRecordsPosition)) {
        ReadProperty(control, "Width", number(reading.width));
        ReadProperty(control, "Height", number(reading.height));
    }
    ReadProperty(control, "name", text(reading.name));
    if (wanted(kRecordsMax)) ReadProperty(control, "Max", number(reading.max));
    if (wanted(kRecordsCaption)) ReadProperty(control, "Caption", text(reading.caption));
    if (wanted(kRecordsText)) ReadProperty(control, "Text", text(reading.text));
    if (wanted(kRecordsMaxLength)) ReadProperty(control, "MaxLength", number(reading.maxLength));
    ReadProperty(control, "Tag", text(reading.tag));
    if (wanted(kRecordsValue))
        ReadProperty(control, "Value", [&](const Value& v) { reading.value = v; });
    if (wanted(kRecordsBackColor)) {
        std::uint32_t backColor = 0;
        ReadProperty(control, "BackColor",
                     [&](const Value& v) { backColor = static_cast<std::uint32_t>(v.ToInt()); });
        reading.backColorText = ColorToHtml(backColor);  // black when there is no BackColor
    }
    if (wanted(kRecordsAppearance)) {
        ReadProperty(control, "Appearance",
                     [&](const Value& v) { reading.appearance = Value(v.ToNumber()); });
    }
    if (wanted(kRecordsFontSize)) {
        IgnoringHostFailure([&] {
            if (const Object* font = ReadObject(control, "Font")) {
                ReadProperty(*font, "Size",
                             [&](const Value& v) { reading.fontSize = Value(v.ToNumber()); });
            }
        });
    }
    if (wanted(kRecordsInnerHtml)) {
        IgnoringHostFailure([&] {
            const Object* document = ReadObject(control, "document");
            const Object* body = document ? ReadObject(*document, "body") : nullptr;
            if (body != nullptr) ReadProperty(*body, "InnerHTML", text(reading.text));
        });
    }

    // From here on a failure ends the capture.
    if (reading.type == "MSHFLEXGRID") reading.gridHtml = GridTableHtml(control);
    if (reading.type == "COMBOBOX") reading.listItems = FlattenedComboList(control);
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
