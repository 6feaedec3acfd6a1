/*
 * Builds a message window sized to its text and shows it at once, without waiting. The owner asks
 * open() whether it is still up and destroys the object, which hides the window and hands it to
 * FLTK to delete.
 */
#include "desktop/message_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "engine/base/text.h"

namespace formlet {

namespace {

constexpr int kMarkSize = 40;
constexpr int kMargin = 12;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 28;

}  // namespace

MessageWindow::MessageWindow(const std::string& text, const std::string& title)
    : text_(ReplaceAll(text, "@", "@@")), title_(title) {
    // The text's size decides the window's.
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    int textWidth = 0;
    int textHeight = 0;
    fl_measure(text_.c_str(), textWidth, textHeight, 0);
    // At least 260 pixels wide: text 300 pixels wide gives 36 + 40 + 300 = 376, text 100 wide
    // gives 176, raised to 260.
    const int width = std::max(260, kMargin * 3 + kMarkSize + textWidth);
    // Text 15 pixels high gives 36 + 40 + 28 = 104, as the mark is taller than the text.
    const int height = kMargin * 3 + std::max(kMarkSize, textHeight) + kButtonHeight;
    Fl_Group::current(nullptr);
    window_ = new Fl_Window(width, height);
    window_->copy_label(title_.c_str());
    auto* mark = new Fl_Box(kMargin, kMargin, kMarkSize, kMarkSize, "X");
    mark->box(FL_OVAL_BOX);
    mark->color(FL_RED);
    mark->labelcolor(FL_WHITE);
    mark->labelfont(FL_HELVETICA_BOLD);
    mark->labelsize(20);
    auto* message = new Fl_Box(kMargin * 2 + kMarkSize, kMargin, textWidth,
                               std::max(kMarkSize, textHeight), text_.c_str());
    message->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    auto* ok =
        new Fl_Return_Button(width - kMargin - kButtonWidth, height - kMargin - kButtonHeight,
                             kButtonWidth, kButtonHeight, "OK");
    // Hiding is the whole answer: open() then turns false.
    ok->callback([](Fl_Widget* button, void*) { button->window()->hide(); });
    window_->end();
    // Escape and the close button answer it too: the window only hides.
    window_->callback([](Fl_Widget* window, void*) { window->hide(); });
    window_->show();
}

MessageWindow::~MessageWindow() {
    window_->hide();
    Fl::delete_widget(window_);
}

bool MessageWindow::open() const { return window_->shown(); }

}  // namespace formlet
