#pragma once

#include "engine/core/settings.h"
#include "engine/platform/control.h"
#include "engine/platform/form.h"
#include "engine/render/control_table.h"

namespace formlet {

// Clears the table and appends a row for every recognised control of the form, in the form's
// control order. Image pictures are saved as <name>.bmp in the page directory and grids are
// turned into HTML tables on the way. Throws when a row cannot be appended (a 201st row, a
// band outside 0 to 200), when a picture cannot be saved, or when a combo box or grid does not
// answer; the table then holds what was appended up to the failure.
void CaptureControls(ControlTable& table, const Settings& settings, const Form& form);

// Reads one control's properties by name and appends its row: name and Tag, and of the rest
// those that the row of the control's kind records (see RecordedProperties); kinds that get
// no row are not read at all. A property the control lacks, or whose getter fails, keeps its
// default; the combo list, grid table, picture save and the append itself are not protected.
void ReadControl(ControlTable& table, const Settings& settings, const Control& control);

// A combo box's items as one text: "** Please Choose (n)**|" and every item followed by "|".
std::string FlattenedComboList(const Object& combo);

}  // namespace formlet
