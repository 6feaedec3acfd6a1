#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Fl_Group;
class Fl_Widget;

namespace formlet {

class Control;
class DesktopUser;

// Where a control's widget goes: the group that holds it (the window's content or a frame's
// group) and the top left corner of the window's client area in window pixels, as FLTK places
// every widget in window coordinates.
struct WidgetPlace {
    Fl_Group* parent;
    int originX;
    int originY;
};

// One control shown as one FLTK widget. The widget belongs to its parent group; this object
// only points at it and lives as long as the window that holds both.
class ControlWidget {
  public:
    virtual ~ControlWidget() = default;
    // Makes the widget show the control's state: text, choice, colours, font, visibility,
    // enabled state. Writes nothing into the control.
    virtual void Follow() = 0;
    // False when the control has changed so that its widget must be made anew (a text box
    // that became a text area): the window is then built again.
    virtual bool StillFits() const { return true; }
    // The group the widget's children go in, for a frame; nullptr for other kinds.
    virtual Fl_Group* AsGroup() { return nullptr; }
    // The widget.
    virtual Fl_Widget& widget() = 0;
};

// The widget for a control of the toolkit's kinds (or of a kind derived from one), chosen by
// its kind tag and placed where the page places the control (DesktopBox) within `place`;
// nullptr for kinds the desktop does not draw (menus, which the window's menu bar shows, timers
// and a host's kinds made from Control alone).
std::unique_ptr<ControlWidget> MakeControlWidget(Control& control, DesktopUser& user,
                                                 const WidgetPlace& place);

// A host colour value (see color.h) as an FLTK colour; the background colour for a value that
// names no colour.
unsigned DesktopColor(std::uint32_t hostColor);

// Text as a widget label shows it: markup taken out (a line break becomes a new line, every
// character reference its character, in UTF-8) and "@", which FLTK reads as a symbol, doubled.
std::string LabelText(const std::string& captionHtml);

// A control's text as a text widget shows it (lines end in LF), and a widget's text as the
// control keeps it, with lines ending in CR LF as a page posts them.
std::string WidgetText(const std::string& controlText);
std::string ControlText(const std::string& widgetText);

}  // namespace formlet
