#include "desktop/control_widget.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Input_Choice.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Round_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "desktop/grid_widget.h"
#include "engine/base/text.h"
#include "engine/os/desktop_face.h"
#include "formlet/combo_box.h"
#include "formlet/controls.h"
#include "formlet/flex_grid.h"
#include "formlet/image.h"
#include "formlet/option_button.h"
#include "formlet/progress_bar.h"
#include "formlet/web_browser.h"

namespace formlet {

int TwipsToPixels(double twips) { return static_cast<int>(std::lround(twips / 15.0)); }

std::string LabelText(const std::string& captionHtml) {
    static constexpr std::pair<const char*, char> kEntities[] = {
        {"&nbsp;", ' '}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
    std::string text;
    for (std::size_t i = 0; i < captionHtml.size(); ++i) {
        const char c = captionHtml[i];
        if (c == '<') {
            const std::size_t end = captionHtml.find('>', i);
            if (end == std::string::npos) break;
            if (UpperCase(std::string_view(captionHtml).substr(i, end - i)).starts_with("<BR")) {
                text += '\n';
            }
            i = end;
            continue;
        }
        if (c == '&') {
            const auto entity =
                std::find_if(std::begin(kEntities), std::end(kEntities), [&](const auto& e) {
                    return captionHtml.compare(i, std::strlen(e.first), e.first) == 0;
                });
            if (entity != std::end(kEntities)) {
                text += entity->second;
                i += std::strlen(entity->first) - 1;
                continue;
            }
        }
        text += c;
    }
    return ReplaceAll(text, "@", "@@");
}

namespace {

// What a button's label shows: FLTK underlines the letter after "&" in buttons.
std::string ButtonLabel(const std::string& caption) {
    return ReplaceAll(LabelText(caption), "&", "&&");
}

}  // namespace

unsigned DesktopColor(std::uint32_t hostColor) {
    const std::optional<std::uint32_t> rgb = TranslateColor(hostColor);
    if (!rgb) return FL_BACKGROUND_COLOR;
    return fl_rgb_color(static_cast<uchar>(*rgb & 0xFF), static_cast<uchar>((*rgb >> 8) & 0xFF),
                        static_cast<uchar>((*rgb >> 16) & 0xFF));
}

namespace {

Fl_Font DesktopFont(const Font& font) {
    const std::string name = UpperCase(font.name());
    Fl_Font family = FL_HELVETICA;
    if (name.find("COURIER") != std::string::npos || name.find("MONO") != std::string::npos) {
        family = FL_COURIER;
    } else if (name.find("TIMES") != std::string::npos) {
        family = FL_TIMES;
    }
    return font.bold() ? family + FL_BOLD : family;
}

// Points to pixels at the desktop's 96 pixels to the inch.
Fl_Fontsize FontPixels(const Font& font) {
    return std::max(6, static_cast<int>(std::lround(font.size() * 96.0 / 72.0)));
}

void PlaceWidget(Fl_Widget& widget, const Control& control, const WidgetPlace& place) {
    const Rect& rect = control.rect();
    widget.resize(place.originX + TwipsToPixels(rect.left), place.originY + TwipsToPixels(rect.top),
                  std::max(1, TwipsToPixels(rect.width)), std::max(1, TwipsToPixels(rect.height)));
    place.parent->add(widget);
}

// Visibility and enabled state, which every kind follows.
void FollowState(Fl_Widget& widget, const Control& control) {
    if (control.visible() && !widget.visible()) widget.show();
    if (!control.visible() && widget.visible()) widget.hide();
    if (control.enabled() && !widget.active()) widget.activate();
    if (!control.enabled() && widget.active()) widget.deactivate();
}

void FollowBackColor(Fl_Widget& widget, const Control& control) {
    const Fl_Color color = DesktopColor(control.backColor());
    if (widget.color() == color) return;
    widget.color(color);
    widget.redraw();
}

void FollowLabelFont(Fl_Widget& widget, const Control& control) {
    const Fl_Font font = DesktopFont(control.font());
    const Fl_Fontsize size = FontPixels(control.font());
    if (widget.labelfont() == font && widget.labelsize() == size) return;
    widget.labelfont(font);
    widget.labelsize(size);
    widget.redraw();
}

template <typename Input>
void FollowTextFont(Input& input, const Control& control) {
    const Fl_Font font = DesktopFont(control.font());
    const Fl_Fontsize size = FontPixels(control.font());
    if (input.textfont() == font && input.textsize() == size) return;
    input.textfont(font);
    input.textsize(size);
    input.redraw();
}

// Sets a label only when its text changed: copy_label allocates and redraws.
void FollowLabel(Fl_Widget& widget, std::string& shown, const std::string& text) {
    if (shown == text && widget.label() != nullptr) return;
    shown = text;
    widget.copy_label(shown.c_str());
    widget.redraw();
}

// A widget of type W for control kind K, made with no parent and placed at the control's
// position; the template keeps the typed references each kind follows from.
template <typename W, typename K>
class WidgetOf : public ControlWidget {
  public:
    WidgetOf(K& control, DesktopUser& user, const WidgetPlace& place)
        : control_(control), user_(user), widget_(new W(0, 0, 1, 1)) {
        PlaceWidget(*widget_, control_, place);
    }
    Fl_Widget& widget() override { return *widget_; }

  protected:
    // Connects the widget's callback to a member function of the concrete widget.
    template <typename Self>
    void OnChange(Self* self, void (Self::*handler)()) {
        handler_ = [self, handler] { (self->*handler)(); };
        widget_->callback(
            [](Fl_Widget*, void* data) { (*static_cast<std::function<void()>*>(data))(); },
            &handler_);
    }

    K& control_;
    DesktopUser& user_;
    W* widget_;  // owned by its parent group
    std::string shownLabel_;

  private:
    std::function<void()> handler_;
};

class LabelWidget : public WidgetOf<Fl_Box, Label> {
  public:
    LabelWidget(Label& label, DesktopUser& user, const WidgetPlace& place)
        : WidgetOf(label, user, place) {
        widget_->box(FL_FLAT_BOX);
        widget_->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
    }
    void Follow() override {
        FollowState(*widget_, control_);
        FollowBackColor(*widget_, control_);
        FollowLabelFont(*widget_, control_);
        FollowLabel(*widget_, shownLabel_, LabelText(control_.caption()));
    }
};

// One line or several: the kind is chosen when the window is built.
template <typename Input>
class TextBoxWidget : public WidgetOf<Input, TextBox> {
    using Base = WidgetOf<Input, TextBox>;

  public:
    TextBoxWidget(TextBox& box, DesktopUser& user, const WidgetPlace& place)
        : Base(box, user, place) {
        if (box.maxLength() > 0) this->widget_->maximum_size(box.maxLength());
        this->widget_->when(FL_WHEN_CHANGED);
        this->OnChange(this, &TextBoxWidget::Typed);
    }
    void Follow() override {
        FollowState(*this->widget_, this->control_);
        FollowBackColor(*this->widget_, this->control_);
        FollowTextFont(*this->widget_, this->control_);
        if (this->control_.text() != this->widget_->value()) {
            this->widget_->value(this->control_.text().c_str());
        }
    }

  private:
    void Typed() { this->control_.SetText(this->widget_->value()); }
};

class ButtonWidget : public WidgetOf<Fl_Button, CommandButton> {
  public:
    ButtonWidget(CommandButton& button, DesktopUser& user, const WidgetPlace& place)
        : WidgetOf(button, user, place) {
        OnChange(this, &ButtonWidget::Pressed);
    }
    void Follow() override {
        FollowState(*widget_, control_);
        FollowBackColor(*widget_, control_);
        FollowLabelFont(*widget_, control_);
        FollowLabel(*widget_, shownLabel_, ButtonLabel(control_.caption()));
    }

  private:
    void Pressed() { user_.Click(control_); }
};

class OptionWidget : public WidgetOf<Fl_Round_Button, OptionButton> {
  public:
    OptionWidget(OptionButton& option, DesktopUser& user, const WidgetPlace& place)
        : WidgetOf(option, user, place) {
        widget_->type(FL_RADIO_BUTTON);
        widget_->box(FL_FLAT_BOX);
        widget_->down_box(FL_ROUND_DOWN_BOX);
        OnChange(this, &OptionWidget::Chosen);
    }
    void Follow() override {
        FollowState(*widget_, control_);
        FollowBackColor(*widget_, control_);
        FollowLabelFont(*widget_, control_);
        FollowLabel(*widget_, shownLabel_, ButtonLabel(control_.caption()));
        if (widget_->value() != (control_.value() ? 1 : 0)) widget_->value(control_.value());
    }

  private:
    void Chosen() {
        // FLTK has already cleared the others of the group; a refused click is undone by the
        // synchronisation the refusal asks for.
        if (!user_.Click(control_)) user_.WantSynchronize();
    }
};

class CheckWidget : public WidgetOf<Fl_Check_Button, CheckBox> {
  public:
    CheckWidget(CheckBox& box, DesktopUser& user, const WidgetPlace& place)
        : WidgetOf(box, user, place) {
        widget_->box(FL_FLAT_BOX);
        OnChange(this, &CheckWidget::Toggled);
    }
    void Follow() override {
        FollowState(*widget_, control_);
        FollowBackColor(*widget_, control_);
        FollowLabelFont(*widget_, control_);
        FollowLabel(*widget_, shownLabel_, ButtonLabel(control_.caption()));
        const int ticked = control_.value() != 0 ? 1 : 0;
        if (widget_->value() != ticked) widget_->value(ticked);
    }

  private:
    void Toggled() { control_.SetValue(widget_->value() != 0 ? 1 : 0); }
};

class ComboWidget : public WidgetOf<Fl_Input_Choice, ComboBox> {
  public:
    ComboWidget(ComboBox& combo, DesktopUser& user, const WidgetPlace& place)
        : WidgetOf(combo, user, place) {
        widget_->when(FL_WHEN_CHANGED);
        OnChange(this, &ComboWidget::Changed);
    }
    void Follow() override {
        FollowState(*widget_, control_);
        FollowBackColor(*widget_->input(), control_);
        FollowTextFont(*widget_, control_);
        if (shownItems_ != control_.items()) {
            shownItems_ = control_.items();
            widget_->menubutton()->clear();
            for (const std::string& item : shownItems_) {
                // "/" would make a submenu and "&" an underline.
                widget_->menubutton()->add(
                    ReplaceAll(ReplaceAll(item, "&", "&&"), "/", "\\/").c_str());
            }
        }
        const char* shown = widget_->value();
        if (shown == nullptr || control_.text() != shown) widget_->value(control_.text().c_str());
    }

  private:
    // A chosen item selects it (and so sets the text); typed text is the text.
    void Changed() {
        const std::string text = widget_->value() != nullptr ? widget_->value() : "";
        const auto& items = control_.items();
        const auto found = std::find(items.begin(), items.end(), text);
        if (widget_->menubutton()->changed() && found != items.end()) {
            widget_->menubutton()->clear_changed();
            control_.SetListIndex(static_cast<int>(found - items.begin()));
        } else {
            control_.SetText(text);
        }
    }

    std::vector<std::string> shownItems_;
};

class ListWidget : public WidgetOf<Fl_Hold_Browser, ListBox> {
  public:
    using WidgetOf::WidgetOf;
    void Follow() override {
        FollowState(*widget_, control_);
        FollowBackColor(*widget_, control_);
    }
};

class FrameWidget : public WidgetOf<Fl_Group, Frame> {
  public:
    FrameWidget(Frame& frame, DesktopUser& user, const WidgetPlace& place)
        : WidgetOf(frame, user, place) {
        widget_->end();
        widget_->box(FL_ENGRAVED_BOX);
        widget_->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT);
    }
    void Follow() override {
        FollowState(*widget_, control_);
        FollowBackColor(*widget_, control_);
        FollowLabelFont(*widget_, control_);
        FollowLabel(*widget_, shownLabel_, LabelText(control_.caption()));
    }
    Fl_Group* AsGroup() override { return widget_; }
};

// A box that raises its callback when clicked, for pictures.
class PictureBox : public Fl_Box {
  public:
    using Fl_Box::Fl_Box;
    int handle(int event) override {
        if (event == FL_PUSH) return 1;
        if (event == FL_RELEASE) {
            if (Fl::event_inside(this)) do_callback();
            return 1;
        }
        return Fl_Box::handle(event);
    }
};

class ImageWidget : public WidgetOf<PictureBox, Image> {
  public:
    ImageWidget(Image& image, DesktopUser& user, const WidgetPlace& place)
        : WidgetOf(image, user, place) {
        widget_->box(FL_NO_BOX);
        widget_->align(FL_ALIGN_INSIDE | FL_ALIGN_CENTER);
        OnChange(this, &ImageWidget::Clicked);
    }
    ~ImageWidget() override {
        widget_->image(nullptr);
        delete shown_;
    }
    void Follow() override {
        FollowState(*widget_, control_);
        const Picture& picture = control_.picture();
        const void* pixels = picture.empty() ? nullptr : picture.pixels().data();
        if (pixels == shownPixels_) return;
        shownPixels_ = pixels;
        widget_->image(nullptr);
        delete shown_;
        shown_ = nullptr;
        if (pixels != nullptr) {
            // As pages do, the picture is drawn at the control's size.
            Fl_RGB_Image source(picture.pixels().data(), picture.width(), picture.height(), 3);
            shown_ = source.copy(widget_->w(), widget_->h());
            widget_->image(shown_);
        }
        widget_->redraw();
        if (widget_->parent() != nullptr) widget_->parent()->redraw();
    }

  private:
    void Clicked() { user_.Click(control_); }

    const void* shownPixels_ = nullptr;
    Fl_Image* shown_ = nullptr;
};

class ProgressWidget : public WidgetOf<Fl_Progress, ProgressBar> {
  public:
    ProgressWidget(ProgressBar& bar, DesktopUser& user, const WidgetPlace& place)
        : WidgetOf(bar, user, place) {
        widget_->minimum(0);
        widget_->selection_color(fl_rgb_color(0, 0, 128));
    }
    void Follow() override {
        FollowState(*widget_, control_);
        const auto max = static_cast<float>(control_.max());
        const auto value = static_cast<float>(control_.value());
        if (widget_->maximum() == max && widget_->value() == value) return;
        widget_->maximum(max);
        widget_->value(value);
    }
};

class GridControlWidget : public WidgetOf<GridWidget, FlexGrid> {
  public:
    using WidgetOf::WidgetOf;
    void Follow() override {
        FollowState(*widget_, control_);
        widget_->Show(control_, DesktopFont(control_.font()), FontPixels(control_.font()),
                      DesktopColor(control_.backColor()));
    }
};

class BrowserWidget : public WidgetOf<Fl_Help_View, WebBrowser> {
  public:
    BrowserWidget(WebBrowser& browser, DesktopUser& user, const WidgetPlace& place)
        : WidgetOf(browser, user, place) {
        widget_->box(FL_DOWN_BOX);
    }
    void Follow() override {
        FollowState(*widget_, control_);
        if (shownHtml_ == control_.innerHtml() && widget_->value() != nullptr) return;
        shownHtml_ = control_.innerHtml();
        widget_->value(shownHtml_.c_str());
    }

  private:
    std::string shownHtml_;
};

template <typename Kind, typename Made>
std::unique_ptr<ControlWidget> Make(Control& control, DesktopUser& user, const WidgetPlace& place) {
    return std::make_unique<Made>(static_cast<Kind&>(control), user, place);
}

}  // namespace

std::unique_ptr<ControlWidget> MakeControlWidget(Control& control, DesktopUser& user,
                                                 const WidgetPlace& place) {
    // No current group: each widget is added to its parent explicitly.
    Fl_Group::current(nullptr);
    if (dynamic_cast<Label*>(&control)) return Make<Label, LabelWidget>(control, user, place);
    if (auto* box = dynamic_cast<TextBox*>(&control)) {
        if (box->multiLine()) {
            return Make<TextBox, TextBoxWidget<Fl_Multiline_Input>>(control, user, place);
        }
        return Make<TextBox, TextBoxWidget<Fl_Input>>(control, user, place);
    }
    if (dynamic_cast<CommandButton*>(&control)) {
        return Make<CommandButton, ButtonWidget>(control, user, place);
    }
    if (dynamic_cast<OptionButton*>(&control)) {
        return Make<OptionButton, OptionWidget>(control, user, place);
    }
    if (dynamic_cast<CheckBox*>(&control)) return Make<CheckBox, CheckWidget>(control, user, place);
    if (dynamic_cast<ComboBox*>(&control)) return Make<ComboBox, ComboWidget>(control, user, place);
    if (dynamic_cast<ListBox*>(&control)) return Make<ListBox, ListWidget>(control, user, place);
    if (dynamic_cast<Frame*>(&control)) return Make<Frame, FrameWidget>(control, user, place);
    if (dynamic_cast<Image*>(&control)) return Make<Image, ImageWidget>(control, user, place);
    if (dynamic_cast<ProgressBar*>(&control)) {
        return Make<ProgressBar, ProgressWidget>(control, user, place);
    }
    if (dynamic_cast<FlexGrid*>(&control)) {
        return Make<FlexGrid, GridControlWidget>(control, user, place);
    }
    if (dynamic_cast<WebBrowser*>(&control)) {
        return Make<WebBrowser, BrowserWidget>(control, user, place);
    }
    return nullptr;
}

}  // namespace formlet
