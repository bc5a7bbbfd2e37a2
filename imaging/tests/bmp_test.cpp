/*
 * Tests of loading BMP files into TBitmap: fixture files compared pixel by pixel with
 * ImageMagick's PPM output, a hand-built RLE4 file, a truncated file, an empty file and a set of
 * malformed headers. The malformed cases start from Tiny24, a valid 2 x 2 file, and spoil one
 * field each. Each case checks both the exception text and that the bitmap stays 0 wide. The
 * unspoilt file is loaded last to show that each spoiled field alone causes its failure.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.h"
#include "zelvora/bytes.h"
#include "zelvora/imaging/picture.h"

using namespace zelvora;
using namespace zelvora::test;

namespace {

TBitmap LoadBitmap(const std::string& path) {
    TBitmap b;
    b.LoadFromFile(path);
    return b;
}

}  // namespace

TEST(BitmapFile, PixelsEqualImageMagicksDecode) {
    struct Case {
        const char* file;
        TPixelFormat format;  // the file's own format is kept, RLE becomes display depth
    } cases[] = {
        {"rgb24", pf24bit},         {"v5-rgb24", pf24bit},      {"rgb32", pf32bit},
        {"topdown24", pf24bit},     {"pal8", pf8bit},           {"core-pal8", pf8bit},
        {"gap8", pf8bit},           {"pal4", pf4bit},           {"mono1", pf1bit},
        {"rle8", pf32bit},          {"v5-rgb565", pf16bit},     {"bitfields565", pf16bit},
        {"v5-rgb555", pf15bit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case pairs bmp/<name>.bmp with a bmp/<name>.ppm reference that must have the same
        // size.
        TBitmap b = LoadBitmap(Fixture(std::string("bmp/") + c.file + ".bmp"));
        Ppm want = ReadPpm(Fixture(std::string("bmp/") + c.file + ".ppm"));
        ASSERT_EQ(b.Width(), want.width);
        ASSERT_EQ(b.Height(), want.height);
        EXPECT_EQ(b.PixelFormat(), c.format);
        int wrong = 0;
        for (int y = 0; y < want.height; ++y)
            for (int x = 0; x < want.width; ++x)
                if (b.Pixel(x, y) != want.At(x, y) && ++wrong < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " " << std::hex << b.Pixel(x, y) << " want "
                                  << want.At(x, y);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(BitmapFile, PaletteBitmapKeepsItsPalette) {
    TBitmap b = LoadBitmap(Fixture("bmp/pal8.bmp"));
    ASSERT_NE(b.Palette(), nullptr);
    EXPECT_EQ(b.Palette()->size(), 256u);
    // An 8-bit bitmap holds one palette index per byte, so ScanLine(4)[3] is the index of pixel
    // (3, 4).
    EXPECT_EQ(b.Pixel(3, 4), (*b.Palette())[b.ScanLine(4)[3]].Color());
}

TEST(BitmapFile, Rle4RunsAbsoluteRunsAndDeltas) {
    // See make_fixtures.py: an 8 x 4 picture, colour i = (16i, 255-16i, 40i).
    TBitmap b = LoadBitmap(Fixture("bmp/rle4.bmp"));
    ASSERT_EQ(b.Width(), 8);
    ASSERT_EQ(b.Height(), 4);
    // The & 0xFF keeps the first channel within a byte: for i = 15 it gives 600 & 0xFF = 88.
    auto color = [](int i) { return RGB(uint8_t((i * 40) & 0xFF), uint8_t(255 - i * 16), uint8_t(i * 16)); };
    for (int x = 0; x < 8; ++x) EXPECT_EQ(b.Pixel(x, 3), color(x % 2 ? 2 : 1)) << x;  // bottom row
    for (int x = 0; x < 5; ++x) EXPECT_EQ(b.Pixel(x, 2), color(3 + x)) << x;
    EXPECT_EQ(b.Pixel(5, 2), clBlack);  // never painted
    EXPECT_EQ(b.Pixel(0, 1), clBlack);  // skipped by the delta
    EXPECT_EQ(b.Pixel(1, 0), clBlack);
    for (int x = 2; x < 5; ++x) EXPECT_EQ(b.Pixel(x, 0), color(15)) << x;
    EXPECT_EQ(b.Pixel(5, 0), clBlack);
}

TEST(BitmapFile, TruncatedPixelsLeaveTheRestBlack) {
    TBitmap b = LoadBitmap(Fixture("bmp/truncated24.bmp"));
    Ppm want = ReadPpm(Fixture("bmp/rgb24.ppm"));
    ASSERT_EQ(b.Height(), want.height);
    const int h = want.height;
    for (int x = 0; x < want.width; ++x) {
        EXPECT_EQ(b.Pixel(x, h - 1), want.At(x, h - 1));  // the bottom rows come first in the file
        EXPECT_EQ(b.Pixel(x, h - 10), want.At(x, h - 10));
        EXPECT_EQ(b.Pixel(x, 0), clBlack);
    }
    // At 3 bytes a pixel, 7 bytes give pixels 0 and 1 in full and one byte of pixel 2, which is
    // not checked; pixel 3 has no data and stays black.
    EXPECT_EQ(b.Pixel(0, h - 11), want.At(0, h - 11));  // 7 bytes of the 11th row: two pixels
    EXPECT_EQ(b.Pixel(1, h - 11), want.At(1, h - 11));
    EXPECT_EQ(b.Pixel(3, h - 11), clBlack);
}

TEST(BitmapFile, EmptyFileIsAnEmptyBitmap) {
    TempDir dir;
    WriteFile(dir / "empty.bmp", {});
    TPicture picture;
    picture.LoadFromFile(dir / "empty.bmp");
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Height(), 0);

    // Sized later, it is an ordinary 32-bit bitmap: painted white, and keeps what is drawn.
    TBitmap b;
    b.Assign(*picture.Graphic());
    // The empty bitmap already carries the 8-8-8 masks and keeps them when it is sized below.
    EXPECT_EQ(b.Masks(), kMasks888);
    b.SetSize(3, 2);
    EXPECT_EQ(b.Pixel(2, 1), clWhite);
    b.SetPixel(1, 0, RGB(200, 100, 50));
    EXPECT_EQ(b.Pixel(1, 0), RGB(200, 100, 50));
}

namespace {

// A 2 x 2 24-bit file, field by field, that the cases below spoil one field at a time.
std::vector<uint8_t> Tiny24() {
    // The 54 header bytes are the 14 of the file header and the 40 of the info header. The 16
    // pixel bytes are 2 rows of 2 pixels, each row 6 bytes padded to 8. Compression (offset 30)
    // and colour count (offset 46) stay zero.
    std::vector<uint8_t> d(54 + 16);
    d[0] = 'B'; d[1] = 'M';
    PutLE32(&d[2], uint32_t(d.size()));  // file size
    PutLE32(&d[10], 54);                 // pixel-data offset
    PutLE32(&d[14], 40);                 // header size
    PutLE32(&d[18], 2);                  // width
    PutLE32(&d[22], 2);                  // height (bottom-up)
    PutLE16(&d[26], 1);                  // planes
    PutLE16(&d[28], 24);                 // bits per pixel
    return d;
}

}  // namespace

TEST(BitmapFile, MalformedFiles) {
    const std::string invalid = "Bitmap image is not valid";
    const std::string readError = "Stream read error";
    // story names the case in failure messages; spoil edits the bytes in place.
    struct Case {
        const char* story;
        void (*spoil)(std::vector<uint8_t>&);
        std::string message;
    } cases[] = {
        {"signature is not BM", [](auto& d) { d[1] = 'A'; }, invalid},
        {"two planes", [](auto& d) { PutLE16(&d[26], 2); }, invalid},
        {"7 bits per pixel", [](auto& d) { PutLE16(&d[28], 7); }, invalid},
        {"JPEG compression", [](auto& d) { PutLE32(&d[30], 4); }, invalid},
        {"RLE8 on a 24-bit bitmap", [](auto& d) { PutLE32(&d[30], 1); }, invalid},
        {"zero width", [](auto& d) { PutLE32(&d[18], 0); }, invalid},
        {"negative width", [](auto& d) { PutLE32(&d[18], uint32_t(-5)); }, invalid},
        {"lowest height", [](auto& d) { PutLE32(&d[22], 0x80000000u); }, invalid},
        {"file header cut", [](auto& d) { d.resize(10); }, readError},
        {"info header cut", [](auto& d) { d.resize(40); }, readError},
        {"header size beyond the file", [](auto& d) { PutLE32(&d[14], 0xFFFFFFF0u); }, readError},
        {"colour count beyond the file", [](auto& d) { PutLE32(&d[46], 0x40000000u); }, readError},
        {"pixels would need 4 GiB", [](auto& d) { PutLE32(&d[18], 65535); PutLE32(&d[22], 65535); }, "Out of system resources"},
        {"bit-field masks that overlap",
         [](auto& d) {
             // 16 bits per pixel with compression 3 reads three masks after the 40-byte header;
             // 0xF800 and 0x0FE0 share bit 0x0800.
             PutLE16(&d[28], 16); PutLE32(&d[30], 3);
             PutLE32(&d[54], 0xF800); PutLE32(&d[58], 0x0FE0); PutLE32(&d[62], 0x001F);
         },
         invalid},
        {"run-length rows that claim to be top-down",
         [](auto& d) { PutLE16(&d[28], 8); PutLE32(&d[30], 1); PutLE32(&d[46], 1); PutLE32(&d[22], uint32_t(-2)); }, invalid},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> d = Tiny24();
        c.spoil(d);
        TBytesStream stream(d.data(), int64_t(d.size()));
        TBitmap b;
        // The case passes only with an exception of type Exception whose text is c.message;
        // another std::exception, or none at all, fails it.
        ExpectError<Exception>([&] { b.LoadFromStream(stream); }, c.message, c.story);
        EXPECT_EQ(b.Width(), 0) << c.story;
    }
    // The untouched file loads.
    std::vector<uint8_t> d = Tiny24();
    TBytesStream stream(d.data(), int64_t(d.size()));
    TBitmap b;
    b.LoadFromStream(stream);
    EXPECT_EQ(b.Width(), 2);
}
