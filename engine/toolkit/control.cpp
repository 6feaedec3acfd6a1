/*
 * Gives Font and Control their by-name member tables and wires control events to the owning form.
 * Handler names are the control name, an underscore and the event; a control array member's
 * handler receives its index, a plain control's takes none, and WireEvent refuses the other
 * combination. BaseMembers builds the common Name, Index, Tag, Visible and Enabled members, then
 * adds position, tab index, font, back colour and appearance members only for the feature bits the
 * caller passes.
 */
#include "formlet/control.h"

#include <string_view>
#include <utility>

#include "formlet/error.h"
#include "formlet/form.h"

namespace formlet {

// One static table serves every Font.
const MemberTable& Font::Members() const {
    static const MemberTable table = MemberTableOf<Font>()
                                         .Get("Size", &Font::size)
                                         .Set("Size", &Font::SetSize)
                                         .Get("Bold", &Font::bold)
                                         .Set("Bold", &Font::SetBold)
                                         .Get("Name", &Font::name)
                                         .Set("Name", &Font::SetName);
    return table;
}

// E.g. name "Text1" with index 3 gives "control Text1(3)"; with no index, "control Text1".
std::string Control::ObjectName() const {
    std::string text = "control " + name_;
    // Appended piece by piece: "(" + std::to_string(...) inserts at the front of a temporary,
    // which g++ 12 at -O3 wrongly reports as an overlapping copy (-Wrestrict).
    if (index_) text.append("(").append(std::to_string(*index_)).append(")");
    return text;
}

namespace {

// The by-name accessors of one side of a control's rect; a write goes through SetRect.
double Side(const Control& control, double Rect::*side) { return control.rect().*side; }
// The whole rect is read, one side changed and the rect written back, so SetRect always sees a
// complete rect and the other sides keep their values.
void SetSide(Control& control, double Rect::*side, const Value& value) {
    Rect rect = control.rect();
    rect.*side = value.ToNumber();
    control.SetRect(rect);
}

// The form a control's handler goes to; throws HostError for a control on no form.
Form& FormToWire(const Control& control, std::string_view event) {
    // Checked before the form is dereferenced below.
    if (control.form() == nullptr) {
        throw HostError(control.ObjectName() + ": its " + std::string(event) +
                        " handler needs the control on a form (wire it after Form::Add)");
    }
    return *control.form();
}

// E.g. "Command1" and "Click" give "Command1_Click".
std::string HandlerName(const Control& control, std::string_view event) {
    return control.name() + "_" + std::string(event);
}

}  // namespace

void Control::WireEvent(std::string_view event, std::function<void()> handler) {
    Form& form = FormToWire(*this, event);
    // A plain handler on an array member is refused, since such a handler would have no way to
    // receive which member fired.
    if (index_) {
        throw HostError(ObjectName() + " is a member of a control array: its " +
                        HandlerName(*this, event) + " handler takes the member's index");
    }
    form.On(HandlerName(*this, event), Form::Handler(std::move(handler)));
}

// Skips the index check, so an array member can take a handler without an index under the same
// name WireEvent would give.
void Control::WireUnindexedEvent(std::string_view event, std::function<void()> handler) {
    FormToWire(*this, event).On(HandlerName(*this, event), Form::Handler(std::move(handler)));
}

void Control::WireEvent(std::string_view event, std::function<void(int)> handler) {
    Form& form = FormToWire(*this, event);
    if (!index_) {
        throw HostError(ObjectName() + " is no member of a control array: its " +
                        HandlerName(*this, event) + " handler takes no index");
    }
    // The form passes the index as a Value; ToInt converts it before the host's handler sees it.
    form.On(HandlerName(*this, event),
            Form::HandlerWithArgument(
                [handler = std::move(handler)](const Value& index) { handler(index.ToInt()); }));
}

// Writes go through the typed setters. The 16-bit properties refuse by name what lies beyond
// their range (ToInt16), where C++ code may store any int.
MemberTable Control::BaseMembers(unsigned features) {
    // Returned by value so each control kind can chain its own members onto it, as ComboBox does.
    MemberTableOf<Control> t;
    t.Get("Name", [](const Control& c) { return Value(c.name_); })
        .Get("Index",
             [](const Control& c) {
                 // Reading Index on a control outside an array throws rather than giving a
                 // default.
                 if (!c.index_) throw HostError(c.ObjectName() + " is not a control array member");
                 return Value(static_cast<std::int16_t>(*c.index_));
             })
        .Get("Tag", &Control::tag)
        .Set("Tag", &Control::SetTag)
        .Get("Visible", &Control::visible)
        .Set("Visible", &Control::SetVisible)
        .Get("Enabled", &Control::enabled)
        .Set("Enabled", &Control::SetEnabled);
    if (features & kHasPosition) {
        // Member pointers let one loop make all four Get and Set pairs; each lambda captures its
        // own side.
        const std::pair<std::string_view, double Rect::*> sides[] = {{"Left", &Rect::left},
                                                                     {"Top", &Rect::top},
                                                                     {"Width", &Rect::width},
                                                                     {"Height", &Rect::height}};
        for (const auto& entry : sides) {
            const auto side = entry.second;
            t.Get(entry.first, [side](const Control& c) {
                 return Side(c, side);
             }).Set(entry.first, [side](Control& c, const Value& v) { SetSide(c, side, v); });
        }
    }
    if (features & kHasTabIndex) {
        t.Get("TabIndex", [](const Control& c) {
             // Read back as a 16-bit value, matching the range the setter accepts.
             return Value(static_cast<std::int16_t>(c.tabIndex()));
         }).Set("TabIndex", [](Control& c, const Value& v) { c.SetTabIndex(v.ToInt16()); });
    }
    if (features & kHasFont) {
        // The font object is part of the control; the reference stays valid as long as it.
        t.Get("Font", [](const Control& c) { return Value(const_cast<Font&>(c.font_)); });
    }
    if (features & kHasBackColor) {
        t.Get("BackColor", [](const Control& c) {
             return Value(static_cast<std::int32_t>(c.backColor()));
         }).Set("BackColor", [](Control& c, const Value& v) {
            // The number passes through a 64-bit integer, so e.g. -1 becomes 0xFFFFFFFF; the
            // getter reads the same bits back as a signed 32-bit value.
            c.SetBackColor(static_cast<std::uint32_t>(static_cast<std::int64_t>(v.ToNumber())));
        });
    }
    if (features & kHasAppearance) {
        t.Get("Appearance", [](const Control& c) {
             return Value(static_cast<std::int16_t>(c.appearance()));
         }).Set("Appearance", [](Control& c, const Value& v) { c.SetAppearance(v.ToInt16()); });
    }
    return t;
}

}  // namespace formlet
