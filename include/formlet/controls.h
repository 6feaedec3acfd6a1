#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formlet/control.h"
#include "formlet/export.h"

namespace formlet {

// The kinds without a header of their own: labels, text boxes, command buttons, frames and
// menus, and the kinds pages do not show (check boxes, list boxes, timers). Every kind is made
// with Form::Add<Kind>(name, rect), the rect in twips.

// Text on the form. The caption is written into the page as it is, so it may hold HTML.
class FORMLET_EXPORT Label : public CaptionedKind<Label> {
  public:
    // The shared members (ControlFeature) the kind offers.
    static constexpr unsigned kFeatures = kUsualFeatures;
    Label(std::string name, Rect rect);
    std::string TypeName() const override { return "Label"; }

  protected:
    const MemberTable& Members() const override;
};

// A field the visitor types into; what the browser posts becomes its text before any
// click handler runs.
class FORMLET_EXPORT TextBox : public ControlKind<TextBox> {
  public:
    // The shared members (ControlFeature) the kind offers.
    static constexpr unsigned kFeatures = kUsualFeatures;
    TextBox(std::string name, Rect rect);
    // Sets the initial text.
    TextBox& Text(std::string text) {
        SetText(std::move(text));
        return Self();
    }
    // Limits the text to `maxLength` characters: the page's field says so, and a longer text
    // posted anyway is cut to it. With 0 (the default) the page limits what the browser lets a
    // visitor type to 50 characters, and a posted text is taken whole.
    TextBox& MaxLength(int maxLength) {
        SetMaxLength(maxLength);
        return Self();
    }
    // Makes the box a text area of several lines.
    TextBox& MultiLine(bool multiLine = true) {
        multiLine_ = multiLine;
        return Edited();
    }
    // The text, as last typed by the visitor or set by the host.
    const std::string& text() const { return text_; }
    void SetText(std::string text) {
        text_ = std::move(text);
        NoteEdit();
    }
    // The limit set with MaxLength.
    int maxLength() const { return maxLength_; }
    void SetMaxLength(int maxLength) {
        maxLength_ = maxLength;
        NoteEdit();
    }
    // Whether the box holds several lines.
    bool multiLine() const { return multiLine_; }
    std::string TypeName() const override { return "TextBox"; }

  protected:
    const MemberTable& Members() const override;

  private:
    std::string text_;
    int maxLength_ = 0;
    bool multiLine_ = false;
};

// A button showing its caption; a click in the browser calls the form's "<name>_Click"
// handler (with the index for a member of a control array).
class FORMLET_EXPORT CommandButton
    : public ClickableKind<CommandButton, CaptionedKind<CommandButton>> {
  public:
    // The shared members (ControlFeature) the kind offers.
    static constexpr unsigned kFeatures = kUsualFeatures;
    CommandButton(std::string name, Rect rect);
    std::string TypeName() const override { return "CommandButton"; }

  protected:
    const MemberTable& Members() const override;
};

// A box that groups controls, its caption the title drawn on it; controls placed in it with
// Inside(frame) are positioned relative to it.
class FORMLET_EXPORT Frame : public CaptionedKind<Frame> {
  public:
    // The shared members (ControlFeature) the kind offers.
    static constexpr unsigned kFeatures = kUsualFeatures;
    Frame(std::string name, Rect rect);
    std::string TypeName() const override { return "Frame"; }

  protected:
    const MemberTable& Members() const override;
};

// A menu item, drawn as a link in the page's menu column; choosing it calls the form's
// "<name>_Click" handler. Its caption is the item's text; it has no position of its own.
class FORMLET_EXPORT Menu : public ClickableKind<Menu, CaptionedKind<Menu>> {
  public:
    // The shared members (ControlFeature) the kind offers.
    static constexpr unsigned kFeatures = 0;
    Menu(std::string name, Rect rect = {});
    std::string TypeName() const override { return "Menu"; }

  protected:
    const MemberTable& Members() const override;
};

// Kinds that pages do not show; the desktop shows check boxes and list boxes.

// A check box; its caption (the text beside the box) and "Value" properties are kept, and
// shown on the desktop but not in pages.
class FORMLET_EXPORT CheckBox : public CaptionedKind<CheckBox> {
  public:
    // The shared members (ControlFeature) the kind offers.
    static constexpr unsigned kFeatures = kUsualFeatures;
    CheckBox(std::string name, Rect rect);
    // 0 clear, 1 ticked.
    int value() const { return value_; }
    void SetValue(int value) {
        value_ = value;
        NoteEdit();
    }
    std::string TypeName() const override { return "CheckBox"; }

  protected:
    const MemberTable& Members() const override;

  private:
    int value_ = 0;
};

// A list box. It holds no items: the desktop draws it as an empty list.
class FORMLET_EXPORT ListBox : public ControlKind<ListBox> {
  public:
    // The shared members (ControlFeature) the kind offers.
    static constexpr unsigned kFeatures = kUsualFeatures;
    ListBox(std::string name, Rect rect);
    std::string TypeName() const override { return "ListBox"; }

  protected:
    const MemberTable& Members() const override;
};

// A timer: while it is enabled and its interval is above 0, the form's "<name>_Timer" handler
// runs every `interval` milliseconds (with the index for a member of a control array), as long
// as the form exists and the program's event loop turns (RunMainLoop, pause). A tick that comes
// while another handler runs is skipped, so handlers never nest. Interval 0 (the default) or
// Enabled false stops it; a change takes effect at the loop's next turn, counting the interval
// afresh. It shows nothing on pages or the desktop.
//
//   form.Add<Timer>("Clock1").Interval(1000).OnTimer([&] { ... });
class FORMLET_EXPORT Timer : public ControlKind<Timer> {
  public:
    // The shared members (ControlFeature) the kind offers.
    static constexpr unsigned kFeatures = 0;
    // `rect` is kept but not used: a timer is not drawn.
    Timer(std::string name, Rect rect = {});
    ~Timer() override;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    // Sets the interval in milliseconds; throws HostError below 0.
    Timer& Interval(int milliseconds) {
        SetInterval(milliseconds);
        return *this;
    }
    // Milliseconds between ticks; 0 (the default) keeps the timer stopped.
    int interval() const { return interval_; }
    void SetInterval(int milliseconds);
    // Calls `handler` on every tick: the form's "<name>_Timer" handler, the same entry that
    // Form::On("<name>_Timer", ...) registers. The second form is for a member of a control
    // array and receives the member's index.
    Timer& OnTimer(std::function<void()> handler) { return Wired("Timer", std::move(handler)); }
    Timer& OnTimer(std::function<void(int index)> handler) {
        return Wired("Timer", std::move(handler));
    }
    std::span<const std::string_view> Events() const override {
        static constexpr std::string_view kEvents[] = {"Timer"};
        return kEvents;
    }
    std::string TypeName() const override { return "Timer"; }

    // Every timer that exists in the process, in the order they were made: the engine's loop
    // arms those that are on a form, enabled and have an interval.
    static const std::vector<Timer*>& Existing();

  protected:
    const MemberTable& Members() const override;

  private:
    int interval_ = 0;
};

}  // namespace formlet
