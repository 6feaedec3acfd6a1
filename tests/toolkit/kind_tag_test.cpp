// The kind tag each toolkit kind marks its controls with, which the engine's faces pick a
// kind's code by.

#include "formlet/kind_tag.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "formlet/combo_box.h"
#include "formlet/controls.h"
#include "formlet/flex_grid.h"
#include "formlet/form.h"
#include "formlet/image.h"
#include "formlet/option_button.h"
#include "formlet/progress_bar.h"
#include "formlet/web_browser.h"

namespace formlet {
namespace {

struct TaggedKind {
    const char* type;
    KindTag tag;
    std::function<Control&(Form&)> add;
};

template <typename Kind>
std::function<Control&(Form&)> Adding() {
    return [](Form& form) -> Control& { return form.Add<Kind>("Control1", Rect{}); };
}

// A kind of a host's own, derived from a toolkit kind or made from Control alone.
template <typename Base>
class HostKind : public Base {
  public:
    HostKind(std::string name, Rect rect) : Base(std::move(name), rect) {}
    std::string TypeName() const override { return "HostKind"; }
};

class PlainHostKind : public Control {
  public:
    using Control::Control;
    std::string TypeName() const override { return "PlainHostKind"; }

  protected:
    const MemberTable& Members() const override {
        static const MemberTable table = BaseMembers(0);
        return table;
    }
};

TEST(ToolkitKindTagTest, EveryToolkitKindCarriesItsOwnTag) {
    const TaggedKind kinds[] = {
        {"Frame", KindTag::kFrame, Adding<Frame>()},
        {"FlexGrid", KindTag::kGrid, Adding<FlexGrid>()},
        {"ProgressBar", KindTag::kProgressBar, Adding<ProgressBar>()},
        {"WebBrowser", KindTag::kWebBrowser, Adding<WebBrowser>()},
        {"TextBox", KindTag::kTextBox, Adding<TextBox>()},
        {"Label", KindTag::kLabel, Adding<Label>()},
        {"CommandButton", KindTag::kCommandButton, Adding<CommandButton>()},
        {"Menu", KindTag::kMenu, Adding<Menu>()},
        {"OptionButton", KindTag::kOptionButton, Adding<OptionButton>()},
        {"Image", KindTag::kImage, Adding<Image>()},
        {"ComboBox", KindTag::kComboBox, Adding<ComboBox>()},
        {"CheckBox", KindTag::kCheckBox, Adding<CheckBox>()},
        {"ListBox", KindTag::kListBox, Adding<ListBox>()},
        {"Timer", KindTag::kTimer, Adding<Timer>()},
    };
    static_assert(std::size(kinds) == kKindTagCount - 1, "every tag but kNone has a kind");
    for (const TaggedKind& kind : kinds) {
        SCOPED_TRACE(kind.type);
        Form form("Form1");
        EXPECT_EQ(kind.add(form).kindTag(), kind.tag);
    }
}

// A kind derived from a toolkit kind keeps that kind's tag, whatever it calls itself; one made
// from Control alone has none.
TEST(ToolkitKindTagTest, HostKindsKeepTheTagOfTheToolkitKindTheyDeriveFrom) {
    Form form("Form1");
    EXPECT_EQ(form.Add<HostKind<Label>>("Label1", Rect{}).kindTag(), KindTag::kLabel);
    EXPECT_EQ(form.Add<HostKind<TextBox>>("Text1", Rect{}).kindTag(), KindTag::kTextBox);
    EXPECT_EQ(form.Add<HostKind<CheckBox>>("Check1", Rect{}).kindTag(), KindTag::kCheckBox);
    EXPECT_EQ(form.Add<PlainHostKind>("Plain1", Rect{}).kindTag(), KindTag::kNone);
}

// A text box and a combo box still start with the window colour after taking their tag.
TEST(ToolkitKindTagTest, TaggedConstructorsKeepTheKindsOwnDefaults) {
    Form form("Form1");
    EXPECT_EQ(form.Add<TextBox>("Text1", Rect{}).backColor(), SystemColor(kWindowColor));
    EXPECT_EQ(form.Add<ComboBox>("Combo1", Rect{}).backColor(), SystemColor(kWindowColor));
    EXPECT_EQ(form.Add<Label>("Label1", Rect{}).backColor(), SystemColor(kButtonFaceColor));
    const FlexGrid& grid = form.Add<FlexGrid>("Grid1", Rect{});
    EXPECT_EQ(grid.rows(), 2);
    EXPECT_EQ(grid.cols(), 2);
}

}  // namespace
}  // namespace formlet
