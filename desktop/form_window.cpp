/*
 * Builds and keeps up one form's desktop window. Build takes a snapshot of the form's controls,
 * sizes the window from the form's client box, adds rows of menu bars above it and makes one
 * widget per drawable control, putting a frame's controls in the frame's group. Follow, which the
 * owner calls again and again, compares the form with that snapshot; when the controls, a widget's
 * kind or the number of menu rows no longer match, it returns false and the owner builds a new
 * window. The window holds the form weakly, so its callbacks check that the form and the menu
 * still exist before acting.
 */
#include "desktop/form_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "desktop/control_place.h"
#include "engine/base/failure.h"
#include "engine/base/text.h"
#include "engine/server/desktop_plugin.h"
#include "formlet/controls.h"
#include "formlet/form.h"

namespace formlet {

namespace {

constexpr int kMenuBarHeight = 25;
constexpr int kMarginPixels = 8;

// FLTK's menus read "/" in an item's label as a step into a submenu, so each slash is escaped to
// keep a caption one item.
std::string MenuLabel(const Menu& menu) {
    return ReplaceAll(LabelText(menu.caption()), "/", "\\/");
}

}  // namespace

FormWindow::FormWindow(Form& form, DesktopUser& user, std::optional<WindowPosition> position)
    : form_(form.Lifetime()), user_(user), formSerial_(form.serial()) {
    Build(position);
}

FormWindow::~FormWindow() {
    // The widgets' own objects go first: some let go of what their widget shows.
    widgets_.clear();
    // Hidden first so it leaves the screen at once; Fl::delete_widget deletes it when FLTK next
    // turns its loop, so this may run while one of the window's callbacks is on the stack.
    window_->hide();
    Fl::delete_widget(window_);
}

Form* FormWindow::LiveForm() const { return form_.lock().get(); }

std::optional<WindowPosition> FormWindow::Position() const {
    if (!window_->shown()) return std::nullopt;
    return WindowPosition{window_->x(), window_->y()};
}

void FormWindow::Build(std::optional<WindowPosition> position) {
    // The form must still exist here: the owner builds a window only for a form it has just found.
    Form& form = *LiveForm();
    // Follow compares the form's controls with this list, pointer by pointer and in order, to tell
    // when the window must be rebuilt.
    builtFrom_ = form.Controls();
    for (Control* control : builtFrom_) {
        if (auto* menu = dynamic_cast<Menu*>(control)) menus_.push_back(menu);
    }
    const PixelBox client = ClientBox(form, kMarginPixels);
    const int width = client.w;
    const int height = client.h;
    // Without this the new window would be added to whatever group FLTK has open; end() closes it
    // so every later widget is added on purpose.
    Fl_Group::current(nullptr);
    window_ = new Fl_Double_Window(width, height);
    window_->end();
    // The client area in the desktop's usual face colour, which labels and frames share.
    window_->color(DesktopColor(SystemColor(kButtonFaceColor)));
    window_->callback(
        [](Fl_Widget*, void* data) {
            // Escape asks a window to close: a form's window stays.
            if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
            // Closing the window hides the form; the web goes on serving it.
            auto& self = *static_cast<FormWindow*>(data);
            self.user_.NoteActivity();
            if (Form* live = self.LiveForm()) {
                IgnoringHostFailure([&] { live->SetVisible(false); });
            }
        },
        this);
    if (!menus_.empty()) {
        // At least one bar, even when every menu is hidden. Example: labels measuring 90, 70 and
        // 80 pixels in a 200 pixel window give rows {0, 1} and {2}, so two bars and 50 pixels of
        // menu height.
        const std::size_t rows = std::max<std::size_t>(1, MenuRows(MenuLabels()).size());
        for (std::size_t row = 0; row < rows; ++row) {
            Fl_Group::current(nullptr);
            auto* bar =
                new Fl_Menu_Bar(0, static_cast<int>(row) * kMenuBarHeight, width, kMenuBarHeight);
            bar->user_data(this);
            window_->add(bar);
            menuBars_.push_back(bar);
        }
        menuHeight_ = static_cast<int>(rows) * kMenuBarHeight;
        // The client area keeps its size; PlaceFor moves every control down by the menu height.
        window_->size(width, height + menuHeight_);
    }
    // Set before the window is first shown, so a rebuilt window takes the old one's place.
    if (position) window_->position(position->x, position->y);
    // A frame's group is found only among widgets already made, so a control whose frame comes
    // later in the list, or has no group, goes into the window itself.
    for (Control* control : builtFrom_) {
        std::unique_ptr<ControlWidget> widget =
            MakeControlWidget(*control, user_, PlaceFor(*control));
        if (widget) widgets_.emplace_back(control, std::move(widget));
    }
}

WidgetPlace FormWindow::PlaceFor(const Control& control) const {
    if (const Control* frame = control.container()) {
        for (const auto& [built, widget] : widgets_) {
            if (built != frame || widget->AsGroup() == nullptr) continue;
            // The origin stays the window's client corner even inside a frame, as FLTK places a
            // group's children in window coordinates.
            return {widget->AsGroup(), 0, menuHeight_};
        }
    }
    return {window_, 0, menuHeight_};
}

std::vector<std::string> FormWindow::MenuLabels() const {
    std::vector<std::string> labels;
    // A hidden menu keeps an empty label, so label indexes stay the indexes into menus_ that the
    // items' callbacks use; MenuRows skips empty labels.
    for (const Menu* menu : menus_) labels.push_back(menu->visible() ? MenuLabel(*menu) : "");
    return labels;
}

std::vector<std::vector<std::size_t>> FormWindow::MenuRows(
    const std::vector<std::string>& labels) const {
    // As the bar measures an item: its label and a margin on either side.
    constexpr int kItemMargin = 20;
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    std::vector<std::vector<std::size_t>> rows;
    int used = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (labels[i].empty()) continue;
        const int itemWidth = static_cast<int>(fl_width(labels[i].c_str())) + kItemMargin;
        // A row is closed only when it already holds an item, so a label wider than the window
        // gets a row to itself; with every label empty no row is made.
        if (rows.empty() || (used + itemWidth > window_->w() && !rows.back().empty())) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().push_back(i);
        used += itemWidth;
    }
    return rows;
}

bool FormWindow::FollowMenuBars() {
    const std::vector<std::string> labels = MenuLabels();
    // Labels as shown already: the bars need nothing.
    if (labels == shownMenu_) return true;
    const auto rows = MenuRows(labels);
    // A different row count needs a different number of bars, which only a rebuilt window has.
    if (std::max<std::size_t>(1, rows.size()) != menuBars_.size()) return false;
    shownMenu_ = labels;
    for (Fl_Menu_Bar* bar : menuBars_) bar->clear();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (const std::size_t i : rows[row]) {
            menuBars_[row]->add(
                labels[i].c_str(), 0,
                [](Fl_Widget* bar, void* item) {
                    auto& window = *static_cast<FormWindow*>(bar->user_data());
                    window.user_.NoteActivity();
                    Form* form = window.LiveForm();
                    // The index was stored as the item's data; it indexes menus_ as built, which
                    // stays in step with the form while the controls match builtFrom_.
                    Menu* menu = window.menus_[reinterpret_cast<std::size_t>(item)];
                    // A handler may have destroyed the form or the menu meanwhile.
                    if (form == nullptr ||
                        std::find(form->Controls().begin(), form->Controls().end(), menu) ==
                            form->Controls().end()) {
                        return;
                    }
                    window.user_.Click(*menu);
                },
                // FLTK hands a callback its item's data as a pointer: here the item's index.
                reinterpret_cast<void*>(i));  // NOLINT(performance-no-int-to-ptr)
        }
    }
    for (Fl_Menu_Bar* bar : menuBars_) bar->redraw();
    return true;
}

bool FormWindow::Follow() {
    Form& form = *LiveForm();
    // Any added, removed or reordered control makes the pointer lists differ.
    if (form.Controls() != builtFrom_) return false;
    for (const auto& entry : widgets_) {
        if (!entry.second->StillFits()) return false;
    }
    if (!menuBars_.empty() && !FollowMenuBars()) return false;
    // A new window has no label yet, even when the caption equals the empty shownTitle_.
    if (shownTitle_ != form.caption() || window_->label() == nullptr) {
        shownTitle_ = form.caption();
        window_->copy_label(shownTitle_.c_str());
    }
    for (const auto& entry : widgets_) entry.second->Follow();
    // Showing the form again (a switch to it) brings an open window to the front.
    if (!window_->shown() || showCount_ != form.showCount()) {
        showCount_ = form.showCount();
        window_->show();
    }
    return true;
}

}  // namespace formlet
