#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/control_widget.h"

class Fl_Double_Window;
class Fl_Menu_Bar;

namespace formlet {

class Control;
class Form;
class Menu;

// Where a window was on the screen, so that one built anew takes the same place.
struct WindowPosition {
    int x;
    int y;
};

// One visible form as a desktop window: the title is the form's caption, the client area the
// form's size (or just large enough for its controls when the form has none), each control a
// widget at its place, frames as groups holding their controls, and the form's menu items as
// menu bars above the client area, as many rows as they need to be reached. Closing the window
// hides the form; Escape does not close it.
class FormWindow {
  public:
    FormWindow(Form& form, DesktopUser& user, std::optional<WindowPosition> position = {});
    ~FormWindow();
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;

    // The serial of the form shown (Form::serial).
    std::uint64_t formSerial() const { return formSerial_; }
    // Makes every widget show its control's state and shows the window. False, having changed
    // nothing, when the form's controls are no longer those the window was built from: the
    // window must be built anew.
    bool Follow();
    // Where the window is on the screen, once shown.
    std::optional<WindowPosition> Position() const;

  private:
    void Build(std::optional<WindowPosition> position);
    std::vector<std::string> MenuLabels() const;
    // The menus' indexes by row of menu bars, so no row is wider than the window.
    std::vector<std::vector<std::size_t>> MenuRows(const std::vector<std::string>& labels) const;
    bool FollowMenuBars();
    WidgetPlace PlaceFor(const Control& control) const;
    // The form while it exists.
    Form* LiveForm() const;

    std::weak_ptr<Form> form_;
    DesktopUser& user_;
    std::uint64_t formSerial_;
    std::vector<Control*> builtFrom_;
    Fl_Double_Window* window_ = nullptr;  // deleted through FLTK, with the widgets it holds
    std::vector<Fl_Menu_Bar*> menuBars_;  // one per row, owned by the window
    int menuHeight_ = 0;
    std::vector<std::pair<const Control*, std::unique_ptr<ControlWidget>>> widgets_;
    std::vector<Menu*> menus_;
    std::vector<std::string> shownMenu_;  // the items' labels as the bar shows them
    std::string shownTitle_;
    std::uint64_t showCount_ = 0;  // the form's showCount when the window last came forward
};

}  // namespace formlet
