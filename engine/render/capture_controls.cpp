#include "engine/render/capture_controls.h"

#include <optional>
#include <string_view>
#include <typeinfo>

#include "engine/base/failure.h"
#include "engine/base/number_text.h"
#include "engine/base/text.h"
#include "engine/render/grid_table.h"
#include "formlet/combo_box.h"
#include "formlet/controls.h"
#include "formlet/flex_grid.h"
#include "formlet/image.h"
#include "formlet/option_button.h"
#include "formlet/progress_bar.h"
#include "formlet/web_browser.h"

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
        list += itemAt(i);
        list += '|';
    }
    return list;
}

// An item index as the late-bound List property takes it.
Value ItemIndex(std::int64_t i) { return Value(static_cast<double>(i)); }

// FlattenedComboList through the resolved members; a combo box without them goes the named way,
// which fails with the message naming the missing member.
std::string ComboList(const Control& combo, std::span<const Member* const> members) {
    const Member* countMember = members[kListCount];
    const Member* listMember = members[kList];
    if (countMember == nullptr || !countMember->get || listMember == nullptr || !listMember->get) {
        return FlattenedComboList(combo);
    }
    return ChooseList(countMember->get(combo, {}).ToNumber(), [&](std::int64_t i) {
        const Value index = ItemIndex(i);
        return listMember->get(combo, std::span<const Value>(&index, 1)).ToText();
    });
}

// The toolkit's own kinds are read straight from their fields, which is what their getters give
// (through the same conversions): a late-bound read per property would cost a call through a
// function object and a Value for each. Only a control whose dynamic type is exactly the kind is
// read this way; a kind a host derived from one of them may answer differently by name and is
// read by name.

template <typename Kind>
void ReadSharedMembers(const Kind& control, unsigned recorded, ControlReading& reading) {
    constexpr unsigned features = Kind::kFeatures;
    if ((features & kHasPosition) && (recorded & kRecordsPosition)) {
        reading.left = control.rect().left;
        reading.top = control.rect().top;
        reading.width = control.rect().width;
        reading.height = control.rect().height;
    }
    if ((features & kHasTabIndex) && (recorded & kRecordsTabIndex)) {
        reading.tabIndex = static_cast<std::int16_t>(control.tabIndex());
    }
    reading.name = control.name();
    reading.tag = control.tag();
    if (recorded & kRecordsBackColor) {
        WriteColorHtml(reading.backColorText, (features & kHasBackColor) ? control.backColor() : 0);
    }
    if ((features & kHasAppearance) && (recorded & kRecordsAppearance)) {
        reading.appearance =
            Value(static_cast<double>(static_cast<std::int16_t>(control.appearance())));
    }
    if ((features & kHasFont) && (recorded & kRecordsFontSize)) {
        reading.fontSize = Value(control.font().size());
    }
}

void ReadOwnMembers(const Label& label, ControlReading& reading) {
    reading.caption = label.caption();
}
void ReadOwnMembers(const CommandButton& button, ControlReading& reading) {
    reading.caption = button.caption();
}
void ReadOwnMembers(const Frame& frame, ControlReading& reading) {
    reading.caption = frame.caption();
}
void ReadOwnMembers(const Menu& menu, ControlReading& reading) { reading.caption = menu.caption(); }
void ReadOwnMembers(const TextBox& box, ControlReading& reading) {
    reading.text = box.text();
    reading.maxLength = static_cast<std::int32_t>(box.maxLength());
}
void ReadOwnMembers(const OptionButton& option, ControlReading& reading) {
    reading.caption = option.caption();
    reading.value = Value(option.value());
}
void ReadOwnMembers(const ComboBox& combo, ControlReading& reading) {
    reading.text = combo.text();
    const std::vector<std::string>& items = combo.items();
    reading.listItems = ChooseList(
        static_cast<double>(static_cast<std::int32_t>(items.size())),
        [&](std::int64_t i) -> const std::string& { return items[static_cast<std::size_t>(i)]; });
}
void ReadOwnMembers(const ProgressBar& bar, ControlReading& reading) { reading.max = bar.max(); }
void ReadOwnMembers(const WebBrowser& browser, ControlReading& reading) {
    reading.text = browser.innerHtml();
}
void ReadOwnMembers(const Image&, ControlReading&) {}
void ReadOwnMembers(const FlexGrid&, ControlReading&) {}

template <typename Kind>
bool ReadAs(const Control& control, unsigned recorded, ControlReading& reading) {
    if (typeid(control) != typeid(Kind)) return false;
    const auto& kind = static_cast<const Kind&>(control);
    ReadSharedMembers(kind, recorded, reading);
    ReadOwnMembers(kind, reading);
    return true;
}

// Fills the reading from the fields of a control of the toolkit's own type for `kind`; false
// for any other control, which is then read by name.
bool ReadToolkitControl(const Control& control, TableKind kind, unsigned recorded,
                        ControlReading& reading) {
    switch (kind) {
        case TableKind::kNone:
            return false;
        case TableKind::kMenu:
            return ReadAs<Menu>(control, recorded, reading);
        case TableKind::kLabel:
            return ReadAs<Label>(control, recorded, reading);
        case TableKind::kFrame:
            return ReadAs<Frame>(control, recorded, reading);
        case TableKind::kImage:
            return ReadAs<Image>(control, recorded, reading);
        case TableKind::kTextBox:
            return ReadAs<TextBox>(control, recorded, reading);
        case TableKind::kComboBox:
            return ReadAs<ComboBox>(control, recorded, reading);
        case TableKind::kWebBrowser:
            return ReadAs<WebBrowser>(control, recorded, reading);
        case TableKind::kGrid:
            return ReadAs<FlexGrid>(control, recorded, reading);
        case TableKind::kProgressBar:
            return ReadAs<ProgressBar>(control, recorded, reading);
        case TableKind::kOptionButton:
            return ReadAs<OptionButton>(control, recorded, reading);
        case TableKind::kCommandButton:
            return ReadAs<CommandButton>(control, recorded, reading);
    }
    return false;
}

// Reads the properties the row of the kind records by name, each read on its own: a read that
// fails leaves its default. A combo box's list is read last, and a failure there ends the capture.
void ReadByName(const Control& control, TableKind kind, unsigned recorded,
                ControlReading& reading) {
    const std::span<const Member* const> members = ControlProperties().Resolve(control);
    const auto wanted = [recorded](unsigned property) { return (recorded & property) != 0; };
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

    if (kind == TableKind::kComboBox) reading.listItems = ComboList(control, members);
}

// Adds where `frame` lies in form coordinates: its own position plus that of every frame it
// is placed inside. A chain longer than a form can hold is a loop of containers and stops.
void AddFormOrigin(const Control& frame, double& left, double& top) {
    const Control* container = &frame;
    for (int depth = 0; container != nullptr && depth <= kControlTableRows; ++depth) {
        left += container->rect().left;
        top += container->rect().top;
        container = container->container();
    }
}

// ReadControl, noting in the report what it met.
void ReadControlInto(ControlTable& table, const Settings& settings, const Control& control,
                     CaptureReport& report) {
    // The control is classified here, once: the row's writer and the renderer follow the kind
    // recorded in the reading. Kinds the table does not record get no row whatever their
    // properties hold, and a property that the row of a kind does not record cannot change
    // that row: neither is read.
    const RecordedKind* kind = RecordedKindOf(control.TypeName());
    if (kind == nullptr) return;
    ControlReading reading;
    reading.kind = kind->kind;
    if (!ReadToolkitControl(control, kind->kind, kind->properties, reading)) {
        ReadByName(control, kind->kind, kind->properties, reading);
        report.rowsFollowEdits = false;
    }

    if (const auto index = control.index()) reading.arrayIndex = std::to_string(*index);
    if (const Control* frame = control.container()) {
        reading.inContainer = true;
        AddFormOrigin(*frame, reading.containerLeft, reading.containerTop);
    }

    // From here on a failure ends the capture.
    if (kind->kind == TableKind::kGrid) reading.gridHtml = GridTableHtml(control);
    if (kind->kind == TableKind::kImage) {
        SaveImagePicture(settings, control, reading.name);
        report.images.push_back(&control);
    }
    AppendControlRow(table, std::move(reading));
}

}  // namespace

std::string FlattenedComboList(const Object& combo) {
    return ChooseList(combo.Get("ListCount").ToNumber(),
                      [&](std::int64_t i) { return combo.Get("List", ItemIndex(i)).ToText(); });
}

void SaveImagePicture(const Settings& settings, const Control& image, std::string_view name) {
    std::string file(name);
    file += ".bmp";
    SavePicture(image.Get("Picture"), PageDirectoryFile(settings, file), PageFileMode(settings));
}

void ReadControl(ControlTable& table, const Settings& settings, const Control& control) {
    CaptureReport ignored;  // a single control's read has no use for the report
    ReadControlInto(table, settings, control, ignored);
}

CaptureReport CaptureControls(ControlTable& table, const Settings& settings, const Form& form) {
    ClearControlTable(table);
    CaptureReport report;
    for (const Control* control : form.Controls()) {
        ReadControlInto(table, settings, *control, report);
    }
    return report;
}

}  // namespace formlet
