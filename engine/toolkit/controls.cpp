/*
 * Builds the toolkit's basic control kinds and the member tables that expose their properties to
 * scripts by name. Each constructor passes its name, rectangle and kind tag to a base kind. Each
 * Members() builds its table once, on the first call, starting from BaseMembers(kFeatures) and
 * adding the kind's own entries; every later call and every object of that kind shares the same
 * table. Timers also add themselves to a process-wide list when built and remove themselves when
 * destroyed, and Timer::Existing reads that list.
 */
#include "formlet/controls.h"

#include "formlet/error.h"
#include "formlet/kind_tag.h"

namespace formlet {

Label::Label(std::string name, Rect rect) : CaptionedKind(std::move(name), rect, KindTag::kLabel) {}

TextBox::TextBox(std::string name, Rect rect)
    : ControlKind(std::move(name), rect, KindTag::kTextBox) {
    // Of the kinds here, only the text box replaces the back colour its base gives it, using the
    // window system colour.
    backColor_ = SystemColor(kWindowColor);
}

CommandButton::CommandButton(std::string name, Rect rect)
    : ClickableKind(std::move(name), rect, KindTag::kCommandButton) {}

Frame::Frame(std::string name, Rect rect) : CaptionedKind(std::move(name), rect, KindTag::kFrame) {}

Menu::Menu(std::string name, Rect rect) : ClickableKind(std::move(name), rect, KindTag::kMenu) {}

CheckBox::CheckBox(std::string name, Rect rect)
    : CaptionedKind(std::move(name), rect, KindTag::kCheckBox) {}

ListBox::ListBox(std::string name, Rect rect)
    : ControlKind(std::move(name), rect, KindTag::kListBox) {}

const MemberTable& Label::Members() const {
    // A Get and a Set under the same name fill one shared member entry, so "Caption" can be both
    // read and written.
    static const MemberTable table = MemberTableOf<Label>(BaseMembers(kFeatures))
                                         .Get("Caption", &Label::caption)
                                         .Set("Caption", &Label::SetCaption);
    return table;
}

const MemberTable& TextBox::Members() const {
    // MultiLine has only a Get, so writing it by name throws in Object::Set as a missing writable
    // property.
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
    // The list box adds nothing, so by name it offers only the base members.
    static const MemberTable table = BaseMembers(kFeatures);
    return table;
}

namespace {

// The timers of the process (see Timer::Existing); they belong to the host's one thread, as
// every part of the toolkit does.
std::vector<Timer*>& ExistingTimers() {
    // Holds pointers, not ownership: each timer adds and removes only itself.
    static std::vector<Timer*> timers;
    return timers;
}

}  // namespace

Timer::Timer(std::string name, Rect rect) : ControlKind(std::move(name), rect, KindTag::kTimer) {
    // Registered during construction, so the timer is listed from here until its destructor runs.
    ExistingTimers().push_back(this);
}

// std::erase removes every copy of this pointer from the list.
Timer::~Timer() { std::erase(ExistingTimers(), this); }

const std::vector<Timer*>& Timer::Existing() { return ExistingTimers(); }

void Timer::SetInterval(int milliseconds) {
    // Zero is accepted. A negative value such as -5 throws "<name>: the interval -5 is below 0
    // milliseconds", and in that case the interval and the edit count stay as they were.
    if (milliseconds < 0) {
        throw HostError(ObjectName() + ": the interval " + std::to_string(milliseconds) +
                        " is below 0 milliseconds");
    }
    interval_ = milliseconds;
    NoteEdit();
}

const MemberTable& Timer::Members() const {
    // Writes by name go through SetInterval, so they get the same negative check.
    static const MemberTable table = MemberTableOf<Timer>(BaseMembers(kFeatures))
                                         .Get("Interval", &Timer::interval)
                                         .Set("Interval", &Timer::SetInterval);
    return table;
}

}  // namespace formlet
