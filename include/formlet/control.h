#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formlet/color.h"
#include "formlet/export.h"
#include "formlet/object.h"

namespace formlet {

class Form;

// Position and size in twips (1440 to the inch), relative to the control's container.
struct FORMLET_EXPORT Rect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// The font of a control, reached as the control's "Font" property.
class FORMLET_EXPORT Font : public Object {
  public:
    // The size in points.
    double size() const { return size_; }
    void SetSize(double size) {
        size_ = size;
        NoteEdit();
    }
    // Whether the text is bold.
    bool bold() const { return bold_; }
    void SetBold(bool bold) {
        bold_ = bold;
        NoteEdit();
    }
    // The typeface's name.
    const std::string& name() const { return name_; }
    void SetName(std::string name) {
        name_ = std::move(name);
        NoteEdit();
    }

    std::string TypeName() const override { return "Font"; }
    std::string ObjectName() const override { return "font"; }

  protected:
    const MemberTable& Members() const override;

  private:
    double size_ = 8.25;
    bool bold_ = false;
    std::string name_ = "MS Sans Serif";
};

// What a kind offers besides name, index, tag, visibility and enabled state.
enum ControlFeature : unsigned {
    kHasPosition = 1,
    kHasTabIndex = 2,
    kHasFont = 4,
    kHasBackColor = 8,
    kHasAppearance = 16,
    kUsualFeatures = kHasPosition | kHasTabIndex | kHasFont | kHasBackColor | kHasAppearance,
};

// Which of the toolkit's kinds a control is or derives from (Control::kindTag). Its values are
// the engine's own: the engine picks a kind's code for the page and for the desktop by it.
enum class KindTag : std::uint8_t;

// The event of the kinds a click raises (see Control::Events).
inline constexpr std::string_view kClickEvents[] = {"Click"};

// Base of every control kind. A control belongs to one form; a member of a control
// array shares its name with the other members and carries an index. Controls are made
// by Form::Add and Form::AddMember, which keep them for the life of the form.
class FORMLET_EXPORT Control : public Object {
  public:
    // `rect` in twips, relative to the container.
    Control(std::string name, Rect rect) : name_(std::move(name)), rect_(rect) {}

    // The toolkit kind the control is or derives from; KindTag{} for a kind of the host's own
    // made from Control alone.
    KindTag kindTag() const { return kindTag_; }

    // The name handlers and posted fields know the control by.
    const std::string& name() const { return name_; }
    // The index of a control array member; nullopt for a control of its own.
    std::optional<int> index() const { return index_; }
    // The form the control was added to.
    Form* form() const { return form_; }
    // The frame this control lies in, or nullptr for the form itself.
    Control* container() const { return container_; }

    // Position and size in twips, relative to the container.
    const Rect& rect() const { return rect_; }
    void SetRect(const Rect& rect) {
        rect_ = rect;
        NoteEdit();
    }
    // Free text the host keeps with the control ("Inframe" marks a control inside a frame).
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) {
        tag_ = std::move(tag);
        NoteEdit();
    }
    // The position of the control in the page's tab order.
    int tabIndex() const { return tabIndex_; }
    void SetTabIndex(int tabIndex) {
        tabIndex_ = tabIndex;
        NoteEdit();
    }
    // Whether the control shows on the desktop; pages show hidden controls too.
    bool visible() const { return visible_; }
    void SetVisible(bool visible) {
        visible_ = visible;
        NoteEdit();
    }
    // Whether the control takes input; a Timer ticks only while it is enabled.
    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled) {
        enabled_ = enabled;
        NoteEdit();
    }
    // The control's font (size in points, boldness, typeface).
    Font& font() { return font_; }
    const Font& font() const { return font_; }
    // The background colour as a host colour value (see color.h).
    std::uint32_t backColor() const { return backColor_; }
    void SetBackColor(std::uint32_t color) {
        backColor_ = color;
        NoteEdit();
    }
    // 0 for a flat control, 1 (the default) for a sunken three-dimensional one.
    int appearance() const { return appearance_; }
    void SetAppearance(int appearance) {
        appearance_ = appearance;
        NoteEdit();
    }

    // "control Text1", or "control Option1(2)" for an array member.
    std::string ObjectName() const override;

    // Runs when the form unloads; a control holding resources releases them here.
    virtual void Unloading() {}

    // The events the engine raises for the control, each as the form's handler
    // "<name>_<event>" ("Click" for "Command1_Click"); none for a kind that raises nothing. A
    // handler registered for a name that no control's event nor a form event matches is
    // reported at StartServer. A kind of the host's own that raises events of its own lists
    // them here.
    virtual std::span<const std::string_view> Events() const { return {}; }

  protected:
    // For the toolkit's kinds, each of which marks its controls with its own tag.
    Control(std::string name, Rect rect, KindTag tag)
        : name_(std::move(name)), rect_(rect), kindTag_(tag) {}

    // The members every kind shares plus the features the kind asks for.
    static MemberTable BaseMembers(unsigned features);

    // Registers `handler` on the control's form as "<name>_<event>", the very entry that
    // Form::On of that name registers. Throws HostError when the control is on no form, and
    // when it is a member of a control array, whose handler takes the member's index.
    void WireEvent(std::string_view event, std::function<void()> handler);
    // The same for a member of a control array: `handler` receives the index of the member
    // that raised the event. Throws HostError for a control that is no array member.
    void WireEvent(std::string_view event, std::function<void(int index)> handler);
    // The same for an event raised without an index, from an array member too.
    void WireUnindexedEvent(std::string_view event, std::function<void()> handler);

    std::string name_;
    std::optional<int> index_;
    Form* form_ = nullptr;
    Control* container_ = nullptr;
    Rect rect_;
    std::string tag_;
    int tabIndex_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    Font font_;
    std::uint32_t backColor_ = SystemColor(kButtonFaceColor);
    int appearance_ = 1;

  private:
    KindTag kindTag_{};

    friend class Form;
};

// Fluent setters for defining forms in a few readable lines:
//   form.Add<Label>("Label1", {5280, 240, 5655, 495}).Caption("Welcome").FontSize(13.5);
template <typename Derived>
class FORMLET_EXPORT ControlKind : public Control {
  public:
    using Control::Control;

    // Sets the control's tag.
    Derived& Tag(std::string tag) {
        SetTag(std::move(tag));
        return Self();
    }
    // Places the control inside a frame: its position is relative to the frame and
    // it carries the tag "Inframe" unless it has another tag already.
    Derived& Inside(Control& frame) {
        container_ = &frame;
        if (tag_.empty()) tag_ = "Inframe";
        return Edited();
    }
    // Sets the position in the tab order.
    Derived& TabIndex(int tabIndex) {
        SetTabIndex(tabIndex);
        return Self();
    }
    // Hides the control on the desktop (pages show hidden controls too).
    Derived& Hidden() {
        SetVisible(false);
        return Self();
    }
    // Sets the background colour, a host colour value such as Rgb(224, 224, 224).
    Derived& BackColor(std::uint32_t color) {
        SetBackColor(color);
        return Self();
    }
    // Sets the font size in points.
    Derived& FontSize(double size) {
        font_.SetSize(size);
        return Self();
    }
    // Makes the font bold.
    Derived& Bold(bool bold = true) {
        font_.SetBold(bold);
        return Self();
    }
    // 0 flat, 1 three-dimensional.
    Derived& Appearance(int appearance) {
        SetAppearance(appearance);
        return Self();
    }
    // Lets the control take input, or not; a Timer ticks only while enabled.
    Derived& Enabled(bool enabled) {
        SetEnabled(enabled);
        return Self();
    }

  protected:
    // Ends a fluent setter that went through a typed setter, which counted the change.
    Derived& Self() { return static_cast<Derived&>(*this); }
    // Ends a typed wiring ("OnClick"): registers the handler of `event` (see WireEvent) and
    // returns the control.
    template <typename Handler>
    Derived& Wired(std::string_view event, Handler&& handler) {
        WireEvent(event, std::forward<Handler>(handler));
        return Self();
    }
    // Ends a fluent setter that changed fields itself: counts the change (see EditCount) and
    // returns the control.
    Derived& Edited() {
        NoteEdit();
        return Self();
    }
};

// A kind that shows a caption (a label's text, a button's text, a frame's title): what it
// reads, the typed setter that notes the edit, and the fluent setter.
template <typename Derived>
class FORMLET_EXPORT CaptionedKind : public ControlKind<Derived> {
  public:
    using ControlKind<Derived>::ControlKind;
    // Sets the caption while defining the form.
    Derived& Caption(std::string caption) {
        SetCaption(std::move(caption));
        return this->Self();
    }
    // The text shown.
    const std::string& caption() const { return caption_; }
    // Changes the text shown, typically from a handler.
    void SetCaption(std::string caption) {
        caption_ = std::move(caption);
        NoteEdit();
    }

  private:
    std::string caption_;
};

// A kind on which a click raises the form's "<name>_Click" handler, with that event wired by
// type. `Base` is the kind's other base: ControlKind, or CaptionedKind for a kind with a
// caption.
template <typename Derived, typename Base = ControlKind<Derived>>
class FORMLET_EXPORT ClickableKind : public Base {
  public:
    using Base::Base;
    // Calls `handler` on a click: the form's "<name>_Click" handler, the same entry that
    // Form::On("<name>_Click", ...) registers. The second form is for a member of a control
    // array and receives the member's index.
    Derived& OnClick(std::function<void()> handler) {
        return this->Wired("Click", std::move(handler));
    }
    Derived& OnClick(std::function<void(int index)> handler) {
        return this->Wired("Click", std::move(handler));
    }
    std::span<const std::string_view> Events() const override { return kClickEvents; }
};

}  // namespace formlet
