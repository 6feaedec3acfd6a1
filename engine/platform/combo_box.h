#pragma once

#include <string>
#include <vector>

#include "engine/platform/control.h"

namespace formlet {

// A combo box: a text field with a list of items. Choosing an item (ListIndex)
// puts its text into the field.
class ComboBox : public ControlKind<ComboBox> {
  public:
    ComboBox(std::string name, Rect rect) : ControlKind(std::move(name), rect) {
        backColor_ = SystemColor(kWindowColor);
    }
    ComboBox& Text(std::string text) {
        text_ = std::move(text);
        return *this;
    }
    const std::string& text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    const std::vector<std::string>& items() const { return items_; }
    int listIndex() const { return listIndex_; }
    void AddItem(std::string item);
    void Clear();
    // Selects item `index` (-1 selects nothing); throws HostError outside the list.
    void SetListIndex(int index);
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
