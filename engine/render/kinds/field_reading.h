#pragma once

#include <cstdint>
#include <typeinfo>

#include "engine/render/control_table.h"
#include "engine/render/kinds/kind_face.h"
#include "formlet/control.h"

namespace formlet {

// A control of the toolkit's own kinds is read straight from its fields, which is what its
// getters give (through the same conversions): a read by name per property would cost a call
// through a function object and a Value for each. Only a control whose dynamic type is exactly
// the kind is read this way; a kind a host derived from one of them may answer differently by
// name and is read by name.

// The members the kinds share, those of them that the kind offers (Kind::kFeatures) and its
// row records (`recorded`), plus name and Tag.
template <typename Kind>
void ReadSharedFields(const Kind& control, unsigned recorded, ControlReading& reading) {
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

// A face's readFields: the shared members, then the kind's own through `ReadOwn`, for a
// control of exactly the type Kind.
template <typename Kind, void (*ReadOwn)(const Kind&, ControlReading&)>
bool ReadFieldsOf(const Control& control, unsigned recorded, ControlReading& reading) {
    if (typeid(control) != typeid(Kind)) return false;
    const auto& kind = static_cast<const Kind&>(control);
    ReadSharedFields(kind, recorded, reading);
    ReadOwn(kind, reading);
    return true;
}

}  // namespace formlet
