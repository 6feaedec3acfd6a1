#pragma once

#include <string>
#include <vector>

#include "formlet/control.h"
#include "formlet/export.h"

namespace formlet {

// A combo box: a text field with a list of items. Choosing an item (ListIndex)
// puts its text into the field.
class FORMLET_EXPORT ComboBox : public ControlKind<ComboBox> {
  public:
    // The shared members (ControlFeature) the kind offers.
    static constexpr unsigned kFeatures = kUsualFeatures;
    // `rect` in twips.
    ComboBox(std::string name, Rect rect);
    // Sets the text of the field while defining the form.
    ComboBox& Text(std::string text) {
        SetText(std::move(text));
        return Self();
    }
    // The text of the field: the chosen item, or what the host set.
    const std::string& text() const { return text_; }
    void SetText(std::string text) {
        text_ = std::move(text);
        NoteEdit();
    }
    // The items of the list, in order.
    const std::vector<std::string>& items() const { return items_; }
    // The chosen item's position in the list, -1 for none.
    int listIndex() const { return listIndex_; }
    // Appends an item to the list.
    void AddItem(std::string item);
    // Empties the list and the text of the field.
    void Clear();
    // Selects item `index` (-1 selects nothing); throws HostError outside the list.
    void SetListIndex(int index);
    // Calls `handler` when the page's FIND button beside the box is pressed: the form's
    // "<name>_DropDown" handler, the same entry that Form::On("<name>_DropDown", ...) registers.
    // It receives no index, for a member of a control array neither.
    ComboBox& OnDropDown(std::function<void()> handler) {
        WireUnindexedEvent("DropDown", std::move(handler));
        return *this;
    }
    std::span<const std::string_view> Events() const override {
        static constexpr std::string_view kEvents[] = {"DropDown"};
        return kEvents;
    }
    std::string TypeName() const override { return "ComboBox"; }

  protected:
    const MemberTable& Members() const override;

  private:
    const std::string& Item(const Value& index) const;

    std::string text_;
    std::vector<std::string> items_;
    int listIndex_ = -1;
};

}  // namespace formlet
