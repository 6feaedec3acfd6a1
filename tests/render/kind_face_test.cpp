// The table of the kinds' web faces, indexed by the kind tag.

#include "engine/render/kinds/kind_face.h"

#include <gtest/gtest.h>

#include <string>

namespace formlet {
namespace {

// What each tag's face must be: its type name, and the renderer's three choices that depend
// on the kind.
struct ExpectedFace {
    KindTag tag;
    const char* type;  // nullptr: pages do not show the kind
    bool widensCell;
    bool dropsFooter;
    bool opensWithLineSpan;
};

constexpr ExpectedFace kExpected[] = {
    {KindTag::kNone, nullptr, false, false, false},
    {KindTag::kFrame, "FRAME", false, false, false},
    {KindTag::kGrid, "MSHFLEXGRID", false, true, false},
    {KindTag::kProgressBar, "PROGRESSBAR", false, false, false},
    {KindTag::kWebBrowser, "WEBBROWSER", false, false, false},
    {KindTag::kTextBox, "TEXTBOX", true, false, false},
    {KindTag::kLabel, "LABEL", true, false, false},
    {KindTag::kCommandButton, "COMMANDBUTTON", false, false, false},
    {KindTag::kMenu, "MENU", false, false, false},
    {KindTag::kOptionButton, "OPTIONBUTTON", false, false, false},
    {KindTag::kImage, "IMAGE", false, false, false},
    {KindTag::kComboBox, "COMBOBOX", false, false, true},
    {KindTag::kCheckBox, nullptr, false, false, false},
    {KindTag::kListBox, nullptr, false, false, false},
    {KindTag::kTimer, nullptr, false, false, false},
};
static_assert(std::size(kExpected) == kKindTagCount, "one row per tag");

TEST(RenderKindFaceTest, EachTagFindsItsOwnFaceOrNone) {
    for (const ExpectedFace& expected : kExpected) {
        SCOPED_TRACE(expected.type ? expected.type : "(no face)");
        const KindFace* face = FaceOf(expected.tag);
        if (expected.type == nullptr) {
            EXPECT_EQ(face, nullptr);
            continue;
        }
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->tag, expected.tag);
        EXPECT_EQ(face->type, expected.type);
        EXPECT_EQ(face->widensCell, expected.widensCell);
        EXPECT_EQ(face->dropsFooter, expected.dropsFooter);
        EXPECT_EQ(face->opensWithLineSpan, expected.opensWithLineSpan);
        // Every face reads, appends and renders.
        EXPECT_NE(face->readFields, nullptr);
        EXPECT_NE(face->appendRow, nullptr);
        EXPECT_NE(face->render, nullptr);
        EXPECT_NE(face->recorded, 0u);
    }
}

// A control read by name finds its face by type name: every face by its own type, in any case,
// the same face its tag finds.
TEST(RenderKindFaceTest, EveryFaceIsFoundByItsTypeNameInAnyCase) {
    for (const ExpectedFace& expected : kExpected) {
        if (expected.type == nullptr) continue;
        SCOPED_TRACE(expected.type);
        const std::string upper = expected.type;
        std::string lower = upper;
        for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
        EXPECT_EQ(FaceOfTypeName(upper), FaceOf(expected.tag));
        EXPECT_EQ(FaceOfTypeName(lower), FaceOf(expected.tag));
        EXPECT_EQ(RecordedProperties(upper), FaceOf(expected.tag)->recorded);
        EXPECT_EQ(RecordedProperties(lower), 0u);  // exact upper case only
    }
    for (const char* other : {"CheckBox", "ListBox", "Timer", "Formlet", ""}) {
        EXPECT_EQ(FaceOfTypeName(other), nullptr) << other;
    }
}

}  // namespace
}  // namespace formlet
