/*
 * Tests CaptureControls, which walks a form's controls in order and fills one ControlTable row per
 * recognised kind, with a descriptor string, content, placement, colour and other columns, plus
 * band flags and bitmap files for images. Forms are built from the toolkit's own kinds, from kinds
 * derived from them, or from scripted controls whose members a test answers through a MemberTable.
 * This lets the same rows be checked both when read from fields and when read by name. The fixture
 * points the page directory at a temporary directory where bitmaps land. Each test fills a form,
 * captures it and inspects the table or the returned report.
 */
#include "engine/render/capture_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/base/text.h"
#include "engine/os/files.h"
#include "formlet/combo_box.h"
#include "formlet/controls.h"
#include "formlet/error.h"
#include "formlet/flex_grid.h"
#include "formlet/image.h"
#include "formlet/option_button.h"
#include "formlet/progress_bar.h"
#include "formlet/web_browser.h"
#include "tests/render/kind_columns.h"

namespace formlet {
namespace {

// A control whose kind and members a test writes itself, for hosts that answer oddly.
class ScriptedControl : public Control {
  public:
    // Keeps the given type name and member table unchanged, so capture meets exactly the kind
    // string and the getters a test installed, including getters later cleared to null.
    ScriptedControl(std::string name, Rect rect, std::string typeName, MemberTable members)
        : Control(std::move(name), rect),
          typeName_(std::move(typeName)),
          members_(std::move(members)) {}
    std::string TypeName() const override { return typeName_; }

  protected:
    // Capture reads members through this table, so every getter installed with Answer or Fail is
    // what a read by name meets.
    const MemberTable& Members() const override { return members_; }

  private:
    std::string typeName_;
    MemberTable members_;
};

// A helper object (a font, a document, a body) with scripted members.
class ScriptedObject : public Object {
  public:
    // Serves as the value of Font, document and body, so nested reads such as Font.Size or
    // document.body.InnerHTML are answered by its own table.
    explicit ScriptedObject(MemberTable members) : members_(std::move(members)) {}
    std::string TypeName() const override { return "Scripted"; }
    std::string ObjectName() const override { return "scripted object"; }

  protected:
    const MemberTable& Members() const override { return members_; }

  private:
    MemberTable members_;
};

// Installs a getter that ignores the object and its arguments and returns a copy of value captured
// by the lambda; a later call for the same name replaces it.
void Answer(MemberTable& members, std::string_view name, Value value) {
    members.Entry(name).get = [value](const Object&, std::span<const Value>) { return value; };
}

// Templated on the thrown type, so a getter can throw something not derived from std::exception,
// such as the int 42 in the defaults test; the Value return type only fits the getter's signature.
template <typename Failure>
void Fail(MemberTable& members, std::string_view name, Failure failure) {
    members.Entry(name).get = [failure](const Object&, std::span<const Value>) -> Value {
        throw failure;
    };
}

class CaptureTest : public ::testing::Test {
  protected:
    // dir_ is declared before settings_, so the directory already exists when its path is copied
    // here; image bitmaps are written into it during capture.
    CaptureTest() : table_(std::make_unique<ControlTable>()), form_("Form1") {
        settings_.HTMLPageDirectory = dir_.path();
    }

    // Each call refills table_ from scratch, as EveryCaptureStartsFromAClearTable checks, so tests
    // may capture the same form more than once.
    void Capture() { CaptureControls(*table_, settings_, form_); }

    TemporaryDirectory dir_;
    Settings settings_;
    std::unique_ptr<ControlTable> table_;
    Form form_;
};

TEST_F(CaptureTest, ReadsTheColumnsOfALabel) {
    form_.Add<Label>("Label1", {1250, 480, 1215, 255}).Caption("Name:").TabIndex(3).FontSize(8.25);
    Capture();
    ASSERT_EQ(table_->ControlCount, 1);
    // Row 0 is a header whose descriptor holds the row count as text; real rows start at 1.
    EXPECT_EQ(table_->CtlDesc[0], "1");
    // The descriptor is the kind, then left and top divided by 100 and truncated (1250 gives 12,
    // 480 gives 4), then the name and two trailing fields that are empty for a label.
    EXPECT_EQ(table_->CtlDesc[1], "LABEL|12|4|Label1||");
    EXPECT_EQ(table_->CtlContent[1], Value("Name:"));
    EXPECT_EQ(table_->CtlTabIndex[1], Value(3.0));
    EXPECT_EQ(table_->CtlLeft[1], 1250);
    EXPECT_EQ(table_->CtlTop[1], 480);
    EXPECT_EQ(table_->CtlWidth[1], 1215);
    EXPECT_EQ(table_->CtlHeight[1], 255);
    EXPECT_EQ(table_->CtlBackColor[1], "#F0F0F0");  // the button face system colour
    EXPECT_EQ(table_->CtlFontSize[1], Value(8.25));
    EXPECT_EQ(table_->CtlAppearance[1], Value(1.0));
    // BandUsed is indexed by the same value as the descriptor's third field, 4 here.
    EXPECT_TRUE(table_->BandUsed[4]);
}

// A control placed inside a frame is positioned from that frame's corner, wherever the frame
// stands in the order; a frame inside a frame adds both corners. A control that only carries
// a tag lies inside the frame appended last.
TEST_F(CaptureTest, ControlsInsideAFrameArePlacedFromThatFrame) {
    auto& first = form_.Add<Frame>("Frame1", {240, 1200, 4000, 3000});
    auto& second = form_.Add<Frame>("Frame2", {4800, 600, 3000, 1500});
    form_.Add<Label>("Late1", {120, 240, 600, 255}).Inside(first);
    auto& inner = form_.Add<Frame>("Inner1", {1000, 1000, 2000, 1200}).Inside(first);
    form_.Add<Label>("Deep1", {100, 200, 600, 255}).Inside(inner);
    form_.Add<Label>("Second1", {120, 240, 600, 255}).Inside(second);
    form_.Add<Label>("Tagged1", {10, 20, 600, 255}).Tag("in the last frame");
    Capture();
    ASSERT_EQ(table_->ControlCount, 7);
    struct Expected {
        const char* name;
        double left;
        double top;
    };
    // Offsets add the corners of the enclosing frames: Late1 is 120+240 and 240+1200, so 360 and
    // 1440; Deep1 adds Inner1's already shifted 1240 and 2200 to 100 and 200; Tagged1 adds the
    // same 1240 and 2200 to 10 and 20.
    const Expected rows[] = {
        {"Frame1", 240, 1200},   {"Frame2", 4800, 600}, {"Late1", 360, 1440},
        {"Inner1", 1240, 2200},  {"Deep1", 1340, 2400}, {"Second1", 4920, 840},
        {"Tagged1", 1250, 2220},  // Inner1 was appended last
    };
    // Rows are matched by the name inside the descriptor rather than compared whole, since only
    // the offsets are checked in this loop.
    for (std::size_t r = 1; r <= 7; ++r) {
        const Expected& e = rows[r - 1];
        EXPECT_NE(table_->CtlDesc[r].find(e.name), std::string::npos) << table_->CtlDesc[r];
        EXPECT_EQ(table_->CtlLeft[r], e.left) << e.name;
        EXPECT_EQ(table_->CtlTop[r], e.top) << e.name;
    }
    EXPECT_EQ(table_->CtlDesc[3], "LABEL|3|14|Late1||");
    // A frame's descriptor fields are one less than the division gives: Inner1's 1240 and 2200
    // yield 11 and 21, not 12 and 22.
    EXPECT_TRUE(table_->CtlDesc[4].starts_with("FRAME|11|21|Inner1|")) << table_->CtlDesc[4];
}

TEST_F(CaptureTest, AFormWithoutRecognisedControlsLeavesTheTableEmpty) {
    form_.Add<CheckBox>("Check1", {0, 0, 100, 100});
    form_.Add<ListBox>("List1", {0, 0, 100, 100});
    form_.Add<Timer>("Timer1");
    Capture();
    EXPECT_EQ(table_->ControlCount, 0);
    // With no rows the header descriptor stays empty rather than holding 0, and no band is marked.
    EXPECT_EQ(table_->CtlDesc[0], "");
    for (bool used : table_->BandUsed) EXPECT_FALSE(used);
}

TEST_F(CaptureTest, RowsFollowTheControlOrderAndSkipOtherKinds) {
    form_.Add<Label>("Label1", {0, 0, 100, 100});
    form_.Add<CheckBox>("Check1", {0, 0, 100, 100});
    form_.Add<TextBox>("Text1", {0, 0, 100, 100}).Hidden();  // visibility is not consulted
    form_.Add<Timer>("Timer1");
    form_.AddMember<OptionButton>("Option1", 0, {0, 0, 100, 100});
    form_.AddMember<OptionButton>("Option1", 1, {0, 300, 100, 100});
    Capture();
    ASSERT_EQ(table_->ControlCount, 4);
    EXPECT_EQ(table_->CtlDesc[1], "LABEL|0|0|Label1||");
    // A text box descriptor appends width / 110 and height / 480, written to 15 significant
    // digits: 100/110 gives 0.909090909090909 and 100/480 gives 0.208333333333333.
    EXPECT_EQ(table_->CtlDesc[2], "TEXTBOX|0|0|Text1|0.909090909090909|0.208333333333333");
    // Each member of a control array takes its own row, so Option1 appears twice; the second
    // member's top of 300 shows as 3, and False is the unselected value.
    EXPECT_EQ(table_->CtlDesc[3], "OPTIONBUTTON|0|0|Option1|False|");
    EXPECT_EQ(table_->CtlDesc[4], "OPTIONBUTTON|0|3|Option1|False|");
}

TEST_F(CaptureTest, ReadsTextBoxesCombosBrowsersGridsAndProgressBars) {
    form_.Add<TextBox>("Text1", {0, 0, 2415, 285}).Text("typed").MaxLength(0);
    form_.Add<TextBox>("Text2", {0, 0, 2415, 285}).MaxLength(10);
    auto& combo = form_.Add<ComboBox>("Combo1", {0, 0, 2895, 315}).Text("b");
    combo.AddItem("a");
    combo.AddItem("b");
    form_.Add<ComboBox>("Combo2", {0, 0, 2895, 315});
    form_.Add<WebBrowser>("Web1", {0, 0, 100, 100}).InnerHtml("<p>Hi</p>");
    auto& grid = form_.Add<FlexGrid>("Grid1", {0, 0, 100, 100});
    grid.SetTextMatrix(0, 0, "A");
    grid.SetTextMatrix(1, 1, "2");
    auto& bar = form_.Add<ProgressBar>("pb1", {0, 0, 100, 100});
    bar.SetMax(250);
    Capture();
    ASSERT_EQ(table_->ControlCount, 7);
    EXPECT_EQ(table_->CtlContent[1], Value("typed"));
    // A MaxLength of 0 is recorded as 50, while a nonzero limit such as 10 is kept as it is.
    EXPECT_EQ(table_->CtlMaxLength[1], Value(50.0));
    EXPECT_EQ(table_->CtlMaxLength[2], Value(10.0));
    EXPECT_EQ(table_->CtlBackColor[1], "#FFFFFF");  // the window system colour
    EXPECT_EQ(table_->CtlContent[3], Value("b"));
    // The list column opens with the item count inside a fixed prompt, then gives each item
    // followed by a bar; an empty combo yields the prompt alone.
    EXPECT_EQ(table_->CtlListItems[3], "** Please Choose (2)**|a|b|");
    EXPECT_EQ(table_->CtlListItems[4], "** Please Choose (0)**|");
    EXPECT_EQ(table_->CtlContent[5], Value("<p>Hi</p>"));
    EXPECT_EQ(table_->CtlBackColor[5], "#000000");  // a browser has no background colour
    // The grid becomes an HTML table with one TR per row and one TD per column, and cells never
    // set stay empty.
    EXPECT_EQ(
        table_->CtlContent[6],
        Value("<Table border=1><TR><TD>A</TD><TD></TD></TR><TR><TD></TD><TD>2</TD></TR></table>"));
    // A progress bar's content is its Max, recorded as a double.
    EXPECT_EQ(table_->CtlContent[7], Value(250.0));
}

TEST_F(CaptureTest, SavesImagePicturesUnderTheControlName) {
    const Picture picture = Picture::FromPixels(2, 1, {255, 0, 0, 0, 0, 255});
    form_.Add<Image>("Image1", {300, 600, 1215, 900}).SetPicture(picture);
    form_.Add<Image>("Image2", {0, 0, 150, 150});  // no picture: a blank bitmap
    Capture();
    ASSERT_EQ(table_->ControlCount, 2);
    // The last two descriptor fields equal width and height divided by 15 (1215/15 = 81, 900/15 =
    // 60), and the fifth field repeats the name, which is also the bitmap's file stem.
    EXPECT_EQ(table_->CtlDesc[1], "IMAGE|3|6|Image1|Image1|81|60");
    EXPECT_EQ(table_->CtlTabIndex[1], Value(0.0));  // an image has no tab index of its own
    EXPECT_EQ(ReadWholeFile(dir_.File("Image1.bmp")), picture.BitmapBytes());
    EXPECT_EQ(ReadWholeFile(dir_.File("Image2.bmp")), Picture().BitmapBytes());

    // Every capture leaves the file holding the current picture.
    WriteWholeFile(dir_.File("Image1.bmp"), "stale");
    // Writing "stale" first and then capturing again shows the file is rewritten on every capture,
    // not kept just because it exists.
    Capture();
    EXPECT_EQ(ReadWholeFile(dir_.File("Image1.bmp")), picture.BitmapBytes());
}

TEST_F(CaptureTest, APictureThatCannotBeSavedEndsTheCapture) {
    form_.Add<Label>("Label1", {0, 0, 100, 100});
    form_.Add<Image>("Image1", {0, 0, 100, 100});
    form_.Add<Label>("Label2", {0, 0, 100, 100});
    settings_.HTMLPageDirectory = dir_.File("missing");
    EXPECT_THROW(Capture(), SystemError);
    // Rows are filled in form order and the save failure propagates, so only Label1's row exists;
    // Label2 after the image is never read.
    EXPECT_EQ(table_->ControlCount, 1);
}

TEST_F(CaptureTest, UnansweredComboListsAndGridsEndTheCapture) {
    struct Case {
        const char* type;
        const char* missing;
    };
    const Case cases[] = {{"ComboBox", "ListCount"},
                          {"ComboBox", "List"},
                          {"MSHFlexGrid", "Rows"},
                          {"MSHFlexGrid", "TextMatrix"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " without " + c.missing);
        Form form("Form1");
        MemberTable members;
        // Counts of 1 keep each list or grid read to a single item or cell, so only the cleared
        // member can fail.
        for (const char* name : {"ListCount", "Rows", "Cols"}) Answer(members, name, Value(1.0));
        for (const char* name : {"List", "TextMatrix"}) Answer(members, name, Value("x"));
        // A null getter makes that member unanswerable; capture then throws HostError and leaves
        // no row, for both the count read and the item read of combos and grids.
        members.Entry(c.missing).get = nullptr;
        form.Add<ScriptedControl>("X", {0, 0, 100, 100}, c.type, members);
        EXPECT_THROW(CaptureControls(*table_, settings_, form), HostError);
        EXPECT_EQ(table_->ControlCount, 0);
    }
}

// A control of each kind that answers every property: each row records what its kind's
// row holds and nothing else.
TEST_F(CaptureTest, EachKindRecordsItsOwnColumns) {
    // Helper objects chain the nested reads: Font.Size answers 10, and document.body.InnerHTML
    // answers the browser's content.
    MemberTable fontMembers, bodyMembers, documentMembers;
    Answer(fontMembers, "Size", Value(10.0));
    ScriptedObject font(fontMembers);
    Answer(bodyMembers, "InnerHTML", Value("<p>b</p>"));
    ScriptedObject body(bodyMembers);
    Answer(documentMembers, "body", Value(body));
    ScriptedObject document(documentMembers);
    PictureObject picture;

    // One table answers every member that any kind reads, so a kind filling a column it should not
    // would show a non-default value.
    MemberTable members;
    Answer(members, "Left", Value(1250.0));
    Answer(members, "Top", Value(480.0));
    // Answers come as 16-bit, int, double and bool, while the expectations below are doubles, so
    // capture converts numeric answers to double.
    Answer(members, "TabIndex", Value(std::int16_t{7}));
    Answer(members, "Width", Value(1215.0));
    Answer(members, "Height", Value(255.0));
    Answer(members, "Name", Value("C1"));
    Answer(members, "Max", Value(90.0));
    Answer(members, "Caption", Value("cap"));
    Answer(members, "Text", Value("txt"));
    Answer(members, "MaxLength", Value(12));
    Answer(members, "Tag", Value(""));
    Answer(members, "Value", Value(true));
    // A BackColor of 255 is recorded as #FF0000 by every kind except the menu, whose colour column
    // stays empty.
    Answer(members, "BackColor", Value(255));
    Answer(members, "Appearance", Value(std::int16_t{0}));
    Answer(members, "Font", Value(font));
    Answer(members, "document", Value(document));
    Answer(members, "ListCount", Value(1));
    Answer(members, "List", Value("item"));
    Answer(members, "Rows", Value(1));
    Answer(members, "Cols", Value(1));
    Answer(members, "TextMatrix", Value("cell"));
    Answer(members, "Picture", Value(picture));

    // The descriptor and background of each kind; which other columns it fills, and from
    // which member, is the table shared with the control table's own test.
    struct Case {
        const char* type;
        const char* desc;
        const char* backColor;
    };
    const char* red = "#FF0000";
    const Case cases[] = {
        {"Frame", "FRAME|11|3|C1|#FF0000", red},
        {"MSHFlexGrid", "MSHFLEXGRID|12|4|C1", red},
        {"ProgressBar", "PROGRESSBAR|12|4|C1||", red},
        {"WebBrowser", "WEBBROWSER|12|4|C1", red},
        {"TextBox", "TEXTBOX|12|4|C1|11.0454545454545|0.53125", red},
        {"Label", "LABEL|12|4|C1||", red},
        {"CommandButton", "COMMANDBUTTON|12|4|C1||", red},
        {"Menu", "MENU|1|1|C1", ""},
        {"OptionButton", "OPTIONBUTTON|12|4|C1|True|", red},
        {"Image", "IMAGE|12|4|C1|C1|81|17", red},
        {"ComboBox", "COMBOBOX|12|4|C1||", red},
    };
    const Value none;
    // Maps each content source in the shared table to the value the members above produce, or to
    // an empty Value for kinds that record no content.
    const auto content = [&](testing::ContentFrom from) {
        switch (from) {
            case testing::ContentFrom::kCaption:
                return Value("cap");
            case testing::ContentFrom::kText:
                return Value("txt");
            case testing::ContentFrom::kDocumentBody:
                return Value("<p>b</p>");
            case testing::ContentFrom::kMax:
                return Value(90.0);
            case testing::ContentFrom::kGridHtml:
                return Value("<Table border=1><TR><TD>cell</TD></TR></table>");
            case testing::ContentFrom::kNothing:
                break;
        }
        return none;
    };
    // Equal sizes mean every kind in the shared table has a case here, and the find_if below makes
    // each case match one of them, ignoring letter case.
    ASSERT_EQ(std::size(cases), std::size(testing::kKindColumns));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const auto kind = std::find_if(
            std::begin(testing::kKindColumns), std::end(testing::kKindColumns),
            [&](const testing::KindColumns& k) { return EqualsIgnoreCase(k.type, c.type); });
        ASSERT_NE(kind, std::end(testing::kKindColumns));
        Form form("Form1");
        // The rect passed is empty, yet the descriptor shows 12 and 4, so positions come from the
        // Left and Top answers read by name.
        form.Add<ScriptedControl>("C1", Rect{}, c.type, members);
        CaptureControls(*table_, settings_, form);
        ASSERT_EQ(table_->ControlCount, 1);
        EXPECT_EQ(table_->CtlDesc[1], c.desc);
        EXPECT_EQ(table_->CtlContent[1], content(kind->content));
        EXPECT_EQ(table_->CtlTabIndex[1], kind->tabIndex ? Value(7.0) : none);
        EXPECT_EQ(table_->CtlFontSize[1], kind->fontSize ? Value(10.0) : none);
        EXPECT_EQ(table_->CtlAppearance[1], kind->appearance ? Value(0.0) : none);
        EXPECT_EQ(table_->CtlMaxLength[1], kind->maxLength ? Value(12.0) : none);
        EXPECT_EQ(table_->CtlListItems[1], kind->listItems ? "** Please Choose (1)**|item|" : "");
        EXPECT_EQ(table_->CtlBackColor[1], c.backColor);
    }
    // The Image case saved the scripted picture under the control's name, C1.
    EXPECT_TRUE(IsRegularFile(dir_.File("C1.bmp")));
}

// Kinds a host derives from the toolkit's own: their members are read by name, as they may
// answer differently. Deriving without changing anything must not change the row.
template <typename Kind>
struct Derived : Kind {
    using Kind::Kind;
};

// Fills a form with one control of every recorded kind, each with properties away from the
// defaults (a tab index beyond 16 bits, system and plain colours, a frame with a control in
// it), made of the toolkit's kinds as they are or of kinds derived from them.
template <template <typename> class Make>
void AddEveryKind(Form& form) {
    // Row order follows these calls: menu 1, frame 2, label 3, the two text boxes 4 and 5, button
    // 6, option 7, combo 8, then image, progress bar, browser and grid, 12 rows in all.
    form.Add<typename Make<Menu>::type>("mnuFile").Caption("File");
    auto& frame = form.Add<typename Make<Frame>::type>("Frame1", {240, 2400, 2415, 1215})
                      .Caption("Options")
                      .BackColor(Rgb(1, 2, 3));
    // TabIndex 40000 does not fit in 16 bits and is recorded as 40000 - 65536 = -25536.
    form.Add<typename Make<Label>::type>("Label1", {130, 365, 1215, 255})
        .Caption("<b>x</b>")
        .FontSize(9.75)
        .Appearance(0)
        .TabIndex(40000)
        .Inside(frame);
    form.Add<typename Make<TextBox>::type>("Text1", {2520, 480, 2415, 285})
        .Text("It's")
        .MaxLength(7)
        .TabIndex(1);
    form.Add<typename Make<TextBox>::type>("Area1", {2520, 960, 2415, 975}).Text("a\r\nb");
    form.Add<typename Make<CommandButton>::type>("Command1", {5280, 480, 1215, 375})
        .Caption("Go")
        .BackColor(SystemColor(kWindowColor))
        .TabIndex(2);
    form.AddMember<typename Make<OptionButton>::type>("Option1", 3, {240, 1200, 1455, 255})
        .Caption("Yes")
        .Selected();
    auto& combo = form.Add<typename Make<ComboBox>::type>("Combo1", {2520, 1200, 2895, 315})
                      .Text("b")
                      .TabIndex(3);
    combo.AddItem("a");
    // The bar inside this item is written unescaped, so the list column shows a, b and c after a
    // count of only 2.
    combo.AddItem("b|c");
    form.Add<typename Make<Image>::type>("Image1", {5280, 2400, 1215, 900})
        .SetPicture(Picture::FromPixels(1, 1, {0, 0, 255}));
    form.Add<typename Make<ProgressBar>::type>("pb1", {240, 4200, 2895, 255}).TabIndex(4);
    form.Add<typename Make<WebBrowser>::type>("Web1", {3600, 4200, 2415, 1215})
        .InnerHtml("<p>Hello</p>");
    auto& grid = form.Add<typename Make<FlexGrid>::type>("Grid1", {240, 6000, 2415, 975});
    grid.SetTextMatrix(0, 0, "A");
}

// AsIs and AsDerived choose the type for each Add, so one AddEveryKind builds both the direct form
// and the derived form.
template <typename Kind>
struct AsIs {
    using type = Kind;
};
template <typename Kind>
struct AsDerived {
    using type = Derived<Kind>;
};

// The direct form holds exact toolkit kinds, read from their fields; form_ holds Derived kinds,
// read by name; every column of every row must match.
TEST_F(CaptureTest, ToolkitKindsReadDirectlyGiveTheRowsReadingByNameGives) {
    Form direct("Form1");
    AddEveryKind<AsIs>(direct);
    AddEveryKind<AsDerived>(form_);
    auto directTable = std::make_unique<ControlTable>();
    CaptureControls(*directTable, settings_, direct);
    Capture();

    ASSERT_EQ(directTable->ControlCount, 12);
    ASSERT_EQ(table_->ControlCount, directTable->ControlCount);
    EXPECT_EQ(table_->BandUsed, directTable->BandUsed);
    // The loop starts at 0 so the header row is compared as well.
    for (std::size_t r = 0; r <= 12; ++r) {
        SCOPED_TRACE(directTable->CtlDesc[r]);
        EXPECT_EQ(table_->CtlDesc[r], directTable->CtlDesc[r]);
        EXPECT_EQ(table_->CtlContent[r], directTable->CtlContent[r]);
        EXPECT_EQ(table_->CtlTabIndex[r], directTable->CtlTabIndex[r]);
        EXPECT_EQ(table_->CtlLeft[r], directTable->CtlLeft[r]);
        EXPECT_EQ(table_->CtlTop[r], directTable->CtlTop[r]);
        EXPECT_EQ(table_->CtlWidth[r], directTable->CtlWidth[r]);
        EXPECT_EQ(table_->CtlHeight[r], directTable->CtlHeight[r]);
        EXPECT_EQ(table_->CtlBackColor[r], directTable->CtlBackColor[r]);
        EXPECT_EQ(table_->CtlFontSize[r], directTable->CtlFontSize[r]);
        EXPECT_EQ(table_->CtlAppearance[r], directTable->CtlAppearance[r]);
        EXPECT_EQ(table_->CtlMaxLength[r], directTable->CtlMaxLength[r]);
        EXPECT_EQ(table_->CtlListItems[r], directTable->CtlListItems[r]);
        EXPECT_EQ(table_->CtlArrayIndex[r], directTable->CtlArrayIndex[r]);
    }
    // CtlArrayIndex holds the member index as text for an array member and is empty for any other
    // control.
    EXPECT_EQ(directTable->CtlArrayIndex[7], "3");  // the option button, member 3
    EXPECT_EQ(directTable->CtlArrayIndex[6], "");
    // Values the direct reads must convert as the getters do.
    EXPECT_EQ(directTable->CtlTabIndex[3], Value(-25536.0));  // 40000 as a 16-bit index
    EXPECT_EQ(directTable->CtlBackColor[2], "#010203");
    EXPECT_EQ(directTable->CtlListItems[8], "** Please Choose (2)**|a|b|c|");
}

// Each failed or ill-typed read falls back on its own while the rest are still read: a throwing
// Left or a text Top gives 0 in the descriptor, a thrown int gives tab index 0, a failed BackColor
// gives #000000, and a non-object Font or failed Appearance leaves its column empty.
TEST_F(CaptureTest, FailingOrMissingPropertiesKeepTheirDefaults) {
    MemberTable members;
    Fail(members, "Left", HostError("no left"));
    Answer(members, "Top", Value("not a number"));
    Fail(members, "TabIndex", 42);  // host code may throw anything
    Answer(members, "Width", Value(1215.0));
    Answer(members, "Height", Value(255.0));
    Answer(members, "Name", Value("Odd1"));
    Answer(members, "Caption", Value("still read"));
    Fail(members, "BackColor", std::runtime_error("no colour"));
    Answer(members, "Font", Value("not an object"));
    Fail(members, "Appearance", HostError("no appearance"));
    form_.Add<ScriptedControl>("Odd1", Rect{}, "Label", members);
    Capture();
    ASSERT_EQ(table_->ControlCount, 1);
    EXPECT_EQ(table_->CtlDesc[1], "LABEL|0|0|Odd1||");
    EXPECT_EQ(table_->CtlContent[1], Value("still read"));
    EXPECT_EQ(table_->CtlTabIndex[1], Value(0.0));
    EXPECT_EQ(table_->CtlWidth[1], 1215);
    EXPECT_EQ(table_->CtlBackColor[1], "#000000");
    EXPECT_TRUE(table_->CtlFontSize[1].IsEmpty());
    EXPECT_TRUE(table_->CtlAppearance[1].IsEmpty());
}

TEST_F(CaptureTest, EveryCaptureStartsFromAClearTable) {
    form_.Add<Frame>("Frame1", {240, 1200, 4000, 2000});
    form_.Add<Menu>("mnuFile").Caption("File");
    form_.Add<Label>("Label1", {0, 5000, 100, 100});
    Capture();
    ASSERT_EQ(table_->ControlCount, 3);

    Form other("Form2");
    other.Add<Menu>("mnuEdit").Caption("Edit");
    // This tag names a frame, but the form has none, so no offset applies and 120 gives 1.
    other.Add<Label>("Label2", {120, 120, 100, 100}).Tag("Inframe");
    CaptureControls(*table_, settings_, other);
    ASSERT_EQ(table_->ControlCount, 2);
    EXPECT_EQ(table_->CtlDesc[0], "2");
    EXPECT_EQ(table_->CtlDesc[1], "MENU|1|1|mnuEdit");    // menus counted afresh
    EXPECT_EQ(table_->CtlDesc[2], "LABEL|1|1|Label2||");  // no frame offset left over
    EXPECT_EQ(table_->CtlDesc[3], "");
    // Bands 11 (Frame1's top 1200 gives 12, less one) and 50 (Label1's 5000) were set by the first
    // capture and must not survive into the second.
    EXPECT_FALSE(table_->BandUsed[11]);
    EXPECT_FALSE(table_->BandUsed[50]);
}

// 200 rows fit, and the check box takes none, so only a 201st recognised control makes capture
// throw.
TEST_F(CaptureTest, TheTwoHundredAndFirstControlFailsTheCapture) {
    for (int i = 0; i < 200; ++i)
        form_.Add<Label>(std::string("L").append(std::to_string(i)), {0, 0, 10, 10});
    form_.Add<CheckBox>("Check1", {0, 0, 10, 10});  // takes no row
    EXPECT_NO_THROW(Capture());
    EXPECT_EQ(table_->ControlCount, 200);
    form_.Add<Label>("L200", {0, 0, 10, 10});
    EXPECT_THROW(Capture(), Error);
}

// A kind of the host's own that derives from a toolkit kind but calls itself by another kind's
// name is of the kind it names, read by name: the face of the kind it derives from is not used,
// whether that kind has a face (a label) or pages do not show it (a check box).
template <typename Base>
class NamedAs : public Base {
  public:
    NamedAs(std::string name, Rect rect, std::string typeName)
        : Base(std::move(name), rect), typeName_(std::move(typeName)) {}
    std::string TypeName() const override { return typeName_; }

  private:
    std::string typeName_;
};

// The type name alone picks the kind, ignoring letter case: a Label named CommandButton gets a
// button row, a CheckBox named "label" gets a label row, and a Label named CheckBox gets no row.
TEST(CaptureKindTest, AHostKindIsOfTheKindItsTypeNameNames) {
    TemporaryDirectory dir;
    Settings settings;
    settings.HTMLPageDirectory = dir.path();
    struct Case {
        const char* what;
        std::function<void(Form&)> add;
        const char* desc;  // empty: no row
        Value content;
    };
    const Case cases[] = {
        {"a label named as a button",
         [](Form& f) {
             f.Add<NamedAs<Label>>("Named1", {1400, 1600, 1100, 320}, "CommandButton")
                 .Caption("Go");
         },
         "COMMANDBUTTON|14|16|Named1||", Value("Go")},
        {"a check box named as a label",
         [](Form& f) {
             f.Add<NamedAs<CheckBox>>("Named1", {1400, 1600, 1100, 320}, "label").Caption("Hi");
         },
         "LABEL|14|16|Named1||", Value("Hi")},
        {"a label named as a check box",
         [](Form& f) {
             f.Add<NamedAs<Label>>("Named1", {1400, 1600, 1100, 320}, "CheckBox").Caption("x");
         },
         "", Value()},
        {"a text box named as a frame",
         [](Form& f) {
             f.Add<NamedAs<TextBox>>("Named1", {1400, 1600, 1100, 320}, "Frame").Text("t");
         },
         "FRAME|13|15|Named1|#FFFFFF", Value("")},  // a text box has no Caption
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Form form("Form1");
        c.add(form);
        auto table = std::make_unique<ControlTable>();
        const CaptureReport report = CaptureControls(*table, settings, form);
        if (*c.desc == '\0') {
            EXPECT_EQ(table->ControlCount, 0);
            // A control that takes no row leaves rowsFollowEdits true.
            EXPECT_TRUE(report.rowsFollowEdits);
            continue;
        }
        ASSERT_EQ(table->ControlCount, 1);
        EXPECT_EQ(table->CtlDesc[1], c.desc);
        EXPECT_EQ(table->CtlContent[1], c.content);
        EXPECT_FALSE(report.rowsFollowEdits);  // read by name: it may change without an edit
    }
}

// A control of exactly a toolkit kind's type is read from its fields: its rows follow edits.
TEST_F(CaptureTest, ToolkitKindsAsTheyAreFollowEdits) {
    // All twelve exact kinds leave rowsFollowEdits true; adding one derived label, which is read
    // by name, clears it on the next capture.
    AddEveryKind<AsIs>(form_);
    const CaptureReport report = CaptureControls(*table_, settings_, form_);
    EXPECT_EQ(table_->ControlCount, 12);
    EXPECT_TRUE(report.rowsFollowEdits);
    form_.Add<Derived<Label>>("Derived1", {0, 0, 100, 100});
    EXPECT_FALSE(CaptureControls(*table_, settings_, form_).rowsFollowEdits);
}

}  // namespace
}  // namespace formlet
