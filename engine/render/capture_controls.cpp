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

// The properties the capture reads, by position in kControlProperties.
enum ControlProperty : std::size_t {
    kLeft,
    kTop,
    kTabIndex,
    kWidth,
    kHeight,
    kName,
    kMax,
    kCaption,
    kText,
    kMaxLength,
    kTag,
    kValue,
    kBackColor,
    kAppearance,
    kFont,
    kDocument,
    kListCount,
    kList,
};

// The names, in the order of ControlProperty. Each kind's members for them are looked up once,
// not on every read of every build.
const PropertyNames& ControlProperties() {
    static const PropertyNames names{
        "Left",      "Top",        "TabIndex", "Width",     "Height",    "name",
        "Max",       "Caption",    "Text",     "MaxLength", "Tag",       "Value",
        "BackColor", "Appearance", "Font",     "document",  "ListCount", "List"};
    return names;
}

// Reads one property through its resolved member and hands it to `store`. A member the object
// lacks gives nothing to store, and a getter or conversion that throws (host code may throw
// anything) leaves the default in place, so every read is independent of the others.
template <typename Store>
void ReadProperty(const Object& object, const Member* member, Store&& store) noexcept {
    if (member == nullptr || !member->get) return;
    IgnoringHostFailure([&] { store(member->get(object, {})); });
}

// The object a property refers to, or nullptr when there is none.
const Object* ReadObject(const Object& object, const Member* member) {
    if (member == nullptr || !member->get) return nullptr;
    return member->get(object, {}).ToObject();
}

// The list a combo box's row holds: the prompt with the item count, then every item, each
// followed by "|". `itemAt(i)` gives item i as text.
template <typename ItemAt>
std::string ChooseList(double count, ItemAt&& itemAt) {
    std::string list = "** Please Choose (";
    AppendNumberText(list, count);
    list += ")**|";
    for (std::int64_t i = 0; i <= count - 1; ++i) {
        list += itemAt(Value(static_cast<double>(i)));
        list += '|';
    }
    return list;
}

// FlattenedComboList through the resolved members; a combo box without them goes the named way,
// which fails with the message naming the missing member.
std::string ComboList(const Control& combo, std::span<const Member* const> members) {
    const Member* countMember = members[kListCount];
    const Member* listMember = members[kList];
    if (countMember == nullptr || !countMember->get || listMember == nullptr || !listMember->get) {
        return FlattenedComboList(combo);
    }
    return ChooseList(countMember->get(combo, {}).ToNumber(), [&](const Value& index) {
        return listMember->get(combo, std::span<const Value>(&index, 1)).ToText();
    });
}

}  // namespace

std::string FlattenedComboList(const Object& combo) {
    return ChooseList(combo.Get("ListCount").ToNumber(),
                      [&](const Value& index) { return combo.Get("List", index).ToText(); });
}

void ReadControl(ControlTable& table, const Settings& settings, const Control& control) {
    // Kinds the table does not record get no row whatever their properties hold, and a
    // property that the row of a kind does not record cannot change that row: neither is read.
    const std::string_view type = RecordedTypeName(control.TypeName());
    if (type.empty()) return;
    const unsigned recorded = RecordedProperties(type);
    ControlReading reading;
    reading.type = type;
    const auto wanted = [recorded](unsigned property) { return (recorded & property) != 0; };
    const std::span<const Member* const> members = ControlProperties().Resolve(control);
    const auto read = [&](ControlProperty property, auto&& store) {
        ReadProperty(control, members[property], store);
    };

    const auto number = [](double& target) {
        return [&target](const Value& v) { target = v.ToNumber(); };
    };
    const auto text = [](std::string& target) {
        return [&target](Value&& v) {
            if (v.IsString()) {
                target = std::move(v).TakeString();
            } else {
                target = v.ToText();
            }
        };
    };
    if (wanted(kRecordsPosition)) {
        read(kLeft, number(reading.left));
        read(kTop, number(reading.top));
    }
    if (wanted(kRecordsTabIndex)) read(kTabIndex, number(reading.tabIndex));
    if (wanted(kRecordsPosition)) {
        read(kWidth, number(reading.width));
        read(kHeight, number(reading.height));
    }
    read(kName, text(reading.name));
    if (wanted(kRecordsMax)) read(kMax, number(reading.max));
    if (wanted(kRecordsCaption)) read(kCaption, text(reading.caption));
    if (wanted(kRecordsText)) read(kText, text(reading.text));
    if (wanted(kRecordsMaxLength)) read(kMaxLength, number(reading.maxLength));
    read(kTag, text(reading.tag));
    if (wanted(kRecordsValue)) read(kValue, [&](Value&& v) { reading.value = std::move(v); });
    if (wanted(kRecordsBackColor)) {
        std::uint32_t backColor = 0;
        read(kBackColor,
             [&](const Value& v) { backColor = static_cast<std::uint32_t>(v.ToInt()); });
        WriteColorHtml(reading.backColorText, backColor);  // black when there is no BackColor
    }
    if (wanted(kRecordsAppearance)) {
        read(kAppearance, [&](const Value& v) { reading.appearance = Value(v.ToNumber()); });
    }
    if (wanted(kRecordsFontSize)) {
        IgnoringHostFailure([&] {
            if (const Object* font = ReadObject(control, members[kFont])) {
                static const PropertyNames fontProperties{"Size"};
                ReadProperty(*font, fontProperties.Resolve(*font)[0],
                             [&](const Value& v) { reading.fontSize = Value(v.ToNumber()); });
            }
        });
    }
    if (wanted(kRecordsInnerHtml)) {
        IgnoringHostFailure([&] {
            static const PropertyNames documentProperties{"body"};
            static const PropertyNames bodyProperties{"InnerHTML"};
            const Object* document = ReadObject(control, members[kDocument]);
            const Object* body =
                document ? ReadObject(*document, documentProperties.Resolve(*document)[0])
                         : nullptr;
            if (body != nullptr) {
                ReadProperty(*body, bodyProperties.Resolve(*body)[0], text(reading.text));
            }
        });
    }

    // From here on a failure ends the capture.
    if (reading.type == "MSHFLEXGRID") reading.gridHtml = GridTableHtml(control);
    if (reading.type == "COMBOBOX") reading.listItems = ComboList(control, members);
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
