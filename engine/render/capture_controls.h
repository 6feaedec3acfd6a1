#pragma once

#include <string_view>
#include <vector>

#include "engine/render/control_table.h"
#include "engine/state/settings.h"
#include "formlet/control.h"
#include "formlet/form.h"

namespace formlet {

// What a capture learnt about the controls besides their rows.
struct CaptureReport {
    // Every control that got a row is of one of the toolkit's own kinds, which change only
    // through edits (see EditCount): while the count stays, a capture gives the same rows.
    bool rowsFollowEdits = true;
    // The image controls, whose pictures the capture saved.
    std::vector<const Control*> images;
};

// Clears the table and appends a row for every control of the form that a kind's face shows
// (engine/render/kinds), in the form's control order. A control is of the kind its TypeName
// names in any case; one of exactly the toolkit's type is read from its fields, any other
// through its members by name (a property it lacks, or whose getter fails, keeps its default).
// Each face then finishes its reading: image pictures are saved as <name>.bmp in the page
// directory and grids are turned into HTML tables on the way. Throws when a row cannot be appended
// (a 201st row, a band outside 0 to 200), when a picture cannot be saved, or when a combo box or
// grid does not answer; the table then holds what was appended up to the failure.
CaptureReport CaptureControls(ControlTable& table, const Settings& settings, const Form& form);

// Saves an image control's picture as <name>.bmp in the page directory (see SavePicture), `name`
// being the control's name as read.
void SaveImagePicture(const Settings& settings, const Control& image, std::string_view name);

}  // namespace formlet
