#include "desktop/form_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>

#include <algorithm>

#include "engine/base/failure.h"
#include "engine/base/text.h"
#include "engine/os/desktop_face.h"
#include "formlet/controls.h"
#include "formlet/form.h"

namespace formlet {

namespace {

constexpr int kMenuBarHeight = 25;
constexpr int kMarginPixels = 8;

// The control's rectangle in twips from the form's client area, through its frames.
Rect AbsoluteRect(const Control& control) {
    Rect rect = control.rect();
    for (const Control* outer = control.container(); outer != nullptr; outer = outer->container()) {
        rect.left += outer->rect().left;
        rect.top += outer->rect().top;
    }
    return rect;
}

// The form's client area in pixels: its own size when it has one, else the extent of its
// controls with a small margin.
std::pair<int, int> ClientSize(const Form& form) {
    if (form.clientWidth() > 0 && form.clientHeight() > 0) {
        return {TwipsToPixels(form.clientWidth()), TwipsToPixels(form.clientHeight())};
    }
    int width = 160;
    int height = 60;
    for (const Control* control : form.Controls()) {
        if (dynamic_cast<const Menu*>(control) != nullptr) continue;
        const Rect rect = AbsoluteRect(*control);
        width = std::max(width, TwipsToPixels(rect.left + rect.width) + kMarginPixels);
        height = std::max(height, TwipsToPixels(rect.top + rect.height) + kMarginPixels);
    }
    return {width, height};
}

std::string MenuLabel(const Menu& menu) {
    return ReplaceAll(LabelText(menu.caption()), "/", "\\/");
}

}  // namespace

FormWindow::FormWindow(Form& form, DesktopUser& user)
    : form_(form), user_(user), formSerial_(form.serial()) {
    Build();
}

FormWindow::~FormWindow() {
    // The widgets' own objects go first: some let go of what their widget shows.
    widgets_.clear();
    window_->hide();
    Fl::delete_widget(window_);
}

void FormWindow::Build() {
    builtFrom_ = form_.Controls();
    for (Control* control : builtFrom_) {
        if (auto* menu = dynamic_cast<Menu*>(control)) menus_.push_back(menu);
    }
    menuHeight_ = menus_.empty() ? 0 : kMenuBarHeight;
    const auto [width, height] = ClientSize(form_);
    Fl_Group::current(nullptr);
    window_ = new Fl_Double_Window(width, height + menuHeight_);
    window_->end();
    // The client area in the desktop's usual face colour, which labels and frames share.
    window_->color(DesktopColor(SystemColor(kButtonFaceColor)));
    window_->callback(
        [](Fl_Widget*, void* data) {
            // Closing the window hides the form; the web goes on serving it.
            Form& form = *static_cast<Form*>(data);
            IgnoringHostFailure([&] { form.SetVisible(false); });
        },
        &form_);
    if (!menus_.empty()) BuildMenuBar(width);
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
            Fl_Group* group = widget->AsGroup();
            return {group, group->x(), group->y()};
        }
    }
    return {window_, 0, menuHeight_};
}

void FormWindow::BuildMenuBar(int width) {
    Fl_Group::current(nullptr);
    menuBar_ = new Fl_Menu_Bar(0, 0, width, kMenuBarHeight);
    window_->add(menuBar_);
}

void FormWindow::FollowMenuBar() {
    std::vector<std::string> labels;
    for (const Menu* menu : menus_) labels.push_back(menu->visible() ? MenuLabel(*menu) : "");
    if (labels == shownMenu_) return;
    shownMenu_ = labels;
    menuBar_->clear();
    for (std::size_t i = 0; i < menus_.size(); ++i) {
        if (labels[i].empty()) continue;
        menuBar_->add(
            labels[i].c_str(), 0,
            [](Fl_Widget* bar, void* item) {
                auto& window = *static_cast<FormWindow*>(bar->user_data());
                window.user_.Click(*window.menus_[reinterpret_cast<std::size_t>(item)]);
            },
            reinterpret_cast<void*>(i));
    }
    menuBar_->user_data(this);
    menuBar_->redraw();
}

bool FormWindow::Follow() {
    if (form_.Controls() != builtFrom_) return false;
    if (shownTitle_ != form_.caption() || window_->label() == nullptr) {
        shownTitle_ = form_.caption();
        window_->copy_label(shownTitle_.c_str());
    }
    for (const auto& entry : widgets_) entry.second->Follow();
    if (menuBar_ != nullptr) FollowMenuBar();
    // Showing the form again (a switch to it) brings an open window to the front.
    if (!window_->shown() || showCount_ != form_.showCount()) {
        showCount_ = form_.showCount();
        window_->show();
    }
    return true;
}

}  // namespace formlet
