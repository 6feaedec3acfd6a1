#include "engine/render/kinds/field_reading.h"
#include "engine/render/kinds/kind_face.h"
#include "engine/render/row_html.h"
#include "engine/render/table_row.h"
#include "formlet/combo_box.h"

namespace formlet {
namespace {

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

void ReadOwnFields(const ComboBox& combo, ControlReading& reading) {
    reading.text = combo.text();
    const std::vector<std::string>& items = combo.items();
    reading.listItems = ChooseList(
        static_cast<double>(static_cast<std::int32_t>(items.size())),
        [&](std::int64_t i) -> const std::string& { return items[static_cast<std::size_t>(i)]; });
}

// The list through ListCount and List; unlike the shared properties, a failure here ends the
// capture. A combo box without those members goes through Get, which fails with the message
// naming the missing one.
void ReadListByName(const Control& combo, ControlReading& reading) {
    static const PropertyNames listProperties{"ListCount", "List"};
    const std::span<const Member* const> members = listProperties.Resolve(combo);
    const Member* countMember = members[0];
    const Member* listMember = members[1];
    if (countMember == nullptr || !countMember->get || listMember == nullptr || !listMember->get) {
        reading.listItems = ChooseList(combo.Get("ListCount").ToNumber(), [&](std::int64_t i) {
            return combo.Get("List", ItemIndex(i)).ToText();
        });
        return;
    }
    reading.listItems = ChooseList(countMember->get(combo, {}).ToNumber(), [&](std::int64_t i) {
        const Value index = ItemIndex(i);
        return listMember->get(combo, std::span<const Value>(&index, 1)).ToText();
    });
}

// Two empty descriptor fields; the text as the content; the list.
void WriteOwnColumns(TableRow& row, ControlReading& reading) {
    row.Descriptor().Append("||");
    row.Content(Value(std::move(reading.text)));
    row.table().CtlListItems[row.index()] = std::move(reading.listItems);
}

// A text field, a FIND button and the list, side by side on the control's top line.
void Render(RowHtml& html) {
    TextAppender& out = html.out();
    const double half = html.widthPx() / 2;
    html.LineSpanOpen(html.leftPx(), half);
    out.Append("<INPUT maxlength = '' tabindex='");
    AppendValue(out, html.TabIndex());
    out.Append("' name='");
    html.FieldNameAndId(".text");
    out.Append("' value='");
    AppendEscapedValue(out, html.Content());
    out.Append("'></SPAN>\r\n");

    html.LineSpanOpen(html.leftPx() + half, 100);
    out.Append("<INPUT type='SUBMIT' name='");
    html.FieldNameAndId(".dropdown");
    out.Append("' value = 'FIND'></SPAN>");

    html.LineSpanOpen(html.leftPx() + half + 100, html.widthPx());
    out.Append("<select name='");
    html.FieldNameAndId(".combotext");
    out.Append("' onchange='");
    out.Append(html.formName());
    out.Append(".submit()'></SPAN>\r\n");

    // Every "|"-terminated item is an option; the text after the last "|" is not.
    std::string_view items = html.ListItems();
    for (std::size_t bar = items.find('|'); bar != std::string_view::npos; bar = items.find('|')) {
        const std::string_view item = items.substr(0, bar);
        out.Append("<option value='");
        AppendHtmlEscaped(out, item);
        out.Append("'>");
        out.Append(item);
        out.Append("\r\n");
        items.remove_prefix(bar + 1);
    }
    out.Append("</select>\r\n");
}

}  // namespace

constinit const KindFace kComboBoxFace{
    .tag = KindTag::kComboBox,
    .type = "COMBOBOX",
    .recorded = kRecordsPlace | kRecordsTabIndex | kRecordsText,
    .readFields = ReadFieldsOf<ComboBox, ReadOwnFields>,
    .readMoreByName = ReadListByName,
    .finishReading = nullptr,
    .appendRow = AppendCornerCellRow<kComboBoxFace, WriteOwnColumns>,
    .render = Render,
    .opensWithLineSpan = true,
};

}  // namespace formlet
