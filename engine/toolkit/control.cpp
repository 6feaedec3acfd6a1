#include "formlet/control.h"

#include "formlet/error.h"

namespace formlet {

const MemberTable& Font::Members() const {
    static const MemberTable table =
        MemberTableOf<Font>()
            .Get("Size", [](const Font& f) { return Value(f.size()); })
            .Set("Size", [](Font& f, const Value& v) { f.SetSize(v.ToNumber()); })
            .Get("Bold", [](const Font& f) { return Value(f.bold()); })
            .Set("Bold", [](Font& f, const Value& v) { f.SetBold(v.ToBool()); })
            .Get("Name", [](const Font& f) { return Value(f.name()); })
            .Set("Name", [](Font& f, const Value& v) { f.SetName(v.ToText()); });
    return table;
}

std::string Control::ObjectName() const {
    std::string text = "control " + name_;
    // Appended piece by piece: "(" + std::to_string(...) inserts at the front of a temporary,
    // which g++ 12 at -O3 wrongly reports as an overlapping copy (-Wrestrict).
    if (index_) text.append("(").append(std::to_string(*index_)).append(")");
    return text;
}

MemberTable Control::BaseMembers(unsigned features) {
    MemberTableOf<Control> t;
    t.Get("Name", [](const Control& c) { return Value(c.name_); })
        .Get("Index",
             [](const Control& c) {
                 if (!c.index_) throw HostError(c.ObjectName() + " is not a control array member");
                 return Value(static_cast<std::int16_t>(*c.index_));
             })
        .Get("Tag", [](const Control& c) { return Value(c.tag_); })
        .Set("Tag", [](Control& c, const Value& v) { c.tag_ = v.ToText(); })
        .Get("Visible", [](const Control& c) { return Value(c.visible_); })
        .Set("Visible", [](Control& c, const Value& v) { c.visible_ = v.ToBool(); })
        .Get("Enabled", [](const Control& c) { return Value(c.enabled_); })
        .Set("Enabled", [](Control& c, const Value& v) { c.enabled_ = v.ToBool(); });
    if (features & kHasPosition) {
        t.Get("Left", [](const Control& c) { return Value(c.rect_.left); })
            .Set("Left", [](Control& c, const Value& v) { c.rect_.left = v.ToNumber(); })
            .Get("Top", [](const Control& c) { return Value(c.rect_.top); })
            .Set("Top", [](Control& c, const Value& v) { c.rect_.top = v.ToNumber(); })
            .Get("Width", [](const Control& c) { return Value(c.rect_.width); })
            .Set("Width", [](Control& c, const Value& v) { c.rect_.width = v.ToNumber(); })
            .Get("Height", [](const Control& c) { return Value(c.rect_.height); })
            .Set("Height", [](Control& c, const Value& v) { c.rect_.height = v.ToNumber(); });
    }
    if (features & kHasTabIndex) {
        t.Get("TabIndex", [](const Control& c) {
             return Value(static_cast<std::int16_t>(c.tabIndex_));
         }).Set("TabIndex", [](Control& c, const Value& v) { c.tabIndex_ = v.ToInt16(); });
    }
    if (features & kHasFont) {
        // The font object is part of the control; the reference stays valid as long as it.
        t.Get("Font", [](const Control& c) { return Value(const_cast<Font&>(c.font_)); });
    }
    if (features & kHasBackColor) {
        t.Get("BackColor", [](const Control& c) {
             return Value(static_cast<std::int32_t>(c.backColor_));
         }).Set("BackColor", [](Control& c, const Value& v) {
            c.backColor_ = static_cast<std::uint32_t>(static_cast<std::int64_t>(v.ToNumber()));
        });
    }
    if (features & kHasAppearance) {
        t.Get("Appearance", [](const Control& c) {
             return Value(static_cast<std::int16_t>(c.appearance_));
         }).Set("Appearance", [](Control& c, const Value& v) { c.appearance_ = v.ToInt16(); });
    }
    return t;
}

}  // namespace formlet
