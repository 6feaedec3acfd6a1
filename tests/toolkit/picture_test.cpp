/*
 * These tests cover Picture: building it from RGB pixel buffers, encoding it as an uncompressed
 * 24-bit bitmap, saving it and loading it back. Most tests make a picture with FromPixels from a
 * generated pattern. They then compare BitmapBytes with the file SaveAsBitmap writes and with what
 * Load reads back, and check the headers field by field. Saving over an existing file is tested
 * both ways: unchanged content keeps its modification time, and changed or foreign content is
 * rewritten. Load gets PNG and JPEG data encoded in memory by stb_image_write, and also unusable
 * files whose errors must name the path.
 */
#include "formlet/picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/os/files.h"
#include "formlet/error.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace formlet {
namespace {

// Every pixel of a different colour, so swapped rows, columns or channels show.
std::vector<std::uint8_t> PatternPixels(int width, int height) {
    // Pixels are pushed row by row, three bytes each. For example, x=2, y=1 gives 81, 52 and
    // 2*7+1*13+3=30.
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            rgb.push_back(static_cast<std::uint8_t>(x * 40 + 1));
            rgb.push_back(static_cast<std::uint8_t>(y * 50 + 2));
            rgb.push_back(static_cast<std::uint8_t>(x * 7 + y * 13 + 3));
        }
    }
    return rgb;
}

// This has the write-callback signature of stb_image_write. The context is the std::string that
// collects the encoded bytes.
void AppendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

class PictureTest : public ::testing::Test {
  protected:
    TemporaryDirectory dir_;
};

TEST_F(PictureTest, SavedBitmapLoadsBackToTheSamePixels) {
    // The widths 3, 4, 1 and 5 make rows of 9, 12, 3 and 15 bytes, so the padding varies from none
    // to three bytes.
    const std::pair<int, int> sizes[] = {{3, 2}, {4, 1}, {1, 3}, {5, 5}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const Picture picture = Picture::FromPixels(width, height, PatternPixels(width, height));
        const std::string& bytes = picture.BitmapBytes();
        // Each row is padded to a multiple of four bytes. For example, width 3 gives 9 bytes, and
        // (9+3)/4*4 = 12.
        const std::size_t rowSize = (std::size_t(width) * 3 + 3) / 4 * 4;
        // The 54 bytes are the 14-byte file header plus the 40-byte info header, which the next
        // test checks field by field.
        ASSERT_EQ(bytes.size(), 54 + rowSize * std::size_t(height));
        EXPECT_EQ(bytes.substr(0, 2), "BM");

        const std::string file = dir_.File("p.bmp");
        picture.SaveAsBitmap(file);
        // The file must hold exactly the encoded bytes, with nothing added or reordered.
        EXPECT_EQ(ReadWholeFile(file), bytes);
        const Picture loaded = Picture::Load(file);
        EXPECT_EQ(loaded.width(), width);
        EXPECT_EQ(loaded.height(), height);
        // Comparing the pixels catches any swap of rows or channels between encoding and decoding.
        EXPECT_EQ(loaded.pixels(), picture.pixels());
    }
}

// Other programs read the saved file: every field of its two headers is the standard one for
// an uncompressed 24-bit bitmap of that size.
TEST_F(PictureTest, TheBitmapHeadersHoldTheStandardFields) {
    const std::string bytes = Picture::FromPixels(3, 2, PatternPixels(3, 2)).BitmapBytes();
    ASSERT_GE(bytes.size(), 54u);
    // This reads a little-endian unsigned field of size bytes starting at offset.
    const auto field = [&](std::size_t offset, std::size_t size) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            value |= std::uint32_t(static_cast<std::uint8_t>(bytes[offset + i])) << (8 * i);
        }
        return value;
    };
    struct Field {
        const char* name;
        std::size_t offset;
        std::size_t size;
        std::uint32_t value;
    };
    // For 3x2, each 9-byte row pads to 12, so the image is 24 bytes and the file is 54+24 = 78.
    const Field fields[] = {
        {"file size", 2, 4, 54 + 2 * 12},
        {"reserved", 6, 4, 0},
        {"pixels offset", 10, 4, 54},
        {"info header size", 14, 4, 40},
        {"width", 18, 4, 3},
        {"height (bottom-up)", 22, 4, 2},
        {"planes", 26, 2, 1},
        {"bits per pixel", 28, 2, 24},
        {"compression", 30, 4, 0},
        {"image size", 34, 4, 2 * 12},
        {"horizontal dots per metre", 38, 4, 2835},
        {"vertical dots per metre", 42, 4, 2835},
        {"colours used", 46, 4, 0},
        {"important colours", 50, 4, 0},
    };
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    for (const Field& expected : fields) {
        EXPECT_EQ(field(expected.offset, expected.size), expected.value) << expected.name;
    }
}

// A default Picture has no pixels. Saving it still writes a valid file, which loads back as one
// white pixel.
TEST_F(PictureTest, EmptyPictureSavesOneWhitePixel) {
    const Picture empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.width(), 0);
    EXPECT_EQ(empty.height(), 0);
    EXPECT_TRUE(empty.pixels().empty());
    // No pixels on either side is an empty picture, not an error.
    EXPECT_TRUE(Picture::FromPixels(0, 7, {}).empty());
    EXPECT_TRUE(Picture::FromPixels(7, 0, {}).empty());
    EXPECT_TRUE(Picture::FromPixels(0, 0, {}).empty());
    empty.SaveAsBitmap(dir_.File("e.bmp"));
    const Picture loaded = Picture::Load(dir_.File("e.bmp"));
    EXPECT_EQ(loaded.width(), 1);
    EXPECT_EQ(loaded.height(), 1);
    EXPECT_EQ(loaded.pixels(), std::vector<std::uint8_t>(3, 255));
}

TEST_F(PictureTest, CopiesShareTheEncodedBitmap) {
    const Picture original = Picture::FromPixels(2, 2, PatternPixels(2, 2));
    const Picture copy = original;
    // Equal addresses show that the copy refers to the same encoded bytes and pixel storage rather
    // than duplicating them.
    EXPECT_EQ(&copy.BitmapBytes(), &original.BitmapBytes());
    EXPECT_EQ(&copy.pixels(), &original.pixels());
}

TEST_F(PictureTest, SavingUnchangedContentLeavesTheFileAlone) {
    const std::string file = dir_.File("p.bmp");
    const Picture picture = Picture::FromPixels(3, 2, PatternPixels(3, 2));
    picture.SaveAsBitmap(file);
    // The backdated time is a marker: it survives only if the next save does not write the file.
    const DateTime old = MakeDateTime(2001, 2, 3, 4, 5, 6);
    SetModificationTime(file, old);

    picture.SaveAsBitmap(file);
    EXPECT_EQ(ModificationTime(file), old);

    // Same size, other content: rewritten.
    std::vector<std::uint8_t> changed = PatternPixels(3, 2);
    // Index 4 is the green byte of the second pixel, so the size stays the same and only the
    // content differs.
    changed[4] ^= 0xFF;
    const Picture other = Picture::FromPixels(3, 2, changed);
    other.SaveAsBitmap(file);
    EXPECT_NE(ModificationTime(file), old);
    EXPECT_EQ(ReadWholeFile(file), other.BitmapBytes());

    // A longer file holding other bytes is replaced by exactly the bitmap.
    WriteWholeFile(file, std::string(5000, 'z'));
    picture.SaveAsBitmap(file);
    EXPECT_EQ(ReadWholeFile(file), picture.BitmapBytes());
}

TEST_F(PictureTest, AFileChangedSinceTheLastSaveIsRestoredEvenAtTheSameSize) {
    const std::string file = dir_.File("p.bmp");
    const Picture picture = Picture::FromPixels(3, 2, PatternPixels(3, 2));
    for (int round = 0; round < 3; ++round) {
        picture.SaveAsBitmap(file);
        ASSERT_EQ(ReadWholeFile(file), picture.BitmapBytes());
        // Same-size overwrites in place mean a size check cannot reveal the change. The next save
        // must still restore the bitmap, round after round.
        OverwriteFileInPlace(file, std::string(picture.BitmapBytes().size(), 'x'));
    }
    picture.SaveAsBitmap(file);
    EXPECT_EQ(ReadWholeFile(file), picture.BitmapBytes());

    // Replaced by another file of the same size.
    ASSERT_TRUE(DeleteFile(file));
    WriteWholeFile(file, std::string(picture.BitmapBytes().size(), 'y'));
    picture.SaveAsBitmap(file);
    EXPECT_EQ(ReadWholeFile(file), picture.BitmapBytes());
}

TEST_F(PictureTest, SavingWhereNoFileCanBeWrittenThrows) {
    const Picture picture = Picture::FromPixels(1, 1, {1, 2, 3});
    // The parent directory does not exist, so the write fails with a SystemError.
    EXPECT_THROW(picture.SaveAsBitmap(dir_.File("no-dir/p.bmp")), SystemError);
}

TEST_F(PictureTest, LoadDecodesPngAndJpegAndBlendsTransparencyOntoWhite) {
    // Opaque red, fully transparent black, half-transparent blue, and a grey all but
    // transparent whose blend (254.502) rounds to the nearest value, up.
    const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 128, 128, 128, 128, 1};
    std::string png;
    // This encodes 4 pixels by 1 row, 4 channels each, 16 bytes per row. The half-transparent
    // blue, with alpha 128, blends to 255*127/255 = 127 for red and green, and 255 for blue.
    ASSERT_NE(stbi_write_png_to_func(AppendBytes, &png, 4, 1, 4, rgba, 16), 0);
    WriteWholeFile(dir_.File("p.png"), png);
    const Picture fromPng = Picture::Load(dir_.File("p.png"));
    EXPECT_EQ(fromPng.pixels(),
              (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 255, 127, 127, 255, 255, 255, 255}));

    const std::vector<std::uint8_t> grey(8 * 8 * 3, 128);
    std::string jpeg;
    // Quality 100 still loses a little in JPEG, hence the tolerance of 2 below.
    ASSERT_NE(stbi_write_jpg_to_func(AppendBytes, &jpeg, 8, 8, 3, grey.data(), 100), 0);
    WriteWholeFile(dir_.File("p.jpg"), jpeg);
    const Picture fromJpeg = Picture::Load(dir_.File("p.jpg"));
    ASSERT_EQ(fromJpeg.width(), 8);
    ASSERT_EQ(fromJpeg.height(), 8);
    for (const std::uint8_t value : fromJpeg.pixels()) EXPECT_NEAR(value, 128, 2);
}

TEST_F(PictureTest, LoadOfUnusableFilesThrowsNamingTheFile) {
    WriteWholeFile(dir_.File("garbage.png"), "this is not a picture at all");
    WriteWholeFile(dir_.File("empty.bmp"), "");
    // The three cases are content that is not a picture, a zero-byte file and a path that does not
    // exist.
    for (const std::string name : {"garbage.png", "empty.bmp", "missing.jpg"}) {
        const std::string file = dir_.File(name);
        try {
            Picture::Load(file);
            ADD_FAILURE() << "no error for " << name;
        } catch (const Error& error) {
            // The message must contain the full path, not just the file name.
            EXPECT_NE(std::string(error.what()).find(file), std::string::npos) << error.what();
        }
    }
}

TEST(PictureFromPixelsTest, RejectsPixelCountsThatDoNotMatchTheSize) {
    // A 2x2 picture needs 12 bytes, so 11 bytes is rejected, as are a negative width and data
    // given for a 0x0 size.
    EXPECT_THROW(Picture::FromPixels(2, 2, std::vector<std::uint8_t>(11)), Error);
    EXPECT_THROW(Picture::FromPixels(-1, 2, {}), Error);
    EXPECT_THROW(Picture::FromPixels(0, 0, {1, 2, 3}), Error);
}

}  // namespace
}  // namespace formlet
