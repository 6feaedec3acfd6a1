/*
 * Implements a combo box control holding a list of item strings, a selected index and its text;
 * every change ends with NoteEdit. Members exposes the text, item count, selection, indexed items,
 * AddItem and Clear by name on top of the base members chosen by kFeatures, and the by-name
 * entries call the same typed methods as C++ code does, so both paths keep the same checks.
 */
#include "formlet/combo_box.h"

#include "formlet/error.h"
#include "formlet/kind_tag.h"

namespace formlet {

ComboBox::ComboBox(std::string name, Rect rect)
    : ControlKind(std::move(name), rect, KindTag::kComboBox) {
    // The background starts as the system window colour.
    backColor_ = SystemColor(kWindowColor);
}

void ComboBox::AddItem(std::string item) {
    items_.push_back(std::move(item));
    NoteEdit();
}

void ComboBox::Clear() {
    items_.clear();
    // -1 stands for no item selected.
    listIndex_ = -1;
    text_.clear();
    NoteEdit();
}

void ComboBox::SetListIndex(int index) {
    // The valid range is -1 to count - 1; choosing -1 drops the selection but leaves the text as
    // it was.
    if (index < -1 || index >= static_cast<int>(items_.size())) {
        throw HostError(ObjectName() + ": list index " + std::to_string(index) +
                        " is out of range");
    }
    listIndex_ = index;
    if (index >= 0) text_ = items_[static_cast<std::size_t>(index)];
    NoteEdit();
}

const std::string& ComboBox::Item(const Value& index) const {
    // The Value is converted first, then range-checked, so a missing item throws HostError naming
    // the control.
    const int i = index.ToInt();
    if (i < 0 || i >= static_cast<int>(items_.size())) {
        throw HostError(ObjectName() + ": list item " + std::to_string(i) + " does not exist");
    }
    return items_[static_cast<std::size_t>(i)];
}

const MemberTable& ComboBox::Members() const {
    // Built once on the first call and shared by every combo box.
    static const MemberTable table =
        MemberTableOf<ComboBox>(BaseMembers(kFeatures))
            .Get("Text", &ComboBox::text)
            .Set("Text", &ComboBox::SetText)
            .Get(
                "ListCount",
                [](const ComboBox& c) { return Value(static_cast<std::int32_t>(c.items_.size())); })
            .Get("ListIndex",
                 [](const ComboBox& c) { return Value(static_cast<std::int32_t>(c.listIndex_)); })
            .Set("ListIndex", &ComboBox::SetListIndex)
            .GetIndexed("List",
                        [](const ComboBox& c, std::span<const Value> args) {
                            // A List read without an index is refused rather than taken as item 0.
                            if (args.empty())
                                throw HostError(c.ObjectName() + ": List needs an index");
                            return Value(c.Item(args[0]));
                        })
            .Method("AddItem",
                    [](ComboBox& c, std::span<const Value> args) {
                        if (args.empty())
                            throw HostError(c.ObjectName() + ": AddItem needs an item");
                        // The item is stored as text, so a number posted here becomes its text
                        // form.
                        c.AddItem(args[0].ToText());
                        return Value();
                    })
            .Method("Clear", [](ComboBox& c, std::span<const Value>) {
                c.Clear();
                return Value();
            });
    return table;
}

}  // namespace formlet
