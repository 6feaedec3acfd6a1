/*
 * Tests the step that turns a form's controls into 101 HTML table rows, one per band, each row
 * holding cells for columns 0 to 100. Most tests build a Form, run CaptureControls to fill a
 * ControlTable, and then run RenderControlRows on it. The later tests write table rows by hand to
 * reach branches that capture cannot produce. BandRow and EmptyCells build the text of an expected
 * row, while Band and OnlyCell cut one band or one cell out of the rendered rows. Every test
 * starts from a table cleared in the fixture's constructor, and the settings supply the page name
 * and session id that links carry.
 */
#include "engine/render/control_renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/os/files.h"
#include "engine/render/capture_controls.h"
#include "formlet/combo_box.h"
#include "formlet/controls.h"
#include "formlet/flex_grid.h"
#include "formlet/image.h"
#include "formlet/option_button.h"
#include "formlet/progress_bar.h"
#include "formlet/web_browser.h"

namespace formlet {
namespace {

// The line end that closes every rendered band row, and that Band and OnlyCell search for.
constexpr const char* kCrLf = "\r\n";

// Zero or a negative count gives an empty string, which BandRow relies on when a cell directly
// follows the one before it.
std::string EmptyCells(int count) {
    std::string cells;
    for (int i = 0; i < count; ++i) cells += "<TD></TD>";
    return cells;
}

// A band's row with the given cells: (column, cell text from "<TD" to "</TD>") in order.
std::string BandRow(std::initializer_list<std::pair<int, std::string>> cells) {
    std::string row = "<TR>";
    // The first column not yet written.
    int col = 0;
    for (const auto& [cellCol, cell] : cells) {
        // Cells must come in increasing column order; a repeated or lower column gives a negative
        // gap and so adds no filler.
        row += EmptyCells(cellCol - col) + cell;
        col = cellCol + 1;
    }
    // Pads with empty cells to 101 in all, for columns 0 to 100. A single cell at column 12 gets
    // 12 cells before it and 88 after, and no cells at all give 101 empty ones.
    return row + EmptyCells(101 - col) + "</TR>" + kCrLf;
}

// Forms are captured into the table with the capture that the page build uses, then rendered.
class RendererTest : public ::testing::Test {
  protected:
    // dir_ is declared before settings_, so it already exists when the body copies its path.
    // Clearing the table here gives each test an empty start.
    RendererTest() : table_(std::make_unique<ControlTable>()), form_("Form1") {
        settings_.HTMLPageDirectory = dir_.path();
        settings_.aspName = "default.asp";
        settings_.SessionID = "12345";
        ClearControlTable(*table_);
    }

    RenderedRows Render() {
        CaptureControls(*table_, settings_, form_);
        // The form name passed here matches form_'s, so rendered field names begin with Form1.
        return RenderControlRows(*table_, settings_, "Form1");
    }

    // The row of one band, from "<TR>" to its "</TR>" and CR LF.
    static std::string Band(const std::string& rows, int band) {
        std::size_t start = 0;
        // Skips one row per earlier band; 7 is the length of "</TR>\r\n". This assumes the rows
        // hold at least band + 1 rows.
        for (int i = 0; i < band; ++i) start = rows.find("</TR>\r\n", start) + 7;
        const std::size_t end = rows.find("</TR>\r\n", start) + 7;
        return rows.substr(start, end - start);
    }

    // The control HTML of the only cell of a band.
    static std::string OnlyCell(const std::string& rows, int band, int col) {
        const std::string row = Band(rows, band);
        const std::string before = "<TR>" + EmptyCells(col);
        // The expected end is the cell's closing tag, then the 100 - col empty cells for columns
        // col + 1 to 100; for column 0 that is 100 empty cells.
        const std::string after = "</TD>" + EmptyCells(100 - col) + "</TR>" + kCrLf;
        // The size check keeps the expected start and end from overlapping, so a row with nothing
        // between them fails.
        if (row.compare(0, before.size(), before) != 0 ||
            row.size() < before.size() + after.size() ||
            row.compare(row.size() - after.size(), after.size(), after) != 0) {
            ADD_FAILURE() << "band " << band << " has no single cell at column " << col << ": "
                          << row;
            // The empty result also makes the caller's comparison fail, next to the message above.
            return {};
        }
        // Returns from the cell's "<TD" up to, but not including, its "</TD>", so the tests'
        // expected values end without it.
        return row.substr(before.size(), row.size() - before.size() - after.size());
    }

    TemporaryDirectory dir_;
    Settings settings_;
    std::unique_ptr<ControlTable> table_;
    // Tests add controls to this form before calling Render.
    Form form_;
};

TEST_F(RendererTest, AnEmptyTableGivesAnEmptyRowPerBand) {
    const RenderedRows rendered = Render();
    std::string expected;
    // Bands 0 to 100, 101 in all. A band that no control uses renders as a row with no cells at
    // all, not as 101 empty cells.
    for (int band = 0; band <= 100; ++band) expected += "<TR></TR>\r\n";
    EXPECT_EQ(rendered.rows, expected);
    // GridRendered is set only when a flex grid's table is written out.
    EXPECT_FALSE(rendered.GridRendered);
}

TEST_F(RendererTest, ALabelInItsCell) {
    // Left 1250 and top 480 put the label in column 12 of band 4, as the expected row shows. A
    // font size of 8.25 comes out as 12.25px.
    form_.Add<Label>("Label1", {1250, 480, 1215, 255}).Caption("Name:").FontSize(8.25);
    const RenderedRows rendered = Render();
    EXPECT_EQ(Band(rendered.rows, 4),
              BandRow({{12,
                        "<TD width='30'><SPAN STYLE='position:absolute;top:80px;left:89px;"
                        "width:110px;height:15'><DIV style='font-size:12.25px'>Name:</DIV></SPAN>"
                        "</TD>"}}));
    EXPECT_EQ(Band(rendered.rows, 3), "<TR></TR>\r\n");
    EXPECT_EQ(Band(rendered.rows, 100), "<TR></TR>\r\n");
    // Each of the other 100 bands is "<TR></TR>\r\n", 11 characters, so the total size proves that
    // no other band holds anything.
    EXPECT_EQ(rendered.rows.size(), 100 * 11 + Band(rendered.rows, 4).size());
}

TEST_F(RendererTest, TextBoxesAreOneLineBelowTwoLinesOfHeight) {
    struct Case {
        double height;
        const char* html;
    };
    // Heights 959 and 960 sit on either side of the switch from an INPUT to a TEXTAREA; 960 gives
    // two rows and 1455 gives three. The expected span heights 17, 59, 60 and 90 fit the height
    // divided by 16 with the fraction dropped.
    const Case cases[] = {
        {285,
         "<SPAN STYLE='position:absolute;top:50px;left:0px;width:219px;height:17'>"
         "<INPUT maxlength = '50' size='21' TABINDEX='0' name='Form1.TEXTBOX.Text1.text' "
         "id='Form1.TEXTBOX.Text1.text' value='abc'></SPAN>\r\n"},
        {959,
         "<SPAN STYLE='position:absolute;top:50px;left:0px;width:219px;height:59'>"
         "<INPUT maxlength = '50' size='21' TABINDEX='0' name='Form1.TEXTBOX.Text1.text' "
         "id='Form1.TEXTBOX.Text1.text' value='abc'></SPAN>\r\n"},
        {960,
         "<SPAN STYLE='position:absolute;top:50px;left:0px;width:219px;height:60'>"
         "<TEXTAREA ROWS='2' COLS='21' maxlength = '50' TABINDEX='0' "
         "name='Form1.TEXTBOX.Text1.text' id='Form1.TEXTBOX.Text1.text'>abc</TEXTAREA>"
         "</SPAN>\r\n"},
        {1455,
         "<SPAN STYLE='position:absolute;top:50px;left:0px;width:219px;height:90'>"
         "<TEXTAREA ROWS='3' COLS='21' maxlength = '50' TABINDEX='0' "
         "name='Form1.TEXTBOX.Text1.text' id='Form1.TEXTBOX.Text1.text'>abc</TEXTAREA>"
         "</SPAN>\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        // Each case uses a form of its own, captured into the fixture's table.
        Form form("Form1");
        form.Add<TextBox>("Text1", {0, 0, 2415, c.height}).Text("abc");
        CaptureControls(*table_, settings_, form);
        const RenderedRows rendered = RenderControlRows(*table_, settings_, "Form1");
        // The cell's width attribute of 60 comes with this 2415-wide control.
        EXPECT_EQ(OnlyCell(rendered.rows, 0, 0), std::string("<TD width='60'>") + c.html);
    }
}

TEST_F(RendererTest, FlatCommandButtonsLookLikeLinks) {
    // Appearance 0 renders the submit input styled as a link, while appearance 1 keeps only the
    // width style.
    form_.Add<CommandButton>("Flat", {0, 0, 1215, 375}).Caption("Go").Appearance(0).TabIndex(2);
    form_.Add<CommandButton>("Raised", {0, 500, 1215, 375}).Caption("Go").Appearance(1).TabIndex(3);
    const RenderedRows rendered = Render();
    EXPECT_EQ(OnlyCell(rendered.rows, 0, 0),
              "<TD><SPAN STYLE='position:absolute;top:50px;left:0px;width:110px;height:23'>"
              "<INPUT type='SUBMIT' style='width=110px;border:0px solid #fff;"
              "border-bottom:1px solid blue;background:transparent;color:blue;cursor:pointer;' "
              "TABINDEX='2' name='Form1.COMMANDBUTTON.Flat.click' "
              "id='Form1.COMMANDBUTTON.Flat.click' value = 'Go'></SPAN>");
    // Top 500 falls in band 5. The expected tops, 50px for top 0 and 81px for top 500, fit 50 plus
    // the top divided by 16 with the fraction dropped.
    EXPECT_EQ(OnlyCell(rendered.rows, 5, 0),
              "<TD><SPAN STYLE='position:absolute;top:81px;left:0px;width:110px;height:23'>"
              "<INPUT type='SUBMIT' style='width=110px;' TABINDEX='3' "
              "name='Form1.COMMANDBUTTON.Raised.click' id='Form1.COMMANDBUTTON.Raised.click' "
              "value = 'Go'></SPAN>");
}

TEST_F(RendererTest, MenusAreLinksStackedInBandOne) {
    // Menus get no position. The renderer puts them in band 1 at columns 1, 2 and 3, 16px apart
    // from 96px, in the order they were added.
    form_.Add<Menu>("mnuFile").Caption("File");
    form_.Add<Menu>("mnuEdit").Caption("Edit");
    form_.Add<Menu>("mnuHelp").Caption("Help");
    // Each link carries the page name and the session id from the settings.
    const auto menu = [](const std::string& name, const std::string& caption, int top) {
        const std::string field = "Form1.MENU." + name + ".click";
        return "<TD></TD><TR><TD><SPAN STYLE='position:absolute;top:" + std::to_string(top) +
               "px;left:7px;width:80px;height:10'><A id='" + field + "' name='" + field +
               "' href='default.asp?MENU=" + field + "&sid=12345'>" + caption +
               "</A></SPAN></TD></TR><TD></TD>";
    };
    // Each menu ends the cell it is in, puts its link into a row and cell of its own and opens
    // a new cell, which the cell's own end then closes.
    EXPECT_EQ(Band(Render().rows, 1), BandRow({{1, menu("mnuFile", "File", 96)},
                                               {2, menu("mnuEdit", "Edit", 112)},
                                               {3, menu("mnuHelp", "Help", 128)}}));
}

TEST_F(RendererTest, ComboBoxesHaveAFieldAButtonAndAList) {
    auto& combo = form_.Add<ComboBox>("Combo1", {0, 0, 2895, 315}).Text("b").TabIndex(4);
    combo.AddItem("a");
    combo.AddItem("b");
    // The first option counts the items added, here 2. The text field's width of 131.5 is half the
    // list's 263, the FIND button starts where the field ends, and the list starts 100px further
    // on.
    EXPECT_EQ(OnlyCell(Render().rows, 0, 0),
              "<TD><SPAN STYLE='position:absolute;top:50px;left:0px;width:131.5px'>"
              "<INPUT maxlength = '' tabindex='4' name='Form1.COMBOBOX.Combo1.text' "
              "id='Form1.COMBOBOX.Combo1.text' value='b'></SPAN>\r\n"
              "<SPAN STYLE='position:absolute;top:50px;left:131.5px;width:100px'>"
              "<INPUT type='SUBMIT' name='Form1.COMBOBOX.Combo1.dropdown' "
              "id='Form1.COMBOBOX.Combo1.dropdown' value = 'FIND'></SPAN>"
              "<SPAN STYLE='position:absolute;top:50px;left:231.5px;width:263px'>"
              "<select name='Form1.COMBOBOX.Combo1.combotext' id='Form1.COMBOBOX.Combo1.combotext' "
              "onchange='Form1.submit()'></SPAN>\r\n"
              "<option value='** Please Choose (2)**'>** Please Choose (2)**\r\n"
              "<option value='a'>a\r\n"
              "<option value='b'>b\r\n"
              "</select>\r\n");
}

TEST_F(RendererTest, ProgressBarsImagesBrowsersAndGrids) {
    // The four controls sit in column 0 of bands 0, 5, 10 and 15.
    form_.Add<ProgressBar>("pb1", {0, 0, 2895, 255});
    form_.Add<Image>("Image1", {0, 500, 1215, 900});
    form_.Add<WebBrowser>("Web1", {0, 1000, 2415, 1215}).InnerHtml("<p>Hi</p>");
    auto& grid = form_.Add<FlexGrid>("Grid1", {0, 1500, 2415, 975});
    grid.SetRows(1);
    grid.SetCols(1);
    grid.SetTextMatrix(0, 0, "A");
    const RenderedRows rendered = Render();
    // The progress bar is an IFRAME whose page is named after the control.
    EXPECT_EQ(OnlyCell(rendered.rows, 0, 0),
              "<TD><SPAN STYLE='position:absolute;top:50px;left:0px;width:263px;height:15'>"
              "<IFRAME NAME='Frame1' FrameBorder=0 SRC='PBpb1.html'></IFRAME></SPAN>\r\n");
    // An image is a link back to the page that carries its click field and the session id.
    EXPECT_EQ(OnlyCell(rendered.rows, 5, 0),
              "<TD><SPAN STYLE='position:absolute;top:81px;left:0px;width:110px;height:56'>"
              "<a href='default.asp?IMAGECLICK=Form1.IMAGE.Image1.click&sid=12345'>"
              "<IMG SRC='Image1.bmp' tabindex='0' name='Form1.IMAGE.Image1.click' "
              "id='Form1.IMAGE.Image1.click' width='81' height='60'></a></SPAN>");
    // The browser's inner HTML is written into the span as given.
    EXPECT_EQ(OnlyCell(rendered.rows, 10, 0),
              "<TD><SPAN STYLE='position:absolute;top:112px;left:0px;width:219px;height:75'>"
              "<p>Hi</p></SPAN>");
    EXPECT_EQ(OnlyCell(rendered.rows, 15, 0),
              "<TD><SPAN STYLE='position:absolute;top:143px;left:0px;width:219px;height:60'>"
              "<Table border=1><TR><TD>A</TD></TR></table></SPAN>\r\n");
    // Set because the grid, at top 1500, lands in a shown band.
    EXPECT_TRUE(rendered.GridRendered);
}

TEST_F(RendererTest, FramesAreTwoBoxesAndACaption) {
    // The colour 0x0000FF comes out as #FF0000: the first and last bytes trade places in the
    // rendered colour.
    form_.Add<Frame>("Frame1", {240, 1200, 4000, 2000}).Caption("Inside").BackColor(0x0000FF);
    const RenderedRows rendered = Render();
    const std::string box =
        "<DIV ID='divname' STYLE='border-width:1px; border-style:solid; position:absolute; "
        "left:17px; top:%T%px; width:363px; height:%H%px; clip:rect(0px,363px,%H%px,0px); "
        "background-color:#FF0000; visibility:visible; layer-background-color:#FF0000;'></DIV>";
    // Fills the shared box text with a top and a height. The first box is the 20px caption strip
    // at 125px, and the second is the 125px body under it at 145px.
    const auto fill = [&](std::string top, std::string height) {
        std::string text = box;
        for (std::size_t at; (at = text.find("%T%")) != std::string::npos;)
            text.replace(at, 3, top);
        for (std::size_t at; (at = text.find("%H%")) != std::string::npos;)
            text.replace(at, 3, height);
        return text;
    };
    // The frame's cell is column 1 of band 11, and its caption is prefixed with a non-breaking
    // space.
    EXPECT_EQ(OnlyCell(rendered.rows, 11, 1),
              "<TD>" + fill("125", "20") + fill("145", "125") +
                  "<SPAN STYLE='position:absolute;top:125px;left:17px;width:363px;height:125'>"
                  "<DIV style='font-size:12px'>&nbsp;Inside</DIV></SPAN>");
    EXPECT_EQ(Band(rendered.rows, 33), BandRow({}));  // the bottom band is used but empty
}

TEST_F(RendererTest, RowsOfOneCellShareItInTableOrder) {
    form_.Add<Label>("First", {0, 0, 440, 255}).Caption("1");  // 11 units: a width attribute
    form_.Add<TextBox>("Second", {50, 50, 2415, 285});
    form_.Add<Label>("Small", {0, 500, 439, 255}).Caption("s");  // 10 units: none
    form_.Add<CommandButton>("Button", {0, 1000, 1215, 375});
    form_.Add<Label>("After", {0, 1000, 2400, 255}).Caption("a");
    const RenderedRows rendered = Render();
    // First and Second both fall in column 0 of band 0 and share one cell, with First's markup
    // coming before Second's, as they were added.
    const std::string cell0 = OnlyCell(rendered.rows, 0, 0);
    // The 440-wide label gives width='11' and the 439-wide one gives none. These values, like 30
    // for 1215 and 60 for 2415, fit the width divided by 40 with the fraction dropped.
    EXPECT_EQ(cell0.rfind("<TD width='11'><SPAN", 0), 0u) << cell0;
    EXPECT_LT(cell0.find(">1</DIV>"), cell0.find("Form1.TEXTBOX.Second.text"));
    EXPECT_EQ(OnlyCell(rendered.rows, 5, 0).rfind("<TD><SPAN", 0), 0u);
    const std::string cell10 = OnlyCell(rendered.rows, 10, 0);
    // Band 10 holds Button and then After. The cell has no width although After is 2400 wide, so
    // the first control in the cell decides it.
    EXPECT_EQ(cell10.rfind("<TD><SPAN", 0), 0u) << cell10;  // the button's cell has no width
    EXPECT_NE(cell10.find(">a</DIV>"), std::string::npos);
}

// The test kit tells the page's elements apart by the controls placed, in the page's order.
TEST_F(RendererTest, PlacedControlsAreThoseRenderedInThePagesOrderWithTheirSpans) {
    form_.Add<Label>("Later", {0, 1000, 1215, 255}).Caption("later");
    form_.Add<Label>("Label1", {1250, 480, 1215, 255}).Caption("Name:").FontSize(8.25);
    form_.AddMember<CommandButton>("Go", 3, {0, 0, 1215, 375}).Caption("Go");
    form_.Add<ComboBox>("Combo1", {0, 1500, 2895, 315});
    form_.Add<Label>("Below", {0, 10100, 600, 255}).Caption("not shown");
    const RenderedRows rendered = Render();
    // Read after rendering. Below, at top 10100, is past band 100 and is left out, so four
    // controls remain.
    const std::vector<PlacedControl> placed = PlacedControls(*table_);
    ASSERT_EQ(placed.size(), 4u);
    // The order is by band: Go in band 0, Label1 in band 4, Later in band 10 and Combo1 in band
    // 15, whatever order they were added in.
    EXPECT_EQ(placed[0].name, "Go");
    // An array member's index is kept as text, and a control of its own has an empty index.
    EXPECT_EQ(placed[0].index, "3");
    EXPECT_EQ(placed[0].kind, KindTag::kCommandButton);
    EXPECT_EQ(placed[1].name, "Label1");
    EXPECT_EQ(placed[1].typeName, "LABEL");
    EXPECT_EQ(placed[1].index, "");
    EXPECT_EQ(placed[1].spanStyle, "position:absolute;top:80px;left:89px;width:110px;height:15");
    EXPECT_EQ(placed[2].name, "Later");
    EXPECT_EQ(placed[3].name, "Combo1");
    // The combo box's span style has no height, like its text field's span in the page.
    EXPECT_EQ(placed[3].spanStyle, "position:absolute;top:143px;left:0px;width:131.5px");
    // Each recorded span style must appear verbatim as an opening span tag in the rendered page.
    for (const PlacedControl& control : placed) {
        EXPECT_NE(rendered.rows.find("<SPAN STYLE='" + control.spanStyle + "'>"), std::string::npos)
            << control.name;
    }
}

TEST_F(RendererTest, OnlyBandsAndColumnsZeroToHundredAreShown) {
    form_.Add<Label>("Below", {0, 10100, 600, 255}).Caption("below");
    // Below lands in band 101, Left and Edge in column -1, Right in column 101 and the grid far
    // past band 100, so nothing is drawn.
    form_.Add<Label>("Left", {-100, 0, 600, 255}).Caption("left");
    form_.Add<Label>("Right", {10100, 0, 600, 255}).Caption("right");
    form_.Add<Frame>("Edge", {50, 300, 1000, 1000}).Caption("edge");  // its cell is column -1
    auto& grid = form_.Add<FlexGrid>("Grid1", {0, 15000, 1000, 1000});
    grid.SetTextMatrix(0, 0, "hidden");
    const RenderedRows rendered = Render();
    // All five controls are still captured; only rendering leaves them out.
    EXPECT_EQ(table_->ControlCount, 5);
    EXPECT_EQ(rendered.rows.find("SPAN"), std::string::npos);
    EXPECT_FALSE(rendered.GridRendered);
    // Left and Right mark band 0 as used, so it renders as 101 empty cells rather than an empty
    // row.
    EXPECT_EQ(Band(rendered.rows, 0), BandRow({}));
    EXPECT_EQ(Band(rendered.rows, 14), BandRow({}));  // the frame's bottom band
}

TEST_F(RendererTest, ValuesAreEscapedAndCaptionsAreNot) {
    const char* typed = "It's & <b>";
    // The apostrophe becomes &#39;, the ampersand &amp; and the angle brackets &lt; and &gt;.
    const char* escaped = "It&#39;s &amp; &lt;b&gt;";
    form_.Add<TextBox>("Line", {0, 0, 2415, 285}).Text(typed);
    form_.Add<TextBox>("Area", {0, 500, 2415, 1455}).Text(typed);
    form_.Add<Label>("Label1", {0, 1000, 1215, 255}).Caption("<b>x</b>");
    form_.Add<OptionButton>("Option1", {0, 1500, 1215, 255}).Caption(typed);
    form_.Add<CommandButton>("Command1", {0, 2000, 1215, 375}).Caption(typed);
    auto& combo = form_.Add<ComboBox>("Combo1", {0, 2500, 2895, 315}).Text(typed);
    combo.AddItem(typed);
    form_.Add<Frame>("Frame1", {200, 3100, 1000, 1000}).Caption("<i>f</i>");
    form_.Add<WebBrowser>("Web1", {0, 5000, 1000, 1000}).InnerHtml("<p class='x'>w</p>");
    form_.Add<Menu>("mnu1").Caption("<u>M</u>");
    const std::string rows = Render().rows;
    const std::string e = escaped;
    const std::string t = typed;
    // Values placed in attributes or text fields are escaped. Label, option, frame and menu
    // captions, the combo item's shown text and the browser HTML are written as typed.
    for (const std::string& expected : {
             "id='Form1.TEXTBOX.Line.text' value='" + e + "'>",
             "id='Form1.TEXTBOX.Area.text'>" + e + "</TEXTAREA>",
             std::string("<DIV style='font-size:12.25px'><b>x</b></DIV>"),
             "id='Form1.OPTIONBUTTON.Option1.option' value='" + e + "'>" + t + "</SPAN>",
             "id='Form1.COMMANDBUTTON.Command1.click' value = '" + e + "'>",
             "id='Form1.COMBOBOX.Combo1.text' value='" + e + "'>",
             "<option value='" + e + "'>" + t + "\r\n",
             std::string("&nbsp;<i>f</i></DIV>"),
             std::string("<p class='x'>w</p>"),
             std::string(">") + "<u>M</u></A>",
         }) {
        EXPECT_NE(rows.find(expected), std::string::npos) << expected;
    }
}

TEST_F(RendererTest, HiddenAndDisabledControlsAreShownAlike) {
    // Neither the hidden flag nor a false Enabled changes whether the control is written out.
    form_.Add<Label>("Label1", {0, 0, 600, 255}).Caption("hidden").Hidden();
    form_.Add<TextBox>("Text1", {0, 500, 600, 285}).Set("Enabled", Value(false));
    const std::string rows = Render().rows;
    EXPECT_NE(rows.find(">hidden</DIV>"), std::string::npos);
    EXPECT_NE(rows.find("name='Form1.TEXTBOX.Text1.text'"), std::string::npos);
}

TEST_F(RendererTest, OptionButtonArraysFormOneRadioGroup) {
    // Members of the Option1 array share one field name with no index, so they form one radio
    // group; Option2 has a name of its own.
    form_.AddMember<OptionButton>("Option1", 0, {0, 0, 1215, 255}).Caption("Red").Selected();
    form_.AddMember<OptionButton>("Option1", 1, {0, 500, 1215, 255}).Caption("Blue");
    form_.Add<OptionButton>("Option2", {0, 1000, 1215, 255}).Caption("Other");
    const RenderedRows rendered = Render();
    EXPECT_EQ(OnlyCell(rendered.rows, 0, 0),
              "<TD><SPAN STYLE='position:absolute;top:50px;left:0px;width:110px;height:15'>"
              "<input type='radio' CHECKED name='Form1.OPTIONBUTTON.Option1.option' "
              "id='Form1.OPTIONBUTTON.Option1.option' value='Red'>Red</SPAN>");
    // An unchecked button leaves empty the place where CHECKED goes, hence the two spaces after
    // type='radio'.
    EXPECT_EQ(OnlyCell(rendered.rows, 5, 0),
              "<TD><SPAN STYLE='position:absolute;top:81px;left:0px;width:110px;height:15'>"
              "<input type='radio'  name='Form1.OPTIONBUTTON.Option1.option' "
              "id='Form1.OPTIONBUTTON.Option1.option' value='Blue'>Blue</SPAN>");
    EXPECT_NE(OnlyCell(rendered.rows, 10, 0).find("name='Form1.OPTIONBUTTON.Option2.option'"),
              std::string::npos);
}

// The clicks of control array members name the member after the kind, in the button's name
// and in the links of menus and images; a control of its own names none.
TEST_F(RendererTest, ClicksOfArrayMembersNameTheMember) {
    // A distinct page name and session id show that links take both from the settings.
    settings_.aspName = "FMC1x";
    settings_.SessionID = "S";
    form_.AddMember<CommandButton>("Size", 2, {0, 0, 1215, 375}).Caption("Large");
    form_.AddMember<Menu>("mnuRecent", 5).Caption("Recent");
    form_.AddMember<Image>("Pic", 1, {0, 3000, 300, 300});
    form_.Add<CommandButton>("Command1", {0, 6000, 1215, 375}).Caption("Go");
    const std::string rows = Render().rows;
    for (const std::string expected : {
             "name='Form1.COMMANDBUTTON.Size.click.2' id='Form1.COMMANDBUTTON.Size.click.2'",
             "href='FMC1x?MENU=Form1.MENU.mnuRecent.click.5&sid=S'",
             "href='FMC1x?IMAGECLICK=Form1.IMAGE.Pic.click.1&sid=S'",
             "name='Form1.IMAGE.Pic.click.1'",
             "name='Form1.COMMANDBUTTON.Command1.click' id=",
         }) {
        EXPECT_NE(rows.find(expected), std::string::npos) << expected;
    }
}

// Tables written by hand: the renderer trusts the table, not the form.
TEST_F(RendererTest, ReadsOnlyTheCountedRowsOfUsedBands) {
    // Writes one table row: its kind, a descriptor of bar-separated fields that begins with kind,
    // column, band and name, its top, and a content of "r" plus the row number.
    const auto put = [&](std::size_t row, KindTag kind, std::string desc, double top) {
        table_->CtlKind[row] = kind;
        table_->CtlDesc[row] = std::move(desc);
        table_->CtlTop[row] = top;
        table_->CtlContent[row] = Value("r" + std::to_string(row));
    };
    put(1, KindTag::kLabel, "LABEL|0|2|A||", 200);
    put(2, KindTag::kLabel, "LABEL|0|3|B||", 300);    // band 3 is not marked used
    put(3, KindTag::kLabel, "LABEL|2.5|2|C||", 200);  // no whole column
    put(4, KindTag::kTextBox, "TEXTBOX|1|2|T", 200);  // size and lines missing: both count as 0
    put(5, KindTag::kLabel, "LABEL|5|2|D||", 200);    // beyond the count
    // Row 0's descriptor holds how many rows follow, so rows 1 to 4 are read and row 5 is not.
    table_->CtlDesc[0] = "4";
    // Only band 2 is marked used, so band 3 renders empty although row 2 names it.
    table_->BandUsed[2] = true;
    const RenderedRows rendered = RenderControlRows(*table_, settings_, "F");
    // Rows 1 and 4 fill columns 0 and 1 of band 2, and row 3's column of 2.5 is dropped. Top 200
    // gives 62px, width and height stay 0 with none recorded, and a label with no font size gets
    // 4px.
    EXPECT_EQ(Band(rendered.rows, 2),
              BandRow({{0,
                        "<TD><SPAN STYLE='position:absolute;top:62px;left:0px;width:0px;height:0'>"
                        "<DIV style='font-size:4px'>r1</DIV></SPAN></TD>"},
                       {1,
                        "<TD><SPAN STYLE='position:absolute;top:62px;left:0px;width:0px;height:0'>"
                        "<INPUT maxlength = '' size='0' TABINDEX='' name='F.TEXTBOX.T.text' "
                        "id='F.TEXTBOX.T.text' value='r4'></SPAN>\r\n</TD>"}}));
    EXPECT_EQ(Band(rendered.rows, 3), "<TR></TR>\r\n");
}

// A row is shown when its column and band are whole numbers from 0 to 100: at 100 it is, one past
// it is not, whether the field is plain digits or read as the number it starts with.
TEST_F(RendererTest, CellsAreShownAtColumnAndBandAHundredAndNotPast) {
    struct Case {
        const char* col;
        const char* band;
        bool shown;
    };
    // "0100" and "100.0" read as 100, "99.5" is not whole, and 1000 and 999 are past 100.
    const Case cases[] = {
        {"100", "100", true}, {"101", "100", false}, {"100", "101", false}, {"0", "0", true},
        {"-1", "0", false},   {"0", "-1", false},    {"0100", "0", true},   {"0101", "0", false},
        {"0", "0100", true},  {"0", "0101", false},  {"100.0", "0", true},  {"99.5", "0", false},
        {"1000", "0", false}, {"0", "999", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.col) + "|" + c.band);
        // Each case starts from a cleared table with one counted row.
        ClearControlTable(*table_);
        table_->CtlDesc[0] = "1";
        table_->CtlKind[1] = KindTag::kLabel;
        table_->CtlDesc[1] = std::string("LABEL|") + c.col + "|" + c.band + "|L||";
        table_->CtlContent[1] = Value("x");
        // Every band is marked used, so only the column and band fields decide.
        table_->BandUsed.fill(true);
        const std::string rows = RenderControlRows(*table_, settings_, "F").rows;
        EXPECT_EQ(rows.find("<DIV style='font-size:4px'>x</DIV>") != std::string::npos, c.shown);
    }
    // The last cell of the last band, whole.
    ClearControlTable(*table_);
    table_->CtlDesc[0] = "1";
    table_->CtlKind[1] = KindTag::kLabel;
    table_->CtlDesc[1] = "LABEL|100|100|L||";
    table_->CtlContent[1] = Value("x");
    table_->BandUsed[100] = true;
    const std::string rows = RenderControlRows(*table_, settings_, "F").rows;
    // Column 100 is the 101st cell, so BandRow adds no empty cells after it.
    EXPECT_EQ(Band(rows, 100),
              BandRow({{100,
                        "<TD><SPAN STYLE='position:absolute;top:50px;left:0px;width:0px;"
                        "height:0'><DIV style='font-size:4px'>x</DIV></SPAN></TD>"}}));
}

// Each branch of the rows whose look a column decides, from tables written by hand: a command
// button is flat when its appearance is 0 or none was recorded and raised for any other
// number; an option button is checked when its descriptor says "True" in any case; a combo box
// offers every "|"-terminated item and nothing of a text after the last bar.
TEST_F(RendererTest, EachBranchOfAColumnDecidedLook) {
    const std::string flat =
        "border:0px solid #fff;border-bottom:1px solid blue;background:transparent;color:blue;"
        "cursor:pointer;";
    struct Case {
        const char* what;
        KindTag kind;
        const char* desc;
        Value appearance;
        const char* listItems;
        std::string html;  // the cell's control, after its span's opening tag
    };
    const std::string flatButton =
        "<INPUT type='SUBMIT' style='width=0px;" + flat +
        "' TABINDEX='' name='F.COMMANDBUTTON.B.click' id='F.COMMANDBUTTON.B.click' "
        "value = 'c'></SPAN>";
    const std::string raisedButton =
        "<INPUT type='SUBMIT' style='width=0px;' TABINDEX='' name='F.COMMANDBUTTON.B.click' "
        "id='F.COMMANDBUTTON.B.click' value = 'c'></SPAN>";
    const std::string radio =
        "<input type='radio' %C name='F.OPTIONBUTTON.O.option' "
        "id='F.OPTIONBUTTON.O.option' value='c'>c</SPAN>";
    const auto option = [&radio](const char* checked) {
        std::string text = radio;
        text.replace(text.find("%C"), 2, checked);
        return text;
    };
    const std::string checked = option("CHECKED");
    const std::string unchecked = option("");
    // With no width recorded, the field, button and list collapse: the FIND button starts at 0px,
    // and the list at 100px with width 0.
    const std::string list =
        "<INPUT maxlength = '' tabindex='' name='F.COMBOBOX.C.text' id='F.COMBOBOX.C.text' "
        "value='c'></SPAN>\r\n"
        "<SPAN STYLE='position:absolute;top:50px;left:0px;width:100px'><INPUT type='SUBMIT' "
        "name='F.COMBOBOX.C.dropdown' id='F.COMBOBOX.C.dropdown' value = 'FIND'></SPAN>"
        "<SPAN STYLE='position:absolute;top:50px;left:100px;width:0px'><select "
        "name='F.COMBOBOX.C.combotext' id='F.COMBOBOX.C.combotext' onchange='F.submit()'>"
        "</SPAN>\r\n";
    // "a&||b|tail" gives the items "a&", "" and "b". The empty item between two bars still gets an
    // option, and "tail" has no closing bar. Unlike the captured combo box above, no counting
    // option appears.
    const std::string withItems = list + "<option value='a&amp;'>a&\r\n<option value=''>\r\n" +
                                  "<option value='b'>b\r\n</select>\r\n";
    const Case cases[] = {
        {"button, appearance 0", KindTag::kCommandButton, "COMMANDBUTTON|0|0|B||", Value(0.0), "",
         flatButton},
        {"button, no appearance", KindTag::kCommandButton, "COMMANDBUTTON|0|0|B||", Value(), "",
         flatButton},
        {"button, appearance 1", KindTag::kCommandButton, "COMMANDBUTTON|0|0|B||", Value(1.0), "",
         raisedButton},
        {"button, appearance -1", KindTag::kCommandButton, "COMMANDBUTTON|0|0|B||", Value(-1.0), "",
         raisedButton},
        {"option, True", KindTag::kOptionButton, "OPTIONBUTTON|0|0|O|True|", Value(), "", checked},
        {"option, true", KindTag::kOptionButton, "OPTIONBUTTON|0|0|O|true|", Value(), "", checked},
        {"option, False", KindTag::kOptionButton, "OPTIONBUTTON|0|0|O|False|", Value(), "",
         unchecked},
        {"option, Truee", KindTag::kOptionButton, "OPTIONBUTTON|0|0|O|Truee|", Value(), "",
         unchecked},
        {"option, empty", KindTag::kOptionButton, "OPTIONBUTTON|0|0|O||", Value(), "", unchecked},
        {"combo, no items", KindTag::kComboBox, "COMBOBOX|0|0|C||", Value(), "",
         list + "</select>\r\n"},
        {"combo, items and a tail", KindTag::kComboBox, "COMBOBOX|0|0|C||", Value(), "a&||b|tail",
         withItems},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearControlTable(*table_);
        table_->CtlDesc[0] = "1";
        table_->CtlKind[1] = c.kind;
        table_->CtlDesc[1] = c.desc;
        table_->CtlContent[1] = Value("c");
        // The appearance is read from a column of its own, not from the descriptor.
        table_->CtlAppearance[1] = c.appearance;
        table_->CtlListItems[1] = c.listItems;
        table_->BandUsed[0] = true;
        const std::string cell = OnlyCell(RenderControlRows(*table_, settings_, "F").rows, 0, 0);
        // Skips "<TD><SPAN STYLE='...'>" by finding the first "'>", which works because a
        // zero-width control's cell carries no width attribute.
        const std::size_t tag = cell.find("'>") + 2;
        EXPECT_EQ(cell.substr(tag), c.html) << cell;
    }
}

// A text box's size and lines are the whole parts of descriptor fields 4 and 5, read as the
// numbers they start with.
TEST_F(RendererTest, TextBoxSizeAndLinesComeFromTheDescriptor) {
    struct Case {
        const char* fields;
        const char* start;  // the control's tag up to the field name
    };
    // Size is rounded down: 21.95 gives 21, 10.5 gives 10 and -1.5 gives -2. Lines are rounded
    // down too, and two or more give a TEXTAREA, so 1.9999 gives an INPUT. "3.99999999999999999"
    // parses as the double 4.0, hence COLS 4. An empty or missing field counts as 0.
    const Case cases[] = {
        {"21.9545454545455|0.59375", "<INPUT maxlength = '' size='21' "},
        {"10|2", "<TEXTAREA ROWS='2' COLS='10' "},
        {"10.5|1.9999", "<INPUT maxlength = '' size='10' "},
        {"3.99999999999999999|2.99999999999999999", "<TEXTAREA ROWS='3' COLS='4' "},
        {"-1.5|1.5", "<INPUT maxlength = '' size='-2' "},
        {"12abc|2x", "<TEXTAREA ROWS='2' COLS='12' "},
        {"|", "<INPUT maxlength = '' size='0' "},
        {"7", "<INPUT maxlength = '' size='7' "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        ClearControlTable(*table_);
        table_->CtlDesc[0] = "1";
        table_->CtlKind[1] = KindTag::kTextBox;
        // The four fields before these put the text box in column 0 of band 0 and name it T.
        table_->CtlDesc[1] = std::string("TEXTBOX|0|0|T|") + c.fields;
        table_->BandUsed[0] = true;
        const std::string cell = OnlyCell(RenderControlRows(*table_, settings_, "F").rows, 0, 0);
        const std::size_t tag = cell.find("'>") + 2;
        EXPECT_EQ(cell.substr(tag, std::string(c.start).size()), c.start) << cell;
    }
}

}  // namespace
}  // namespace formlet
