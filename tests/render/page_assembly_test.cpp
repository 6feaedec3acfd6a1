/*
 * Checks that GeneratePage turns a form, the settings and a PageWorkspace into one HTML page file,
 * and tests the helpers ReadTextFile, WritePageFile and AbsoluteSpan on their own. Each PageTest
 * gets a new temporary directory, settings that point the page directory there, and a new
 * workspace. Every build goes through Build, which also checks that the file on disk is the
 * returned text plus CR LF. Most page tests compare against golden files. The rest check behaviour
 * across builds: include files are reread, settings take effect at once, a failed build leaves the
 * old file alone, and a reused workspace gives the same page as a new one.
 */
#include "engine/render/page_assembly.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/os/files.h"
#include "formlet/combo_box.h"
#include "formlet/controls.h"
#include "formlet/error.h"
#include "formlet/flex_grid.h"
#include "formlet/image.h"
#include "formlet/option_button.h"
#include "formlet/progress_bar.h"
#include "formlet/web_browser.h"

namespace formlet {
namespace {

// Golden files sit in a "golden" folder beside this source file. A missing one records a non-fatal
// failure and returns empty text, so the comparison that follows fails instead of the test
// stopping here.
std::string Golden(const std::string& name) {
    const std::filesystem::path path =
        std::filesystem::path(__FILE__).parent_path() / "golden" / name;
    const std::optional<std::string> bytes = ReadWholeFile(path.string());
    if (!bytes) ADD_FAILURE() << "missing golden file " << path;
    return bytes.value_or("");
}

// One control of every kind, the check box among them getting no row.
void AddOneControlOfEachKind(Form& form) {
    form.Add<Menu>("mnuFile").Caption("File");
    form.Add<Label>("Label1", {1250, 480, 1215, 255}).Caption("Name:");
    // The text holds an apostrophe, an ampersand and markup, so the golden page shows how each is
    // written out.
    form.Add<TextBox>("Text1", {2520, 480, 2415, 285}).Text("It's & <b>").TabIndex(1);
    form.Add<CommandButton>("Command1", {5280, 480, 1215, 375})
        .Caption("Go")
        .Appearance(0)
        .TabIndex(2);
    form.Add<OptionButton>("Option1", {240, 1200, 1455, 255}).Caption("Yes").Selected();
    auto& combo = form.Add<ComboBox>("Combo1", {2520, 1200, 2895, 315}).Text("b").TabIndex(3);
    combo.AddItem("a");
    combo.AddItem("b");
    form.Add<Frame>("Frame1", {240, 2400, 2415, 1215}).Caption("Options");
    form.Add<Image>("Image1", {5280, 2400, 1215, 900})
        .SetPicture(Picture::FromPixels(1, 1, {0, 0, 255}));
    form.Add<ProgressBar>("pb1", {240, 4200, 2895, 255});
    form.Add<WebBrowser>("WebBrowser1", {3600, 4200, 2415, 1215}).InnerHtml("<p>Hello</p>");
    auto& grid = form.Add<FlexGrid>("Grid1", {240, 6000, 2415, 975});
    grid.SetTextMatrix(0, 0, "A");
    grid.SetTextMatrix(0, 1, "B");
    grid.SetTextMatrix(1, 0, "1");
    grid.SetTextMatrix(1, 1, "2");
    form.Add<CheckBox>("Check1", {0, 0, 100, 100});
}

class PageTest : public ::testing::Test {
  protected:
    // Session, page address and solution name are fixed so the golden pages match from run to run.
    PageTest() : workspace_(std::make_unique<PageWorkspace>()) {
        settings_.HTMLPageDirectory = dir_.path();
        settings_.SessionID = "12345";
        settings_.aspName = "default.asp";
        settings_.SolutionName = "Page";
    }

    std::string PagePath() const { return dir_.File("Page.html"); }

    // Writes the header and footer include files and names them in the settings.
    void UseIncludes(std::string_view header, std::string_view footer) {
        WriteWholeFile(dir_.File("header.inc"), header);
        WriteWholeFile(dir_.File("footer.inc"), footer);
        settings_.htmlHeader = "header.inc";
        settings_.htmlFooter = "footer.inc";
    }

    // Builds the page and checks that the file holds exactly the returned text and CR LF.
    std::string Build(const Form& form) {
        // The page goes to Page.html in the temporary directory, where the include files and
        // picture files also go.
        const std::string page = GeneratePage(*workspace_, settings_, &form, PagePath());
        const std::optional<std::string> file = ReadWholeFile(PagePath());
        // EXPECT rather than ASSERT, so a mismatch is reported and the file's text is still
        // returned for the caller's own check.
        EXPECT_EQ(file, page + "\r\n");
        return file.value_or("");
    }

    TemporaryDirectory dir_;
    Settings settings_;
    std::unique_ptr<PageWorkspace> workspace_;
};

TEST_F(PageTest, GoldenEmptyForm) {
    Form form("Form1");
    // A check box and a timer only, and the page still matches the golden empty-form page.
    form.Add<CheckBox>("Check1", {0, 0, 100, 100});
    form.Add<Timer>("Timer1");
    EXPECT_EQ(Build(form), Golden("empty_form.html"));
}

TEST_F(PageTest, GoldenOneControlOfEachKind) {
    // The include files are named but never written; the build still succeeds.
    settings_.htmlHeader = "missing_header.inc";
    settings_.htmlFooter = "missing_footer.inc";
    Form form("Kinds");
    AddOneControlOfEachKind(form);
    EXPECT_EQ(Build(form), Golden("each_kind.html"));
    // The picture file is named after the control and lands in the page directory.
    EXPECT_TRUE(IsRegularFile(dir_.File("Image1.bmp")));
}

TEST_F(PageTest, GoldenFramesWithControlsInside) {
    Form form("Scores");
    form.Add<Label>("Label0", {1250, 480, 1215, 255}).Caption("Before").Tag("Loose");
    auto& frame1 = form.Add<Frame>("Frame1", {240, 1200, 4000, 2000}).Caption("Inside");
    // The caption carries markup, and the controls inside the frame have small rectangles.
    form.Add<Label>("Label2", {120, 120, 600, 255}).Caption("<b>x</b>").Inside(frame1);
    form.Add<TextBox>("Score1", {120, 360, 1200, 285})
        .Text("42")
        .MaxLength(3)
        .TabIndex(1)
        .Inside(frame1);
    // Its rectangle nearly overlaps Score1's at 120,360.
    form.Add<Label>("Label3", {130, 365, 495, 255}).Caption("pts").Inside(frame1);
    form.Add<CommandButton>("Command1", {1800, 1200, 1800, 495})
        .Caption("Calculate")
        .TabIndex(2)
        .Inside(frame1);
    auto& frame2 = form.Add<Frame>("Frame2", {4800, 1200, 3000, 1500}).Caption("Colour");
    // Two members, 0 and 1, of one option-button array named Option1, both inside Frame2.
    form.AddMember<OptionButton>("Option1", 0, {240, 360, 1215, 255})
        .Caption("Red")
        .Selected()
        .Inside(frame2);
    form.AddMember<OptionButton>("Option1", 1, {240, 720, 1215, 255})
        .Caption("Blue")
        .Inside(frame2);
    EXPECT_EQ(Build(form), Golden("frames.html"));
}

TEST_F(PageTest, GoldenGridPageHasNoFooter) {
    UseIncludes("<H1>Grid</H1>\r\n", "<p>Footer</p>\r\n");
    Form form("GridForm");
    auto& grid = form.Add<FlexGrid>("Grid1", {480, 960, 4815, 1455});
    grid.SetRows(3);
    // The cells include markup, an apostrophe and an empty string, so the golden grid shows how
    // each is written.
    const char* cells[3][2] = {{"Name", "Score"}, {"Ann", "<i>9</i>"}, {"Bob's", ""}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) grid.SetTextMatrix(r, c, cells[r][c]);
    }
    EXPECT_EQ(Build(form), Golden("grid.html"));
}

TEST_F(PageTest, GoldenIncludesWithBlanksAndLoneLineEnds) {
    // The header has leading blanks and a lone LF; the footer has a lone CR and a trailing blank.
    UseIncludes("  Welcome\nto the tour", "   <hr>\r(c) Formcast \r");
    Form form("Welcome");
    form.Add<Label>("Label1", {1250, 480, 1215, 255}).Caption("It's").FontSize(9.75);
    EXPECT_EQ(Build(form), Golden("includes.html"));
}

// The workspace keeps the include texts between builds, yet every build shows the files as they
// are: one rewritten within the same moment to the same length, and one removed.
TEST_F(PageTest, IncludeChangesShowAtTheNextBuild) {
    UseIncludes("<p>One</p>", "<p>End</p>");
    Form form("Form1");
    const std::string first = Build(form);
    // ReadTextFile adds CR LF to the header's last line, and the header sits in a span 1000 px
    // wide. The span's style ends with a double quote here, where AbsoluteSpan writes an
    // apostrophe.
    EXPECT_NE(first.find("width:1000px\"><p>One</p>\r\n</SPAN>"), std::string::npos);
    EXPECT_NE(first.find("<p>End</p>"), std::string::npos);

    // "<p>Two</p>" is as long as "<p>One</p>" (10 bytes), so only the content tells the two apart.
    OverwriteFileInPlace(dir_.File("header.inc"), "<p>Two</p>");
    ASSERT_TRUE(DeleteFile(dir_.File("footer.inc")));
    const std::string second = Build(form);
    EXPECT_NE(second.find("<p>Two</p>"), std::string::npos);
    EXPECT_EQ(second.find("<p>One</p>"), std::string::npos);
    EXPECT_EQ(second.find("<p>End</p>"), std::string::npos);
    // Once the footer file is gone, nothing placed at top:800px may stay on the page.
    EXPECT_EQ(second.find("top:800px"), std::string::npos);
}

TEST_F(PageTest, SessionFieldIsEscapedAndSettingsApplyAtTheNextBuild) {
    Form form("Form1");
    // A first build with the old identifier, so the second build shows whether a changed setting
    // is used at once.
    Build(form);
    settings_.SessionID = "a'b&c";
    const std::string page = Build(form);
    // The apostrophe becomes &#39; and the ampersand &amp; inside the hidden sid field.
    EXPECT_NE(page.find("<input type=\"hidden\" name=\"sid\" value=\"a&#39;b&amp;c\">\r\n"),
              std::string::npos);
}

TEST_F(PageTest, EveryApostropheBecomesAQuoteAndOtherBytesStay) {
    // Every byte value but the line ends, with apostrophes at every offset within eight bytes.
    std::string caption;
    // Starts at 1, so NUL is left out; CR and LF are skipped as well.
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '\r' && byte != '\n') caption += static_cast<char>(byte);
    }
    // Gaps 0 to 8 give "'", "x'", up to "xxxxxxxx'" (eight x's then an apostrophe).
    for (int gap = 0; gap < 9; ++gap)
        caption += std::string(static_cast<std::size_t>(gap), 'x') + "'";
    Form form("Form1");
    form.Add<Label>("Label1", {1250, 480, 1215, 255}).Caption(caption);
    const std::string page = Build(form);
    std::string expected = caption;
    // Only apostrophes change, to double quotes; '<', '&' and every high byte must appear
    // unchanged.
    for (char& c : expected) c = c == '\'' ? '"' : c;
    EXPECT_NE(page.find(expected), std::string::npos);
    // No apostrophe anywhere on the page, the span styles included.
    EXPECT_EQ(page.find('\''), std::string::npos);
}

TEST_F(PageTest, FailedBuildsLeaveThePageFileAsItWas) {
    WriteWholeFile(PagePath(), "previous page");
    // A null form throws Error and leaves the page file untouched.
    EXPECT_THROW(GeneratePage(*workspace_, settings_, nullptr, PagePath()), Error);
    EXPECT_EQ(ReadWholeFile(PagePath()), "previous page");

    Form tooMany("Form1");
    // Labels L0 to L200 make 201 controls, more than a build accepts.
    for (int i = 0; i <= 200; ++i)
        tooMany.Add<Label>(std::string("L").append(std::to_string(i)), {0, 0, 10, 10});
    EXPECT_THROW(GeneratePage(*workspace_, settings_, &tooMany, PagePath()), Error);
    EXPECT_EQ(ReadWholeFile(PagePath()), "previous page");

    Form deep("Form1");
    // A top of 20100 twips is too deep for a page and throws.
    deep.Add<Label>("Deep", {0, 20100, 10, 10});
    EXPECT_THROW(GeneratePage(*workspace_, settings_, &deep, PagePath()), Error);
    EXPECT_EQ(ReadWholeFile(PagePath()), "previous page");
}

TEST_F(PageTest, AMissingPageDirectoryFailsTheWrite) {
    const Form form("Form1");
    // The page's directory does not exist, so writing fails with SystemError.
    EXPECT_THROW(GeneratePage(*workspace_, settings_, &form, dir_.File("missing/Page.html")),
                 SystemError);
}

TEST_F(PageTest, AShorterPageReplacesALongerOne) {
    Form form("Form1");
    // A 100000-byte file that the much shorter page must replace completely.
    WriteWholeFile(PagePath(), std::string(100000, 'x'));
    const std::string page = Build(form);
    // Build has already matched the file to the returned text; equal sizes show that none of the
    // old bytes are left.
    EXPECT_EQ(page.size(), Golden("empty_form.html").size());
}

// A page built again after any kind of edit is the page a new workspace builds, whether the
// workspace reuses its last page or builds anew; an edit that shows on the page shows at once.
TEST_F(PageTest, ABuildAfterAnEditIsTheBuildOfANewWorkspace) {
    UseIncludes("<p>Top</p>", "<p>End</p>");
    Form form("Kinds");
    AddOneControlOfEachKind(form);
    Form other("Other");
    other.Add<Label>("Label1", {1250, 480, 1215, 255}).Caption("Elsewhere");
    // The pointer lets a case switch which form is built.
    const Form* shown = &form;

    auto& label = form.Find<Label>("Label1");
    auto& combo = form.Find<ComboBox>("Combo1");
    auto& grid = form.Find<FlexGrid>("Grid1");
    struct Case {
        const char* what;
        std::function<void()> edit;
        // Whether the page text must differ from the one built just before this case.
        bool showsOnPage;
    };
    // The cases run in order and each keeps the edits before it. For example, "back to the first
    // form" changes the page only because "another form" came first.
    const Case cases[] = {
        {"caption set", [&] { label.SetCaption("Surname:"); }, true},
        {"caption set by name", [&] { label.Set("Caption", Value("Given name:")); }, true},
        {"font size through the font object",
         [&] { label.Get("Font").ToObject()->Set("Size", Value(14.0)); }, true},
        {"font size on the font", [&] { label.font().SetSize(20); }, true},
        {"moved",
         [&] {
             label.SetRect({1250, 960, 1215, 255});
         },
         true},
        {"hidden (pages show hidden controls too)", [&] { label.SetVisible(false); }, false},
        {"typed text", [&] { form.Find<TextBox>("Text1").SetText("new text"); }, true},
        {"tab index", [&] { form.Find<TextBox>("Text1").SetTabIndex(7); }, true},
        {"flat button made raised", [&] { form.Find<CommandButton>("Command1").Appearance(1); },
         true},
        {"frame colour", [&] { form.Find<Frame>("Frame1").SetBackColor(Rgb(1, 2, 3)); }, true},
        {"option cleared by name",
         [&] { form.Find<OptionButton>("Option1").Set("Value", Value(false)); }, true},
        {"item added by a method call", [&] { combo.Call("AddItem", Value("c")); }, true},
        {"list index chosen", [&] { combo.SetListIndex(0); }, true},
        {"list emptied", [&] { combo.Clear(); }, true},
        {"grid cell", [&] { grid.SetTextMatrix(1, 1, "22"); }, true},
        {"grid rows", [&] { grid.SetRows(3); }, true},
        {"browser body", [&] { form.Find<WebBrowser>("WebBrowser1").InnerHtml("<p>Bye</p>"); },
         true},
        {"progress maximum", [&] { form.Find<ProgressBar>("pb1").SetMax(10); }, false},
        {"control added",
         [&] {
             form.Add<Label>("Label9", {240, 9000, 1215, 255}).Caption("New");
         },
         true},
        {"session identifier", [&] { settings_.SessionID = "67890"; }, true},
        {"page address", [&] { settings_.aspName = "other.asp"; }, true},
        {"another form", [&] { shown = &other; }, true},
        {"back to the first form", [&] { shown = &form; }, true},
        {"nothing", [] {}, false},
    };
    // The baseline for the first case's comparison.
    std::string before = Build(*shown);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.edit();
        const std::string after = Build(*shown);
        // A new workspace for each case, so the build above is compared with one that cannot reuse
        // anything.
        PageWorkspace fresh;
        GeneratePage(fresh, settings_, shown, dir_.File("Fresh.html"));
        EXPECT_TRUE(after == ReadWholeFile(dir_.File("Fresh.html")))
            << "the page differs from a new workspace's";
        EXPECT_EQ(after != before, c.showsOnPage);
        // Each case is compared with the page built right before it, not with the first one.
        before = after;
    }
}

// A host kind whose caption comes from the host's own data, which changes without an edit.
class LiveLabel : public Label {
  public:
    // The source string is not owned; it must outlive the label.
    LiveLabel(std::string name, Rect rect, const std::string* source)
        : Label(std::move(name), rect), source_(source) {}

  protected:
    // Built once from Label's member table, with Caption read through source_ on every access. The
    // caption can then change without any call the form sees.
    const MemberTable& Members() const override {
        static const MemberTable table =
            MemberTableOf<LiveLabel>(Label::Members()).Get("Caption", [](const LiveLabel& label) {
                return Value(*label.source_);
            });
        return table;
    }

  private:
    const std::string* source_;
};

TEST_F(PageTest, AFormWithAHostKindIsCapturedOnEveryBuild) {
    std::string source = "morning";
    Form form("Form1");
    form.Add<LiveLabel>("Label1", {1250, 480, 1215, 255}, &source);
    // The first build captures "morning" from the shared string.
    EXPECT_NE(Build(form).find("morning"), std::string::npos);
    source = "evening";
    // Only the string changed, yet the next build must show it, so the workspace cannot reuse its
    // last page for this form.
    EXPECT_NE(Build(form).find("evening"), std::string::npos);
}

// A build that reuses its last page still leaves the page file and every picture file as the
// page needs them.
TEST_F(PageTest, ABuildOfAnUnchangedFormRestoresThePageAndPictureFiles) {
    Form form("Kinds");
    AddOneControlOfEachKind(form);
    const std::string page = Build(form);
    const std::optional<std::string> bitmap = ReadWholeFile(dir_.File("Image1.bmp"));
    ASSERT_TRUE(bitmap);

    // The page file is overwritten and the bitmap removed, so the rebuild must write both again.
    WriteWholeFile(PagePath(), "changed by someone else, and longer than nothing");
    ASSERT_TRUE(DeleteFile(dir_.File("Image1.bmp")));
    EXPECT_EQ(Build(form), page);
    EXPECT_EQ(ReadWholeFile(dir_.File("Image1.bmp")), bitmap);

    // A new picture of the same size leaves the page text as it was but not the bitmap.
    form.Find<Image>("Image1").SetPicture(Picture::FromPixels(1, 1, {255, 0, 0}));
    EXPECT_EQ(Build(form), page);
    EXPECT_NE(ReadWholeFile(dir_.File("Image1.bmp")), bitmap);
}

// A form made where a destroyed one lay may get its address (the allocator tends to hand the
// same block out again); it must not get that form's page.
TEST_F(PageTest, AFormInPlaceOfADestroyedOneIsBuiltAnew) {
    auto first = std::make_unique<Form>("Form1");
    first->Add<Label>("Label1", {1250, 480, 1215, 255}).Caption("First");
    // An image with no picture, so the first form differs in kind from the empty one.
    first->Add<Image>("Image1", {5280, 2400, 1215, 900});
    EXPECT_NE(Build(*first).find("First"), std::string::npos);
    // The first form is destroyed before the second is made, so the second may take its address.
    first.reset();
    const auto second = std::make_unique<Form>("Form1");
    // The empty-form golden shows nothing of the destroyed form's label or image.
    EXPECT_EQ(Build(*second), Golden("empty_form.html"));
}

class PageFilesTest : public ::testing::Test {
  protected:
    TemporaryDirectory dir_;
};

// A lone CR ends a line, a lone LF stays inside the line, and a last line without an end gets CR
// LF. For example, "a\n\rb" gives "a\n\r\n" then "b\r\n". An empty file gives empty text.
TEST_F(PageFilesTest, ReadTextFileEndsEveryLineWithCrLf) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"empty file", "", ""},
        {"no line end", "a", "a\r\n"},
        {"CR LF", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"lone CR", "a\rb", "a\r\nb\r\n"},
        {"lone LF stays in the line", "a\nb\n", "a\nb\n\r\n"},
        {"CR then CR LF", "a\r\r\nb", "a\r\n\r\nb\r\n"},
        {"empty lines", "\r\n\r\n", "\r\n\r\n"},
        {"LF CR", "a\n\rb", "a\n\r\nb\r\n"},
        {"blanks kept", "  x  \r\n", "  x  \r\n"},
        {"bytes unchanged", std::string("\0\xFF\x1A", 3), std::string("\0\xFF\x1A\r\n", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteWholeFile(dir_.File("f.txt"), c.bytes);
        EXPECT_EQ(ReadTextFile(dir_.File("f.txt")), c.text);
    }
}

TEST_F(PageFilesTest, ReadTextFileGivesNothingForFilesThatCannotBeRead) {
    // A directory, a path ending in a slash and an empty path all give nullopt, just as a missing
    // file does.
    std::filesystem::create_directory(dir_.File("sub"));
    EXPECT_EQ(ReadTextFile(dir_.File("missing.txt")), std::nullopt);
    EXPECT_EQ(ReadTextFile(dir_.File("sub")), std::nullopt);
    EXPECT_EQ(ReadTextFile(dir_.path() + "/"), std::nullopt);
    EXPECT_EQ(ReadTextFile(""), std::nullopt);
}

TEST_F(PageFilesTest, WritePageFileLeavesExactlyTheTextAndALineEnd) {
    const std::string path = dir_.File("page.html");
    // A longer text, then a shorter one, then an empty one, so each write must replace the whole
    // file.
    for (const std::string& text :
         {std::string("first, a longer text"), std::string("short"), std::string()}) {
        WritePageFile(path, text);
        EXPECT_EQ(ReadWholeFile(path), text + "\r\n");
    }
    // A missing directory throws SystemError.
    EXPECT_THROW(WritePageFile(dir_.File("missing/page.html"), "x"), SystemError);
}

TEST(PageAbsoluteSpanTest, PlacesContentInPixels) {
    // The arguments are top, left, width and content. Numbers are written as given, including a
    // negative left and a fractional width, and the content goes in unchanged before
    // "</SPAN>\r\n".
    EXPECT_EQ(
        AbsoluteSpan(0, 0, 1000, "Welcome\r\n"),
        "<SPAN STYLE='position:absolute;top:0px;left:0px;width:1000px'>Welcome\r\n</SPAN>\r\n");
    EXPECT_EQ(AbsoluteSpan(800, -3, 12.5, ""),
              "<SPAN STYLE='position:absolute;top:800px;left:-3px;width:12.5px'></SPAN>\r\n");
}

}  // namespace
}  // namespace formlet
