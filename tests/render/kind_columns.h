#pragma once

#include <string_view>

namespace formlet::testing {

// Where a recorded kind's content column comes from.
enum class ContentFrom { kNothing, kCaption, kText, kMax, kGridHtml, kDocumentBody };

// Which of the control table's per-kind columns each recorded kind fills: one table for the
// tests of the table itself and of the capture that feeds it, which supply their own values.
struct KindColumns {
    std::string_view type;  // the kind's name as the table records it
    ContentFrom content;
    bool tabIndex;
    bool fontSize;
    bool appearance;
    bool maxLength;
    bool listItems;
};

inline constexpr KindColumns kKindColumns[] = {
    {"FRAME", ContentFrom::kCaption, false, false, false, false, false},
    {"MSHFLEXGRID", ContentFrom::kGridHtml, true, false, false, false, false},
    {"PROGRESSBAR", ContentFrom::kMax, true, false, false, false, false},
    {"WEBBROWSER", ContentFrom::kDocumentBody, true, false, false, false, false},
    {"TEXTBOX", ContentFrom::kText, true, true, false, true, false},
    {"LABEL", ContentFrom::kCaption, true, true, true, false, false},
    {"COMMANDBUTTON", ContentFrom::kCaption, true, true, true, false, false},
    {"MENU", ContentFrom::kCaption, false, false, false, false, false},
    {"OPTIONBUTTON", ContentFrom::kCaption, false, false, false, false, false},
    {"IMAGE", ContentFrom::kNothing, true, false, false, false, false},
    {"COMBOBOX", ContentFrom::kText, true, false, false, false, true},
};

}  // namespace formlet::testing
