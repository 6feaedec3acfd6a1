#pragma once

#include <string>

class Fl_Window;

namespace formlet {

// A message box with an error mark, the text and an OK button, in a window of its own. It is
// not modal: the other windows keep working, and whoever opened it asks whether it is still up
// (answered with OK, Enter, Escape or the window's close button) instead of waiting in it.
class MessageWindow {
  public:
    MessageWindow(const std::string& text, const std::string& title);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // Whether it is still shown (not yet answered).
    bool open() const;

  private:
    Fl_Window* window_;  // deleted through FLTK, with its widgets
    std::string text_;
    std::string title_;
};

}  // namespace formlet
