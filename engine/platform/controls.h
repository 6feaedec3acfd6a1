/*
 * Declares the simple control kinds, each a ControlKind over itself that stores its own text
 * fields, offers setters returning the control so a construction can chain them, and overrides
 * TypeName with its kind's name and Members with its own member table.
 */
#pragma once

#include <string>

#include "engine/platform/control.h"

namespace formlet {

// The plain control kinds: they hold text and raise nothing on their own.

class Label : public ControlKind<Label> {
  public:
    using ControlKind::ControlKind;
    // Returns the label itself so calls can chain while building it; SetCaption sets the same
    // field without returning anything.
    Label& Caption(std::string caption) {
        caption_ = std::move(caption);
        return *this;
    }
    const std::string& caption() const { return caption_; }
    void SetCaption(std::string caption) { caption_ = std::move(caption); }
    std::string TypeName() const override { return "Label"; }

  protected:
    const MemberTable& Members() const override;

  private:
    std::string caption_;
};

class TextBox : public ControlKind<TextBox> {
  public:
    // Unlike Label, a text box starts with the system window color as its background.
    TextBox(std::string name, Rect rect) : ControlKind(std::move(name), rect) {
        backColor_ = SystemColor(kWindowColor);
    }
    TextBox& Text(std::string text) {
        text_ = std::move(text);
        return *this;
    }
    TextBox& MaxLength(int maxLength) {
        maxLength_ = maxLength;
        return *this;
    }
    // The default argument makes MultiLine() turn the mode on; MultiLine(false) turns it off.
    TextBox& MultiLine(bool multiLine = true) {
        multiLine_ = multiLine;
        return *this;
    }
    const std::string& text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    int maxLength() const { return maxLength_; }
    std::string TypeName() const override { return "TextBox"; }

  protected:
    const MemberTable& Members() const override;

  private:
    std::string text_;
    int maxLength_ = 0;
    bool multiLine_ = false;
};

// The caption can be set only through the chaining Caption, since no SetCaption is declared.
class CommandButton : public ControlKind<CommandButton> {
  public:
    using ControlKind::ControlKind;
    CommandButton& Caption(std::string caption) {
        caption_ = std::move(caption);
        return *this;
    }
    const std::string& caption() const { return caption_; }
    std::string TypeName() const override { return "CommandButton"; }

  protected:
    const MemberTable& Members() const override;

  private:
    std::string caption_;
};

class Frame : public ControlKind<Frame> {
  public:
    using ControlKind::ControlKind;
    Frame& Caption(std::string caption) {
        caption_ = std::move(caption);
        return *this;
    }
    const std::string& caption() const { return caption_; }
    std::string TypeName() const override { return "Frame"; }

  protected:
    const MemberTable& Members() const override;

  private:
    std::string caption_;
};

// A menu item; it has a caption but no position of its own.
class Menu : public ControlKind<Menu> {
  public:
    // The rectangle defaults to an empty Rect, so a menu can be built from its name alone.
    Menu(std::string name, Rect rect = {}) : ControlKind(std::move(name), rect) {}
    Menu& Caption(std::string caption) {
        caption_ = std::move(caption);
        return *this;
    }
    const std::string& caption() const { return caption_; }
    std::string TypeName() const override { return "Menu"; }

  protected:
    const MemberTable& Members() const override;

  private:
    std::string caption_;
};

// Kinds the page renderer does not show; they exist so forms can hold them.
class CheckBox : public ControlKind<CheckBox> {
  public:
    using ControlKind::ControlKind;
    std::string TypeName() const override { return "CheckBox"; }

  protected:
    const MemberTable& Members() const override;

  private:
    std::string caption_;
    int value_ = 0;
};

// ListBox and Timer add nothing to the base control beyond their kind name and member table.
class ListBox : public ControlKind<ListBox> {
  public:
    using ControlKind::ControlKind;
    std::string TypeName() const override { return "ListBox"; }

  protected:
    const MemberTable& Members() const override;
};

class Timer : public ControlKind<Timer> {
  public:
    using ControlKind::ControlKind;
    std::string TypeName() const override { return "Timer"; }

  protected:
    const MemberTable& Members() const override;
};

}  // namespace formlet
