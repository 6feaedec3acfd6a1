/*
 * Checks WebPB, which builds a progress-bar page: a refresh header and, for a shown bar, a table
 * of 25 cells filled from the bar's value. It returns the text and writes it, plus CR LF, to
 * PB<name>.html in the page directory. The fixture owns one form with bar pb1, and the cases
 * change its maximum and value between calls. Failures along the way (no control, no directory)
 * leave out their parts but still return the text.
 */
#include "engine/render/progress_page.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/os/files.h"
#include "formlet/error.h"
#include "formlet/form.h"
#include "formlet/progress_bar.h"

namespace formlet {
namespace {

// The refresh header for a refresh of 3; the value passed to WebPB appears as CONTENT.
constexpr const char* kHead =
    "<HTML><HEAD><META HTTP-EQUIV=\"refresh\" CONTENT=\"3\">\r\n</HEAD>\r\n";
constexpr const char* kTableStart =
    "<table width=\"60%\" align=\"left\" border=\"1\" cellpadding=\"0\" cellspacing=\"2\"><TR>\r\n";

// Cells 1 to filled are navy and the rest white. Any filled of 0 or less gives all white, and 25
// or more gives all navy.
std::string Cells(int filled) {
    std::string cells;
    for (int i = 1; i <= 25; ++i) {
        cells += std::string("<td width=\"10%\" bgcolor=\"") +
                 (i <= filled ? "#000080" : "#FFFFFF") + "\">&nbsp;</td>";
    }
    return cells;
}

class ProgressPageTest : public ::testing::Test {
  protected:
    // form_ is declared before bar_, so the form exists when bar_ is bound to the control it adds.
    ProgressPageTest() : form_("Form1"), bar_(form_.Add<ProgressBar>("pb1", {0, 0, 2895, 255})) {
        settings_.HTMLPageDirectory = dir_.path();
    }

    TemporaryDirectory dir_;
    Settings settings_;
    Form form_;
    ProgressBar& bar_;
};

TEST_F(ProgressPageTest, AHiddenBarLeavesOnlyTheRefresh) {
    // A hidden bar (last argument false) gets only the header and a closing tag, with no table.
    const std::string text = WebPB(settings_, Value(bar_), 3, false);
    EXPECT_EQ(text, std::string(kHead) + "</html>");
    EXPECT_EQ(ReadWholeFile(dir_.File("PBpb1.html")), text + "\r\n");
}

TEST_F(ProgressPageTest, FilledCellsFollowTheQuarterPercent) {
    struct Case {
        double value;
        double max;
        int filled;
    };
    // The filled counts are one more than the whole quarters: quarter 12.5 at 50 per cent fills
    // 13, and quarter -10 fills -9, which Cells shows as none filled.
    const Case cases[] = {
        {0, 100, 1},                                // the first cell is filled even at 0 per cent
        {3, 100, 1},                                // quarter 0.75
        {4, 100, 2},                                // quarter 1
        {50, 100, 13},  {96, 100, 25},              // quarter 24
        {100, 100, 25}, {300, 100, 25}, {0, 0, 1},  // no division: quarter 0
        {75, 0, 1},     {-40, 100, 0},              // quarter -10
        {1, 3, 9},                                  // quarter 8.33
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " of " + std::to_string(c.max));
        bar_.SetMax(c.max);
        bar_.SetValue(c.value);
        const std::string text = WebPB(settings_, Value(bar_), 3, true);
        // The table starts right after the header and closes with "</tr></table></html>".
        EXPECT_EQ(text,
                  kHead + std::string(kTableStart) + Cells(c.filled) + "</tr></table></html>");
        EXPECT_EQ(ReadWholeFile(dir_.File("PBpb1.html")), text + "\r\n");
    }
}

TEST_F(ProgressPageTest, EachBarWritesItsOwnFile) {
    auto& other = form_.Add<ProgressBar>("pb2", {0, 0, 2895, 255});
    other.SetValue(100);
    // A refresh of 5 and two bars, each writing its own file named after the bar.
    WebPB(settings_, Value(bar_), 5, true);
    WebPB(settings_, Value(other), 5, true);
    const std::string head =
        "<HTML><HEAD><META HTTP-EQUIV=\"refresh\" CONTENT=\"5\">\r\n</HEAD>\r\n";
    EXPECT_EQ(ReadWholeFile(dir_.File("PBpb1.html")),
              head + kTableStart + Cells(1) + "</tr></table></html>\r\n");
    EXPECT_EQ(ReadWholeFile(dir_.File("PBpb2.html")),
              head + kTableStart + Cells(25) + "</tr></table></html>\r\n");
}

TEST_F(ProgressPageTest, FailuresAreSkippedStepByStep) {
    // Not a control: no name and no bar values.
    const std::string text = WebPB(settings_, Value(), -1, true);
    // An empty Value has no name, so the file is PB.html, and the bar counts as 0 of 0, filling
    // one cell. The refresh of -1 is written as given.
    EXPECT_EQ(text, "<HTML><HEAD><META HTTP-EQUIV=\"refresh\" CONTENT=\"-1\">\r\n</HEAD>\r\n" +
                        std::string(kTableStart) + Cells(1) + "</tr></table></html>");
    EXPECT_EQ(ReadWholeFile(dir_.File("PB.html")), text + "\r\n");

    // A page directory that does not exist: nothing is written, the text is still returned.
    settings_.HTMLPageDirectory = dir_.File("missing");
    // No exception; the returned text is the same as it would be with a directory.
    EXPECT_EQ(WebPB(settings_, Value(bar_), 3, false), std::string(kHead) + "</html>");

    // A shorter page replaces a longer one completely.
    settings_.HTMLPageDirectory = dir_.path();
    WebPB(settings_, Value(bar_), 3, true);
    WebPB(settings_, Value(bar_), 3, false);
    // The table page came first, so the shorter hidden-bar page must leave none of its bytes
    // behind.
    EXPECT_EQ(ReadWholeFile(dir_.File("PBpb1.html")), std::string(kHead) + "</html>\r\n");
}

}  // namespace
}  // namespace formlet
