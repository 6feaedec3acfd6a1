#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/text_appender.h"
#include "engine/render/control_table.h"
#include "engine/state/settings.h"

namespace formlet {

// The rows of the page's layout table, bands 0 to 100 from the top, each ending in CR LF,
// and whether a grid was among the rendered controls (a page with a grid has no footer).
struct RenderedRows {
    std::string rows;
    bool GridRendered = false;
};

// Turns the control table into the layout table's rows: a band that holds no row is an
// empty "<TR></TR>"; a used band has 101 cells, columns 0 to 100, and every row of a cell is
// written inside it in table row order. Controls are placed absolutely in pixels; rows outside
// bands and columns 0 to 100 are left out. Menu and image links point at aspName and carry
// the session identifier.
RenderedRows RenderControlRows(const ControlTable& table, const Settings& settings,
                               std::string_view formName);

// The same rows appended to `out`; returns GridRendered.
bool AppendControlRows(std::string& out, const ControlTable& table, const Settings& settings,
                       std::string_view formName);
bool AppendControlRows(TextAppender& out, const ControlTable& table, const Settings& settings,
                       std::string_view formName);

// A control as the rows of a page draw it.
struct PlacedControl {
    KindTag kind = KindTag::kNone;
    std::string typeName;  // the descriptor's type name: "LABEL", "TEXTBOX", ...
    std::string name;
    std::string index;  // a control array member's index as text; empty for a single control
    // The STYLE of the SPAN the control's HTML opens with, as the page carries it (a combo box's
    // is that of its text field): "position:absolute;top:80px;left:89px;width:110px;height:15".
    std::string spanStyle;
};

// The controls the rows of `table` draw, in the order the page holds them: those that
// RenderControlRows writes, band by band, column by column and in table row order within a cell.
// A page's labels, frames, grids and web browsers carry no field name: the test kit tells them
// apart by their SPAN's style.
std::vector<PlacedControl> PlacedControls(const ControlTable& table);

// About how many bytes the rows of this table take, for reserving room before rendering.
std::size_t EstimatedRowsSize(const ControlTable& table);

// The element at `index`, or the empty text when the list has no such element.
std::string_view ElementOrEmpty(std::span<const std::string_view> list, std::size_t index);

}  // namespace formlet
