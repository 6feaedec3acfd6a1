#pragma once

#include <string_view>

#include "engine/render/control_table.h"
#include "formlet/control.h"
#include "formlet/kind_tag.h"

namespace formlet {

class RowHtml;
struct CaptureReport;
struct Settings;

// The properties whose values the row of a kind records; name and Tag are read for every
// kind. The capture reads nothing else by name, as nothing else could change the row.
enum RecordedProperty : unsigned {
    kRecordsPosition = 1u << 0,  // Left, Top, Width, Height
    kRecordsTabIndex = 1u << 1,
    kRecordsCaption = 1u << 2,
    kRecordsText = 1u << 3,
    kRecordsMax = 1u << 4,
    kRecordsMaxLength = 1u << 5,
    kRecordsValue = 1u << 6,
    kRecordsBackColor = 1u << 7,
    kRecordsAppearance = 1u << 8,
    kRecordsFontSize = 1u << 9,
};

// What the row of every kind with a place of its own records: where it lies and its colour.
inline constexpr unsigned kRecordsPlace = kRecordsPosition | kRecordsBackColor;

// A kind's web face: everything a page build does with a control of the kind, in the order a
// build does it. The capture reads the control into a ControlReading, the control table
// appends its row, and the renderer writes the row's HTML. Each kind that pages show has one
// entry, in its own file (engine/render/kinds/<kind>_face.cpp), and FaceOf finds it by the
// kind's tag.
struct KindFace {
    KindTag tag;
    // The kind's type name in upper case: how the capture recognises a control by its
    // TypeName, the descriptor's first field and the middle of the page's field names.
    std::string_view type;
    // The RecordedProperty bits of the kind's row.
    unsigned recorded;

    // Reads a control whose type is exactly the toolkit's kind straight from its fields,
    // which is what its getters give: the shared members `recorded` names and the kind's own.
    // False for any other control (a host's kind, which may answer differently by name).
    bool (*readFields)(const Control& control, unsigned recorded, ControlReading& reading);
    // What a control read by name reads beyond the shared properties (see ReadByName);
    // nullptr when nothing.
    void (*readMoreByName)(const Control& control, ControlReading& reading);
    // The capture's last step for the control, however it was read, where a failure ends the
    // capture; nullptr when there is none.
    void (*finishReading)(const Control& control, const Settings& settings, ControlReading& reading,
                          CaptureReport& report);

    // Appends the reading's row (see AppendControlRow).
    void (*appendRow)(ControlTable& table, ControlReading& reading);

    // Writes the row's HTML.
    void (*render)(RowHtml& html);
    // Whether a cell whose first row is of this kind takes its width from the control's.
    bool widensCell = false;
    // Whether a page that shows the kind goes without its footer.
    bool dropsFooter = false;
    // Whether the HTML opens with a span of half the control's width and no height, on its
    // top line, instead of a span of the control's box.
    bool opensWithLineSpan = false;
};

// The face of a kind pages show; nullptr for kNone and the kinds they do not show (check
// boxes, list boxes, timers).
const KindFace* FaceOf(KindTag tag);
// The face whose type equals `typeName` in any case; nullptr when none does.
const KindFace* FaceOfTypeName(std::string_view typeName);

// The RecordedProperty bits of an upper-case type name; 0 for kinds that get no row.
unsigned RecordedProperties(std::string_view type);
// The upper-case type name of the face whose type equals `typeName` in any case ("TextBox"
// gives "TEXTBOX"); empty for kinds that get no row.
std::string_view RecordedTypeName(std::string_view typeName);

// The faces, one file each.
extern const KindFace kFrameFace;
extern const KindFace kGridFace;
extern const KindFace kProgressBarFace;
extern const KindFace kWebBrowserFace;
extern const KindFace kTextBoxFace;
extern const KindFace kLabelFace;
extern const KindFace kCommandButtonFace;
extern const KindFace kMenuFace;
extern const KindFace kOptionButtonFace;
extern const KindFace kImageFace;
extern const KindFace kComboBoxFace;

}  // namespace formlet
