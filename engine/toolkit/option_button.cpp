#include "formlet/option_button.h"

#include "formlet/form.h"
#include "formlet/kind_tag.h"

namespace formlet {

OptionButton::OptionButton(std::string name, Rect rect)
    : ClickableKind(std::move(name), rect, KindTag::kOptionButton) {}

void OptionButton::Select() {
    if (form_ != nullptr) {
        // The container is compared first: it is a plain read, and it leaves the type check
        // (a walk of the class tree) to the few controls that share this button's container.
        for (Control* control : form_->Controls()) {
            if (control == this || control->container() != container_) continue;
            if (auto* other = dynamic_cast<OptionButton*>(control)) other->value_ = false;
        }
    }
    value_ = true;
    NoteEdit();
    const std::string handler = name_ + "_Click";
    if (form_ != nullptr && form_->HasHandler(handler)) {
        if (index_) {
            form_->Call(handler, Value(static_cast<std::int16_t>(*index_)));
        } else {
            form_->Call(handler);
        }
    }
}

void OptionButton::SetValue(bool value) {
    if (value) {
        Select();
        return;
    }
    value_ = false;
    NoteEdit();
}

const MemberTable& OptionButton::Members() const {
    static const MemberTable table = MemberTableOf<OptionButton>(BaseMembers(kFeatures))
                                         .Get("Caption", &OptionButton::caption)
                                         .Set("Caption", &OptionButton::SetCaption)
                                         .Get("Value", &OptionButton::value)
                                         .Set("Value", &OptionButton::SetValue);
    return table;
}

}  // namespace formlet
