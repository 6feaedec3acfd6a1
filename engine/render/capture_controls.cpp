#include "engine/render/capture_controls.h"

#include <string_view>

#include "engine/base/failure.h"
#include "engine/render/kinds/kind_face.h"
#include "formlet/image.h"

namespace formlet {
namespace {

// The shared properties the capture reads by name, by position in ControlProperties.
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
};

// The names, in the order of ControlProperty. Each kind's members for them are looked up once,
// not on every read of every build.
const PropertyNames& ControlProperties() {
    static const PropertyNames names{"Left", "Top",   "TabIndex",  "Width",      "Height",
                                     "name", "Max",   "Caption",   "Text",       "MaxLength",
                                     "Tag",  "Value", "BackColor", "Appearance", "Font"};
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

// Reads by name the shared properties the row of the kind records, each read on its own: a read
// that fails leaves its default. What the kind reads by name of its own comes last.
void ReadByName(const Control& control, const KindFace& face, ControlReading& reading) {
    const std::span<const Member* const> members = ControlProperties().Resolve(control);
    const unsigned recorded = face.recorded;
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
            const Member* fontMember = members[kFont];
            const Object* font = fontMember != nullptr && fontMember->get
                                     ? fontMember->get(control, {}).ToObject()
                                     : nullptr;
            if (font != nullptr) {
                static const PropertyNames fontProperties{"Size"};
                ReadProperty(*font, fontProperties.Resolve(*font)[0],
                             [&](const Value& v) { reading.fontSize = Value(v.ToNumber()); });
            }
        });
    }
    if (face.readMoreByName != nullptr) face.readMoreByName(control, reading);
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

// Reads one control with its kind's face and appends its row, noting in the report what it
// met. A control of exactly a toolkit kind's type is read from its fields by the face of its
// tag; any other is classified once, by its type name, and read by name. The row's writer and
// the renderer follow the kind recorded in the reading. Kinds without a face get no row
// whatever their properties hold, and a property that the row of a kind does not record
// cannot change that row: neither is read.
void ReadControlInto(ControlTable& table, const Settings& settings, const Control& control,
                     CaptureReport& report) {
    ControlReading reading;
    const KindFace* face = FaceOf(control.kindTag());
    if (face == nullptr || !face->readFields(control, face->recorded, reading)) {
        face = FaceOfTypeName(control.TypeName());
        if (face == nullptr) return;
        ReadByName(control, *face, reading);
        report.rowsFollowEdits = false;
    }
    reading.kind = face->tag;

    if (const auto index = control.index()) reading.arrayIndex = std::to_string(*index);
    if (const Control* frame = control.container()) {
        reading.inContainer = true;
        AddFormOrigin(*frame, reading.containerLeft, reading.containerTop);
    }

    // From here on a failure ends the capture.
    if (face->finishReading != nullptr) face->finishReading(control, settings, reading, report);
    face->appendRow(table, reading);
}

}  // namespace

void SaveImagePicture(const Settings& settings, const Control& image, std::string_view name) {
    std::string file(name);
    file += ".bmp";
    SavePicture(image.Get("Picture"), PageDirectoryFile(settings, file), PageFileMode(settings));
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
