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
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "desktop/control_place.h"
#include "desktop/grid_widget.h"
#include "engine/base/html_text.h"
#include "engine/base/text.h"
#include "engine/server/desktop_plugin.h"
#include "formlet/combo_box.h"
#include "formlet/controls.h"
#include "formlet/flex_grid.h"
#include "formlet/form.h"
#include "formlet/image.h"
#include "formlet/kind_tag.h"
#include "formlet/option_button.h"
#include "formlet/progress_bar.h"
#include "formlet/web_browser.h"

namespace formlet {

std::string LabelText(const std::string& captionHtml) {
    return ReplaceAll(HtmlCaptionText(captionHtml), "@", "@@");
}

std::string WidgetText(const std::string& controlText) {
    return ReplaceAll(controlText, "\r\n", "\n");
}

std::string ControlText(const std::string& widgetText) {
    return ReplaceAll(ReplaceAll(widgetText, "\r\n", "\n"), "\n", "\r\n");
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

// Puts the widget where the page puts the control, counted from the window's client area, which
// starts below the menu bars.
void FollowPlace(Fl_Widget& widget, const Control& control, const WidgetPlace& place) {
    const PixelBox box = DesktopBox(control);
    const int x = place.originX + box.x;
    const int y = place.originY + box.y;
    if (widget.x() == x && widget.y() == y && widget.w() == box.w && widget.h() == box.h) return;
    widget.resize(x, y, box.w, box.h);
    if (Fl_Window* window = widget.window()) window->redraw();
}

// The largest label size up to `size` at which the label fits `width` by `height` pixels
// (lines wrapped at the width when `wrap`), so a caption is never cut where the page shows it
// whole.
Fl_Fontsize FittingSize(const std::string& label, Fl_Font font, Fl_Fontsize size, int width,
                        int height, bool wrap) {
    for (; size > 6; --size) {
        fl_font(font, size);
        int w = wrap ? width : 0;
        int h = 0;
        fl_measure(label.c_str(), w, h, 0);
        if (w <= width && (!wrap || h <= height)) break;
    }
    return size;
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

// How a label is made to fit its widget: the pixels of the widget's width it cannot use (box
// borders, a check box's mark), and whether it wraps into lines.
struct LabelRoom {
    int taken;
    bool wrap;
};

// The label font, made smaller where the label would not fit the widget at the control's
// size; follows the label, so call it after FollowLabel.
void FollowLabelFont(Fl_Widget& widget, const Control& control, LabelRoom room) {
    const Fl_Font font = DesktopFont(control.font());
    Fl_Fontsize size = FontPixels(control.font());
    if (widget.label() != nullptr) {
        size =
            FittingSize(widget.label(), font, size, widget.w() - room.taken, widget.h(), room.wrap);
    }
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
// position. Callbacks reach the control through Live(), which answers nullptr once the form or
// the control has gone (a handler may destroy either while FLTK still holds an event for the
// widget).
template <typename W, typename K>
class WidgetOf : public ControlWidget {
  public:
    WidgetOf(K& control, DesktopUser& user, const WidgetPlace& place)
        : control_(control),
          form_(control.form() != nullptr ? control.form()->Lifetime() : std::weak_ptr<Form>()),
          user_(user),
          place_(place),
          widget_(new W(0, 0, 1, 1)) {
        place_.parent->add(widget_);
        FollowPlace(*widget_, control_, place_);
    }
    Fl_Widget& widget() override { return *widget_; }

  protected:
    // Connects the widget's callback to a member function of the concrete widget; the person
    // using the widget counts as activity.
    template <typename Self>
    void OnChange(Self* self, void (Self::*handler)()) {
        handler_ = [this, self, handler] {
            user_.NoteActivity();
            if (Live() != nullptr) (self->*handler)();
        };
        widget_->callback(
            [](Fl_Widget*, void* data) { (*static_cast<std::function<void()>*>(data))(); },
            &handler_);
    }
    // The control while it and its form exist.
    K* Live() const {
        const std::shared_ptr<Form> form = form_.lock();
        if (!form) return nullptr;
        const auto& controls = form->Controls();
        return std::find(controls.begin(), controls.end(), &control_) != controls.end() ? &control_
                                                                                        : nullptr;
    }
    // Place, visibility and enabled state, which every kind follows.
    void FollowCommon() {
        FollowPlace(*widget_, control_, place_);
        FollowState(*widget_, control_);
    }

    K& control_;
    std::weak_ptr<Form> form_;
    DesktopUser& user_;
    WidgetPlace place_;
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
        FollowCommon();
        FollowBackColor(*widget_, control_);
        FollowLabel(*widget_, shownLabel_, LabelText(control_.caption()));
        FollowLabelFont(*widget_, control_, {4, true});
    }
};

// One line or several: the kind is chosen when the window is built, and a change of
// MultiLine has the window built anew. The control keeps lines as pages send them (CR LF);
// the widget shows and takes them as FLTK does (LF).
template <typename Input>
class TextBoxWidget : public WidgetOf<Input, TextBox> {
    using Base = WidgetOf<Input, TextBox>;

  public:
    TextBoxWidget(TextBox& box, DesktopUser& user, const WidgetPlace& place)
        : Base(box, user, place) {
        this->widget_->when(FL_WHEN_CHANGED);
        this->OnChange(this, &TextBoxWidget::Typed);
    }
    void Follow() override {
        this->FollowCommon();
        FollowBackColor(*this->widget_, this->control_);
        FollowTextFont(*this->widget_, this->control_);
        // Without a limit of its own FLTK's is the widget's default.
        const int limit = this->control_.maxLength() > 0 ? this->control_.maxLength() : 32767;
        if (this->widget_->maximum_size() != limit) this->widget_->maximum_size(limit);
        const std::string shown = WidgetText(this->control_.text());
        if (shown != this->widget_->value()) this->widget_->value(shown.c_str());
    }
    bool StillFits() const override {
        return this->control_.multiLine() == std::is_same_v<Input, Fl_Multiline_Input>;
    }

  private:
    void Typed() { this->control_.SetText(ControlText(this->widget_->value())); }
};

class ButtonWidget : public WidgetOf<Fl_Button, CommandButton> {
  public:
    ButtonWidget(CommandButton& button, DesktopUser& user, const WidgetPlace& place)
        : WidgetOf(button, user, place) {
        OnChange(this, &ButtonWidget::Pressed);
    }
    void Follow() override {
        FollowCommon();
        FollowBackColor(*widget_, control_);
        FollowLabel(*widget_, shownLabel_, ButtonLabel(control_.caption()));
        FollowLabelFont(*widget_, control_, {8, false});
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
        FollowCommon();
        FollowBackColor(*widget_, control_);
        FollowLabel(*widget_, shownLabel_, ButtonLabel(control_.caption()));
        FollowLabelFont(*widget_, control_, {});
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
        FollowCommon();
        FollowBackColor(*widget_, control_);
        FollowLabel(*widget_, shownLabel_, ButtonLabel(control_.caption()));
        FollowLabelFont(*widget_, control_, {});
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
        FollowCommon();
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
        FollowCommon();
        FollowBackColor(*widget_, control_);
    }
};

// A group that draws its children only within its own box, as a frame of the page clips them.
class ClippingGroup : public Fl_Group {
  public:
    using Fl_Group::Fl_Group;

  protected:
    void draw() override {
        fl_push_clip(x(), y(), w(), h());
        Fl_Group::draw();
        fl_pop_clip();
    }
};

class FrameWidget : public WidgetOf<ClippingGroup, Frame> {
  public:
    FrameWidget(Frame& frame, DesktopUser& user, const WidgetPlace& place)
        : WidgetOf(frame, user, place) {
        widget_->end();
        // Moved or resized, the frame keeps its children's sizes; they move along.
        widget_->resizable(nullptr);
        widget_->box(FL_ENGRAVED_BOX);
        widget_->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT);
    }
    void Follow() override {
        FollowCommon();
        FollowBackColor(*widget_, control_);
        FollowLabel(*widget_, shownLabel_, LabelText(control_.caption()));
        FollowLabelFont(*widget_, control_, {8, false});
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
        FollowCommon();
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
        FollowCommon();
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
        FollowCommon();
        widget_->Show(control_, DesktopFont(control_.font()), FontPixels(control_.font()),
                      DesktopColor(control_.backColor()));
    }
};

// An embedded document. Its pictures are read from the page directory, where a page's
// browser finds them, and a clicked link is handed to the engine instead of replacing the view.
class BrowserWidget : public WidgetOf<Fl_Help_View, WebBrowser> {
  public:
    BrowserWidget(WebBrowser& browser, DesktopUser& user, const WidgetPlace& place)
        : WidgetOf(browser, user, place) {
        widget_->box(FL_DOWN_BOX);
        widget_->user_data(this);
        // The view asks this for every address it is about to read, pictures' too: a picture's
        // is given back unchanged (the view cannot lay a document out without it), a marked
        // link is followed by the engine and read by nobody.
        widget_->link([](Fl_Widget* view, const char* target) -> const char* {
            auto& self = *static_cast<BrowserWidget*>(view->user_data());
            const std::string_view address = target != nullptr ? target : "";
            if (!address.starts_with(kLinkPrefix)) return target;
            self.user_.FollowLink(std::string(address.substr(kLinkPrefix.size())));
            return nullptr;
        });
    }
    void Follow() override {
        FollowCommon();
        if (shownHtml_ == control_.innerHtml() && widget_->value() != nullptr) return;
        shownHtml_ = control_.innerHtml();
        widget_->value(
            DocumentForView(shownHtml_, user_.PageDirectory(), std::string(kLinkPrefix)).c_str());
    }

  private:
    // Marks the document's own links, so the view hands them back unchanged.
    static constexpr std::string_view kLinkPrefix = "formlet-link:";
    std::string shownHtml_;
};

template <typename Kind, typename Made>
std::unique_ptr<ControlWidget> Make(Control& control, DesktopUser& user, const WidgetPlace& place) {
    return std::make_unique<Made>(static_cast<Kind&>(control), user, place);
}

// A text box's widget: one line or several, chosen when the window is built.
std::unique_ptr<ControlWidget> MakeTextBox(Control& control, DesktopUser& user,
                                           const WidgetPlace& place) {
    if (static_cast<TextBox&>(control).multiLine()) {
        return Make<TextBox, TextBoxWidget<Fl_Multiline_Input>>(control, user, place);
    }
    return Make<TextBox, TextBoxWidget<Fl_Input>>(control, user, place);
}

using WidgetMaker = std::unique_ptr<ControlWidget> (*)(Control&, DesktopUser&, const WidgetPlace&);

// The widget maker of each kind by its tag; none for the kinds the desktop does not draw
// (menus, which the window's menu bar shows, timers, and a host's own kinds made from Control
// alone). A control of a kind derived from a toolkit kind carries that kind's tag, so the cast
// each maker makes holds.
constexpr std::array<WidgetMaker, kKindTagCount> kWidgetMakers = [] {
    std::array<WidgetMaker, kKindTagCount> makers{};
    makers[KindTagIndex(KindTag::kLabel)] = Make<Label, LabelWidget>;
    makers[KindTagIndex(KindTag::kTextBox)] = MakeTextBox;
    makers[KindTagIndex(KindTag::kCommandButton)] = Make<CommandButton, ButtonWidget>;
    makers[KindTagIndex(KindTag::kOptionButton)] = Make<OptionButton, OptionWidget>;
    makers[KindTagIndex(KindTag::kCheckBox)] = Make<CheckBox, CheckWidget>;
    makers[KindTagIndex(KindTag::kComboBox)] = Make<ComboBox, ComboWidget>;
    makers[KindTagIndex(KindTag::kListBox)] = Make<ListBox, ListWidget>;
    makers[KindTagIndex(KindTag::kFrame)] = Make<Frame, FrameWidget>;
    makers[KindTagIndex(KindTag::kImage)] = Make<Image, ImageWidget>;
    makers[KindTagIndex(KindTag::kProgressBar)] = Make<ProgressBar, ProgressWidget>;
    makers[KindTagIndex(KindTag::kGrid)] = Make<FlexGrid, GridControlWidget>;
    makers[KindTagIndex(KindTag::kWebBrowser)] = Make<WebBrowser, BrowserWidget>;
    return makers;
}();

}  // namespace

std::unique_ptr<ControlWidget> MakeControlWidget(Control& control, DesktopUser& user,
                                                 const WidgetPlace& place) {
    // No current group: each widget is added to its parent explicitly.
    Fl_Group::current(nullptr);
    const WidgetMaker make = kWidgetMakers[KindTagIndex(control.kindTag())];
    return make != nullptr ? make(control, user, place) : nullptr;
}

}  // namespace formlet
