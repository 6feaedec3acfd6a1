#include "formlet/option_button.h"

#include "formlet/form.h"

namespace formlet {

void OptionButton::Select() {
    if (form_ != nullptr) {
        for (Control* control : form_->Controls()) {
            auto* other = dynamic_cast<OptionButton*>(control);
            if (other != nullptr && other != this && other->container() == container_) {
                other->value_ = false;
            }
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

const MemberTable& OptionButton::Members() const {
    static const MemberTable table =
        MemberTableOf<OptionButton>(BaseMembers(kFeatures))
            .Get("Caption", [](const OptionButton& c) { return Value(c.caption_); })
            .Set("Caption", [](OptionButton& c, const Value& v) { c.caption_ = v.ToText(); })
            .Get("Value", [](const OptionButton& c) { return Value(c.value_); })
            .Set("Value", [](OptionButton& c, const Value& v) {
                if (v.ToBool()) {
                    c.Select();
                } else {
                    c.value_ = false;
                }
            });
    return table;
}

}  // namespace formlet
