#include "engine/base/page_geometry.h"

#include <gtest/gtest.h>

namespace formlet {
namespace {

struct GeometryCase {
    double left, top, width, height;
    PagePixels expected;
};

TEST(PageGeometry, EachMeasureHasItsFactorRoundedDown) {
    const GeometryCase cases[] = {
        {1250, 480, 1215, 255, {89, 30, 110, 15}},
        {0, 0, 0, 0, {0, 0, 0, 0}},
        {13, 15, 10, 15, {0, 0, 0, 0}},
        {14, 16, 11, 16, {1, 1, 1, 1}},
        {2895, 6360, 2895, 285, {206, 397, 263, 17}},
        {-7, -8, 0, 0, {-1, -1, 0, 0}},  // left of and above the form: rounded down, not to 0
    };
    for (const GeometryCase& c : cases) {
        const PagePixels got = PagePixelsOf(c.left, c.top, c.width, c.height);
        EXPECT_EQ(got.left, c.expected.left) << c.left;
        EXPECT_EQ(got.top, c.expected.top) << c.top;
        EXPECT_EQ(got.width, c.expected.width) << c.width;
        EXPECT_EQ(got.height, c.expected.height) << c.height;
    }
}

TEST(PageGeometry, PicturesAndFrames) {
    EXPECT_EQ(PicturePixels(1215), 81);
    EXPECT_EQ(PicturePixels(899), 59);
    // A frame 7282 x 3520 twips at 280, 320: its box of 662 x 220 pixels, the caption band above
    // it and a border of one pixel around each box.
    const PagePixels frame = FramePixelsOf(280, 320, 7282, 3520);
    EXPECT_EQ(frame.left, 20);
    EXPECT_EQ(frame.top, 20);
    EXPECT_EQ(frame.width, 664);
    EXPECT_EQ(frame.height, 242);
}

}  // namespace
}  // namespace formlet
