#include "formlet/controls.h"

namespace formlet {

const MemberTable& Label::Members() const {
    static const MemberTable table =
        MemberTableOf<Label>(BaseMembers(kFeatures))
            .Get("Caption", [](const Label& c) { return Value(c.caption_); })
            .Set("Caption", [](Label& c, const Value& v) { c.caption_ = v.ToText(); });
    return table;
}

const MemberTable& TextBox::Members() const {
    static const MemberTable table =
        MemberTableOf<TextBox>(BaseMembers(kFeatures))
            .Get("Text", [](const TextBox& c) { return Value(c.text_); })
            .Set("Text", [](TextBox& c, const Value& v) { c.text_ = v.ToText(); })
            .Get("MaxLength",
                 [](const TextBox& c) { return Value(static_cast<std::int32_t>(c.maxLength_)); })
            .Set("MaxLength", [](TextBox& c, const Value& v) { c.maxLength_ = v.ToInt(); })
            .Get("MultiLine", [](const TextBox& c) { return Value(c.multiLine_); });
    return table;
}

const MemberTable& CommandButton::Members() const {
    static const MemberTable table =
        MemberTableOf<CommandButton>(BaseMembers(kFeatures))
            .Get("Caption", [](const CommandButton& c) { return Value(c.caption_); })
            .Set("Caption", [](CommandButton& c, const Value& v) { c.caption_ = v.ToText(); });
    return table;
}

const MemberTable& Frame::Members() const {
    static const MemberTable table =
        MemberTableOf<Frame>(BaseMembers(kFeatures))
            .Get("Caption", [](const Frame& c) { return Value(c.caption_); })
            .Set("Caption", [](Frame& c, const Value& v) { c.caption_ = v.ToText(); });
    return table;
}

const MemberTable& Menu::Members() const {
    static const MemberTable table =
        MemberTableOf<Menu>(BaseMembers(kFeatures))
            .Get("Caption", [](const Menu& c) { return Value(c.caption_); })
            .Set("Caption", [](Menu& c, const Value& v) { c.caption_ = v.ToText(); });
    return table;
}

const MemberTable& CheckBox::Members() const {
    static const MemberTable table =
        MemberTableOf<CheckBox>(BaseMembers(kFeatures))
            .Get("Caption", [](const CheckBox& c) { return Value(c.caption_); })
            .Set("Caption", [](CheckBox& c, const Value& v) { c.caption_ = v.ToText(); })
            .Get("Value",
                 [](const CheckBox& c) { return Value(static_cast<std::int16_t>(c.value_)); })
            .Set("Value", [](CheckBox& c, const Value& v) { c.value_ = v.ToInt16(); });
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
