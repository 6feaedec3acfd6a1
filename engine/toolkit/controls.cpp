#include "formlet/controls.h"

namespace formlet {

const MemberTable& Label::Members() const {
    static const MemberTable table = MemberTableOf<Label>(BaseMembers(kFeatures))
                                         .Get("Caption", &Label::caption)
                                         .Set("Caption", &Label::SetCaption);
    return table;
}

const MemberTable& TextBox::Members() const {
    static const MemberTable table = MemberTableOf<TextBox>(BaseMembers(kFeatures))
                                         .Get("Text", &TextBox::text)
                                         .Set("Text", &TextBox::SetText)
                                         .Get("MaxLength", &TextBox::maxLength)
                                         .Set("MaxLength", &TextBox::SetMaxLength)
                                         .Get("MultiLine", &TextBox::multiLine);
    return table;
}

const MemberTable& CommandButton::Members() const {
    static const MemberTable table = MemberTableOf<CommandButton>(BaseMembers(kFeatures))
                                         .Get("Caption", &CommandButton::caption)
                                         .Set("Caption", &CommandButton::SetCaption);
    return table;
}

const MemberTable& Frame::Members() const {
    static const MemberTable table = MemberTableOf<Frame>(BaseMembers(kFeatures))
                                         .Get("Caption", &Frame::caption)
                                         .Set("Caption", &Frame::SetCaption);
    return table;
}

const MemberTable& Menu::Members() const {
    static const MemberTable table = MemberTableOf<Menu>(BaseMembers(kFeatures))
                                         .Get("Caption", &Menu::caption)
                                         .Set("Caption", &Menu::SetCaption);
    return table;
}

const MemberTable& CheckBox::Members() const {
    static const MemberTable table =
        MemberTableOf<CheckBox>(BaseMembers(kFeatures))
            .Get("Caption", &CheckBox::caption)
            .Set("Caption", &CheckBox::SetCaption)
            // A 16-bit property: by name, what lies beyond its range is refused.
            .Get("Value",
                 [](const CheckBox& c) { return Value(static_cast<std::int16_t>(c.value())); })
            .Set("Value", [](CheckBox& c, const Value& v) { c.SetValue(v.ToInt16()); });
    return table;
}

const MemberTable& ListBox::Members() const {
    static const MemberTable table = BaseMembers(kFeatures);
    return table;
}

const MemberTable& Timer::Members() const {
    static const MemberTable table = BaseMembers(kFeatures);
    return table;
}

}  // namespace formlet
