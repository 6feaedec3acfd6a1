/*
 * Exercises the render engine's control table. Readings built by Reading go through
 * AppendControlRow, and the tests check the per-row columns, the descriptor text, the BandUsed
 * flags and the counters that result. Each test starts from EmptyTable, so controls fill rows from
 * 1 and row 0 holds the control count as text. A descriptor joins the type, column, band and name
 * with bars, followed by kind-specific fields; column and band are the left and top in twips
 * divided by 100 and floored. Other tests cover colour conversion, capacity and band limits, frame
 * offsets, menus and type-name matching.
 */
#include "engine/render/control_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/kinds/kind_face.h"
#include "formlet/color.h"
#include "formlet/error.h"
#include "tests/render/kind_columns.h"

namespace formlet {
namespace {

// The table is large; tests keep it on the heap as the engine does.
std::unique_ptr<ControlTable> EmptyTable() {
    // Clearing right after construction gives each test the state ClearControlTable defines, which
    // the clearing test checks column by column.
    auto table = std::make_unique<ControlTable>();
    ClearControlTable(*table);
    return table;
}

// The kind whose upper-case type name is exactly `type`; kNone for any other text.
KindTag KindOfType(std::string_view type) {
    const KindFace* face = FaceOfTypeName(type);
    // FaceOfTypeName matches in any case, so the equality check keeps only the exact upper-case
    // name: "label" gives kNone, which the test of unrecorded kinds relies on.
    return face != nullptr && face->type == type ? face->tag : KindTag::kNone;
}

// Builds a reading from a type and a twip rectangle. Every reading gets back colour #F0F0F0, so
// the CtlBackColor checks have a known value, and an empty type yields kind kNone.
ControlReading Reading(std::string_view type, std::string name, double left, double top,
                       double width, double height) {
    ControlReading reading;
    reading.kind = KindOfType(type);
    reading.name = std::move(name);
    reading.left = left;
    reading.top = top;
    reading.width = width;
    reading.height = height;
    reading.backColorText = "#F0F0F0";
    return reading;
}

TEST(RenderColorToHtmlTest, GivesRedGreenBlueAsUpperCaseHex) {
    struct Case {
        std::uint32_t color;
        const char* html;
    };
    // The colour keeps red in the low byte, green in the next and blue in the third. Values from
    // SystemColor resolve to their RGB, while a system index with no colour or an unknown high
    // byte gives black.
    const Case cases[] = {
        {255, "#FF0000"},         // red in the low byte
        {16744448, "#0080FF"},    // blue 255, green 128, red 0
        {0x00030201, "#010203"},  // byte order
        {0, "#000000"},
        {0x00FFFFFF, "#FFFFFF"},
        {SystemColor(kButtonFaceColor), "#F0F0F0"},  // system colours resolve
        {SystemColor(kWindowColor), "#FFFFFF"},
        {SystemColor(kHighlightColor), "#3399FF"},
        {0x80000099, "#000000"},  // no such system colour: black
        {0x01000000, "#000000"},  // unknown high byte: black
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        EXPECT_EQ(ColorToHtml(c.color), c.html);
    }
}

TEST(RenderControlTableTest, ClearingEmptiesEveryColumnAndCounter) {
    auto table = EmptyTable();
    // Readings of several kinds fill the columns that clearing must reset: content, font size,
    // appearance and list items, plus a menu row that raises MenuCount.
    AppendControlRow(*table, Reading("FRAME", "Frame1", 240, 1200, 4000, 2000));
    ControlReading text = Reading("TEXTBOX", "Text1", 120, 360, 2415, 285);
    text.tag = "Inframe";
    text.text = "hello";
    text.fontSize = Value(8.25);
    AppendControlRow(*table, text);
    ControlReading combo = Reading("COMBOBOX", "Combo1", 0, 0, 100, 100);
    combo.listItems = "** Please Choose (0)**|";
    AppendControlRow(*table, combo);
    ControlReading label = Reading("LABEL", "Label1", 0, 0, 100, 100);
    label.appearance = Value(1.0);
    AppendControlRow(*table, label);
    AppendControlRow(*table, Reading("MENU", "mnuFile", 0, 0, 0, 0));
    ASSERT_EQ(table->ControlCount, 5);

    ClearControlTable(*table);
    EXPECT_EQ(table->ControlCount, 0);
    EXPECT_EQ(table->MenuCount, 0);
    EXPECT_EQ(table->FrameLeft, 0);
    EXPECT_EQ(table->FrameTop, 0);
    for (bool used : table->BandUsed) EXPECT_FALSE(used);
    // Rows run from 0 to kControlTableRows inclusive, since row 0 holds the count and rows 1
    // onward hold controls.
    for (std::size_t row = 0; row <= kControlTableRows; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(table->CtlDesc[row], "");
        EXPECT_EQ(table->CtlKind[row], KindTag::kNone);
        EXPECT_TRUE(table->CtlContent[row].IsEmpty());
        EXPECT_TRUE(table->CtlTabIndex[row].IsEmpty());
        EXPECT_EQ(table->CtlLeft[row], 0);
        EXPECT_EQ(table->CtlTop[row], 0);
        EXPECT_EQ(table->CtlWidth[row], 0);
        EXPECT_EQ(table->CtlHeight[row], 0);
        EXPECT_EQ(table->CtlBackColor[row], "");
        EXPECT_TRUE(table->CtlFontSize[row].IsEmpty());
        EXPECT_TRUE(table->CtlAppearance[row].IsEmpty());
        EXPECT_TRUE(table->CtlMaxLength[row].IsEmpty());
        EXPECT_EQ(table->CtlListItems[row], "");
    }
}

// One reading appended to an empty table: its descriptor, position and band.
TEST(RenderControlTableTest, DescriptorsAndPositionsByType) {
    struct Case {
        const char* what;
        ControlReading reading;
        const char* desc;
        double ctlLeft;
        double ctlTop;
        std::vector<int> bands;
    };
    // Copies a reading, lets the lambda change the copy and returns it, so a case can set fields
    // that Reading does not take.
    const auto with = [](ControlReading reading, auto change) {
        change(reading);
        return reading;
    };
    // A label at 1250,480 gives column floor(12.5)=12 and band floor(4.8)=4. A text box adds
    // width/110 and height/480, so 2415 and 285 give 21.9545454545455 and 0.59375. An image
    // repeats its name and adds width/15 and height/15 rounded down, so 29 by 44 gives 1 and 2. A
    // frame's cell is one column left and one band up, so 240,1200 gives 1 and 11. Its bottom band
    // is floor((1200+2000)/100)+1=33.
    const Case cases[] = {
        {"label",
         Reading("LABEL", "Label1", 1250, 480, 1215, 255),
         "LABEL|12|4|Label1||",
         1250,
         480,
         {4}},
        {"command button",
         Reading("COMMANDBUTTON", "Command1", 5280, 480, 1215, 375),
         "COMMANDBUTTON|52|4|Command1||",
         5280,
         480,
         {4}},
        {"text box",
         Reading("TEXTBOX", "Text1", 2520, 480, 2415, 285),
         "TEXTBOX|25|4|Text1|21.9545454545455|0.59375",
         2520,
         480,
         {4}},
        {"image",
         Reading("IMAGE", "Image1", 300, 600, 1215, 900),
         "IMAGE|3|6|Image1|Image1|81|60",
         300,
         600,
         {6}},
        {"image size rounds down",
         Reading("IMAGE", "Image2", 0, 0, 29, 44),
         "IMAGE|0|0|Image2|Image2|1|2",
         0,
         0,
         {0}},
        {"selected option button",
         with(Reading("OPTIONBUTTON", "Option1", 240, 1200, 1455, 255),
              [](ControlReading& r) { r.value = Value(true); }),
         "OPTIONBUTTON|2|12|Option1|True|",
         240,
         1200,
         {12}},
        {"option button that is not selected",
         with(Reading("OPTIONBUTTON", "Option2", 240, 1500, 1455, 255),
              [](ControlReading& r) { r.value = Value(false); }),
         "OPTIONBUTTON|2|15|Option2|False|",
         240,
         1500,
         {15}},
        {"option button whose value was not read",
         Reading("OPTIONBUTTON", "Option3", 0, 0, 1, 1),
         "OPTIONBUTTON|0|0|Option3|False|",
         0,
         0,
         {0}},
        {"combo box",
         Reading("COMBOBOX", "Combo1", 2520, 1200, 2895, 315),
         "COMBOBOX|25|12|Combo1||",
         2520,
         1200,
         {12}},
        {"progress bar",
         Reading("PROGRESSBAR", "pb1", 240, 4200, 2895, 255),
         "PROGRESSBAR|2|42|pb1||",
         240,
         4200,
         {42}},
        {"web browser",
         Reading("WEBBROWSER", "Web1", 3600, 4200, 2415, 1215),
         "WEBBROWSER|36|42|Web1",
         3600,
         4200,
         {42}},
        {"grid",
         Reading("MSHFLEXGRID", "Grid1", 240, 6000, 2415, 975),
         "MSHFLEXGRID|2|60|Grid1",
         240,
         6000,
         {60}},
        {"frame: cell one column left and one band up, bottom band below",
         Reading("FRAME", "Frame1", 240, 1200, 4000, 2000),
         "FRAME|1|11|Frame1|#F0F0F0",
         240,
         1200,
         {11, 33}},
        {"left of the form's edge",
         Reading("LABEL", "Label2", -50, 99.9, 600, 255),
         "LABEL|-1|0|Label2||",
         -50,
         99.9,
         {0}},
        {"last band",
         Reading("LABEL", "Label3", 10099, 20099, 600, 255),
         "LABEL|100|200|Label3||",
         10099,
         20099,
         {200}},
    };
    // Each case appends to its own empty table, so its single row is row 1 and CtlDesc[0] reads
    // "1". A left of -50 floors to column -1, a top of 99.9 to band 0, and 20099 lands in band
    // 200.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto table = EmptyTable();
        AppendControlRow(*table, c.reading);
        ASSERT_EQ(table->ControlCount, 1);
        EXPECT_EQ(table->CtlDesc[0], "1");
        EXPECT_EQ(table->CtlDesc[1], c.desc);
        EXPECT_EQ(table->CtlKind[1], c.reading.kind);
        EXPECT_EQ(table->CtlLeft[1], c.ctlLeft);
        EXPECT_EQ(table->CtlTop[1], c.ctlTop);
        EXPECT_EQ(table->CtlBackColor[1], "#F0F0F0");
        std::vector<int> used;
        // Collects every set flag from 0 to kLastBand, so a frame's two flags and any other kind's
        // single flag compare as one list.
        for (int band = 0; band <= kLastBand; ++band) {
            if (table->BandUsed[static_cast<std::size_t>(band)]) used.push_back(band);
        }
        EXPECT_EQ(used, c.bands);
    }
}

// Which columns each type fills, and what it leaves empty.
TEST(RenderControlTableTest, ColumnsFilledByType) {
    // One reading with every column's source set; every kind takes these same values, so only the
    // kKindColumns flags decide what each row should hold. Width 1214.5 and height 1215.5 show the
    // rounding: halves go to the even neighbour, giving 1214 and 1216.
    ControlReading full = Reading("", "C", 200, 200, 1214.5, 1215.5);
    full.tabIndex = 4;
    full.max = 250;
    full.caption = "Caption";
    full.text = "Text";
    full.maxLength = 12;
    full.gridHtml = "<Table border=1></table>";
    full.listItems = "** Please Choose (0)**|";
    full.fontSize = Value(9.75);
    full.appearance = Value(0.0);

    const Value none;
    // Maps a ContentFrom source to the value the content column should hold. A web browser's
    // document body is read into text, so kDocumentBody expects the text value.
    const auto content = [&](testing::ContentFrom from) {
        switch (from) {
            case testing::ContentFrom::kCaption:
                return Value(full.caption);
            case testing::ContentFrom::kText:
            case testing::ContentFrom::kDocumentBody:
                return Value(full.text);  // read into text
            case testing::ContentFrom::kMax:
                return Value(full.max);
            case testing::ContentFrom::kGridHtml:
                return Value(full.gridHtml);
            case testing::ContentFrom::kNothing:
                break;
        }
        return none;
    };
    for (const testing::KindColumns& kind : testing::kKindColumns) {
        if (kind.type == "MENU") continue;  // menus have rows of their own, tested below
        SCOPED_TRACE(kind.type);
        auto table = EmptyTable();
        ControlReading reading = full;
        // The kind is set on each pass, because the empty type given to Reading left it as kNone.
        reading.kind = KindOfType(kind.type);
        AppendControlRow(*table, reading);
        ASSERT_EQ(table->ControlCount, 1);
        EXPECT_EQ(table->CtlContent[1], content(kind.content));
        // A column the kind does not fill must stay an empty Value.
        EXPECT_EQ(table->CtlTabIndex[1], kind.tabIndex ? Value(4.0) : none);
        EXPECT_EQ(table->CtlFontSize[1], kind.fontSize ? Value(9.75) : none);
        EXPECT_EQ(table->CtlAppearance[1], kind.appearance ? Value(0.0) : none);
        EXPECT_EQ(table->CtlMaxLength[1], kind.maxLength ? Value(12.0) : none);
        EXPECT_EQ(table->CtlListItems[1], kind.listItems ? full.listItems : "");
        // Sizes are whole twips, halves to the even neighbour.
        EXPECT_EQ(table->CtlWidth[1], 1214);
        EXPECT_EQ(table->CtlHeight[1], 1216);
    }
}

TEST(RenderControlTableTest, TextBoxWithoutMaxLengthAllowsFifty) {
    auto table = EmptyTable();
    ControlReading text = Reading("TEXTBOX", "Text1", 0, 0, 2415, 285);
    // With no MaxLength read, a text box's column gets 50 instead of staying empty.
    AppendControlRow(*table, text);
    EXPECT_EQ(table->CtlMaxLength[1], Value(50.0));
}

TEST(RenderControlTableTest, MenusStackInBandOneAndTaggedMenusGetNoRow) {
    auto table = EmptyTable();
    const char* captions[] = {"File", "Edit", "Hidden", "Help"};
    for (const char* caption : captions) {
        // The reading's position is zero and ignored; a menu is placed by its order among menus.
        ControlReading menu = Reading("MENU", std::string("mnu") + caption, 0, 0, 0, 0);
        menu.caption = caption;
        // The tagged menu gets no row and does not count, so Help becomes the third menu and the
        // rows stay 1 to 3.
        if (std::string(caption) == "Hidden") menu.tag = "sub";
        AppendControlRow(*table, menu);
    }
    ASSERT_EQ(table->ControlCount, 3);
    EXPECT_EQ(table->MenuCount, 3);
    // A menu descriptor gives the menu's order and a fixed band 1 instead of a computed column and
    // band.
    const char* descs[] = {"MENU|1|1|mnuFile", "MENU|2|1|mnuEdit", "MENU|3|1|mnuHelp"};
    for (std::size_t row = 1; row <= 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(table->CtlDesc[row], descs[row - 1]);
        EXPECT_EQ(table->CtlLeft[row], 100);
        // Menu n sits at top 500 + 250n, so rows 1 to 3 get 750, 1000 and 1250.
        EXPECT_EQ(table->CtlTop[row], 500 + 250 * static_cast<double>(row));
        EXPECT_EQ(table->CtlWidth[row], 880);  // 220 per character
        EXPECT_EQ(table->CtlHeight[row], 175);
        EXPECT_TRUE(table->CtlTabIndex[row].IsEmpty());
        EXPECT_EQ(table->CtlBackColor[row], "");
    }
    EXPECT_EQ(table->CtlContent[3], Value("Help"));
    // Only band 1 is marked, whatever positions the menu readings held.
    for (int band = 0; band <= kLastBand; ++band) {
        EXPECT_EQ(table->BandUsed[static_cast<std::size_t>(band)], band == 1) << band;
    }
}

TEST(RenderControlTableTest, TaggedControlsLieInTheLastFrameAppended) {
    auto table = EmptyTable();
    // Each reading is 1200 by 285 twips, so the text box descriptor ends in 1200/110 =
    // 10.9090909090909 and 285/480 = 0.59375.
    const auto append = [&](const char* type, const char* name, double left, double top,
                            const char* tag) {
        ControlReading reading = Reading(type, name, left, top, 1200, 285);
        reading.tag = tag;
        AppendControlRow(*table, reading);
    };
    append("LABEL", "Before", 120, 360, "Inframe");  // no frame yet: no offset
    append("FRAME", "Frame1", 240, 1200, "");
    append("TEXTBOX", "Score1", 120, 360, "Inframe");
    append("LABEL", "Outside", 120, 360, "");
    append("FRAME", "Frame2", 4801.5, 1199.5, "");  // offsets are whole twips, halves to even
    append("LABEL", "Inside2", 240, 360, "any tag");
    append("FRAME", "Nested", 100, 200, "Inframe");  // its own cell ignores the offset

    struct Expected {
        const char* desc;
        double left;
        double top;
    };
    // Any non-empty tag moves a control by the last frame's offset, and the descriptor's cell uses
    // the moved position. Score1 at 120,360 plus Frame1's 240,1200 gives 360,1560, column 3, band
    // 15. Frame2's 4801.5,1199.5 round to 4802,1200, so Inside2 lands at 5042,1560. Outside has no
    // tag and keeps its own position.
    const Expected expected[] = {
        {"LABEL|1|3|Before||", 120, 360},
        {"FRAME|1|11|Frame1|#F0F0F0", 240, 1200},
        {"TEXTBOX|3|15|Score1|10.9090909090909|0.59375", 360, 1560},
        {"LABEL|1|3|Outside||", 120, 360},
        {"FRAME|47|10|Frame2|#F0F0F0", 4801.5, 1199.5},
        {"LABEL|50|15|Inside2||", 5042, 1560},
        {"FRAME|0|1|Nested|#F0F0F0", 4902, 1400},
    };
    ASSERT_EQ(table->ControlCount, 7);
    for (std::size_t row = 1; row <= 7; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(table->CtlDesc[row], expected[row - 1].desc);
        EXPECT_EQ(table->CtlLeft[row], expected[row - 1].left);
        EXPECT_EQ(table->CtlTop[row], expected[row - 1].top);
    }
    // Nested is the last frame, and the offset it leaves is its own unmoved 100,200, not the
    // 4902,1400 it was stored at.
    EXPECT_EQ(table->FrameLeft, 100);
    EXPECT_EQ(table->FrameTop, 200);
}

TEST(RenderControlTableTest, TwoHundredRowsFitAndTheNextFails) {
    auto table = EmptyTable();
    // Tops cycle through bands 0 to 99, so no append fails on its band before the table fills.
    for (int i = 1; i <= kControlTableRows; ++i) {
        AppendControlRow(*table, Reading("LABEL", std::string("L").append(std::to_string(i)), 0,
                                         100.0 * (i % 100), 10, 10));
    }
    EXPECT_EQ(table->ControlCount, 200);
    EXPECT_EQ(table->CtlDesc[0], "200");
    EXPECT_EQ(table->CtlDesc[200], "LABEL|0|0|L200||");
    // The 201st row throws Error and leaves both the count and CtlDesc[0] as they were.
    EXPECT_THROW(AppendControlRow(*table, Reading("LABEL", "L201", 0, 0, 10, 10)), Error);
    EXPECT_EQ(table->ControlCount, 200);
    EXPECT_EQ(table->CtlDesc[0], "200");
    // A kind without rows still fits.
    EXPECT_NO_THROW(AppendControlRow(*table, Reading("CHECKBOX", "Check1", 0, 0, 10, 10)));
}

TEST(RenderControlTableTest, BandsOutsideTheTableFailTheAppend) {
    struct Case {
        const char* what;
        ControlReading reading;
        bool fails;
    };
    // A top maps to band floor(top/100), which must lie within 0 to 200. A frame is checked one
    // band up and at its bottom band floor((top+height)/100)+1, so top 99 gives band -1 and
    // 19000+1000 gives 201. Menus and unrecorded kinds are not checked.
    const Case cases[] = {
        {"top above the form", Reading("LABEL", "L", 0, -1, 10, 10), true},
        {"top in band 200", Reading("LABEL", "L", 0, 20099, 10, 10), false},
        {"top in band 201", Reading("TEXTBOX", "T", 0, 20100, 10, 10), true},
        {"frame in band 0", Reading("FRAME", "F", 0, 100, 10, 10), false},
        {"frame above band 0", Reading("FRAME", "F", 0, 99, 10, 10), true},
        {"frame bottom band 200", Reading("FRAME", "F", 0, 19000, 10, 999), false},
        {"frame bottom band 201", Reading("FRAME", "F", 0, 19000, 10, 1000), true},
        {"menu ignores its top", Reading("MENU", "M", 0, -5000, 0, 0), false},
        {"unrecorded kinds are never placed", Reading("TIMER", "T", 0, -5000, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto table = EmptyTable();
        if (c.fails) {
            EXPECT_THROW(AppendControlRow(*table, c.reading), Error);
        } else {
            EXPECT_NO_THROW(AppendControlRow(*table, c.reading));
        }
    }
}

// The kind of a host's type name is found in any case; names of other lengths, other letters
// or extra characters belong to no recorded kind, and neither do upper-case names for
// RecordedProperties unless they match exactly.
TEST(RenderControlTableTest, TypeNamesMatchTheirKindInAnyCaseAndNothingElse) {
    const std::pair<const char*, const char*> names[] = {
        {"TextBox", "TEXTBOX"},
        {"textbox", "TEXTBOX"},
        {"Label", "LABEL"},
        {"lAbEl", "LABEL"},
        {"Frame", "FRAME"},
        {"Image", "IMAGE"},
        {"Menu", "MENU"},
        {"ComboBox", "COMBOBOX"},
        {"WebBrowser", "WEBBROWSER"},
        {"MSHFlexGrid", "MSHFLEXGRID"},
        {"ProgressBar", "PROGRESSBAR"},
        {"OptionButton", "OPTIONBUTTON"},
        {"CommandButton", "COMMANDBUTTON"},
        {"", ""},
        {"Text", ""},
        {"TextBox2", ""},
        {"TextBo", ""},
        {"Timer", ""},  // five letters like FRAME, LABEL and IMAGE
        {"Lab3l", ""},  // a digit where a letter belongs
        {"{ABEL", ""},  // a byte that differs from a letter only in its case bit
        {"PROGRESSBAX", ""},
        {"CheckBox", ""},  // eight letters like COMBOBOX
        {"Formlet", ""},   // seven letters like TEXTBOX
    };
    for (const auto& [name, kind] : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(RecordedTypeName(name), kind);
        const unsigned exact = RecordedProperties(name);
        // RecordedProperties is non-zero only for the exact upper-case kind name; every other
        // spelling gives 0.
        if (std::string_view(name) == kind && *kind != '\0') {
            EXPECT_NE(exact, 0u);
        } else {
            EXPECT_EQ(exact, 0u);
        }
        // The upper-case name that RecordedTypeName returns always has recorded properties.
        if (*kind != '\0') {
            EXPECT_NE(RecordedProperties(kind), 0u);
        }
    }
}

TEST(RenderControlTableTest, UnrecordedKindsLeaveTheTableEmpty) {
    auto table = EmptyTable();
    // Each of these types maps to kNone through KindOfType, and a reading of kind kNone adds no
    // row, no count text and no band flag.
    for (const char* type : {"CHECKBOX", "LISTBOX", "TIMER", "FORMLET", "label", ""}) {
        AppendControlRow(*table, Reading(type, "X", 100, 100, 10, 10));
    }
    EXPECT_EQ(table->ControlCount, 0);
    EXPECT_EQ(table->CtlDesc[0], "");
    for (bool used : table->BandUsed) EXPECT_FALSE(used);
}

}  // namespace
}  // namespace formlet
