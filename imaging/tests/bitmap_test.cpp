/*
 * Unit tests of TBitmap and its canvas: sizing, shared images that split on write, reading pixels
 * of 16-bit and palette formats, the size limit, masked copies and the clipboard exchange. Each
 * test builds its bitmaps in memory and reads them back through Pixel, so every expectation is a
 * colour as Pixel reports it.
 */
#include <gtest/gtest.h>

#include "zelvora/imaging/bitmap.h"

using namespace zelvora;

TEST(Bitmap, SizingPaintsWhiteAndKeepsFormat) {
    for (TPixelFormat format : {pfDevice, pf24bit, pf16bit, pf15bit}) {
        TBitmap b;
        b.SetPixelFormat(format);
        b.SetSize(5, 3);
        EXPECT_EQ(b.Width(), 5);
        EXPECT_EQ(b.Height(), 3);
        // Each format must come back white at the far corner (4, 2); streaming the format into the
        // failure message tells which one failed.
        EXPECT_EQ(b.Pixel(4, 2), clWhite) << format;
        EXPECT_EQ(b.Stride() % 4, 0);
    }
}

TEST(Bitmap, AssignSharesUntilOneSideChanges) {
    TBitmap a;
    a.SetSize(4, 4);
    a.SetPixel(1, 1, RGB(10, 20, 30));
    TBitmap b;
    b.Assign(a);
    EXPECT_TRUE(b.SharesImageWith(a));
    // Writing one pixel through b must give b its own image, so a still holds its old value at (1,
    // 1).
    b.SetPixel(1, 1, RGB(1, 2, 3));
    EXPECT_FALSE(b.SharesImageWith(a));
    EXPECT_EQ(a.Pixel(1, 1), RGB(10, 20, 30));
    EXPECT_EQ(b.Pixel(1, 1), RGB(1, 2, 3));
}

TEST(Bitmap, SixteenBitChannelsWidenByBitReplication) {
    TBitmap b;
    b.SetPixelFormat(pf16bit);  // 5-6-5
    b.SetSize(2, 1);
    uint8_t* row = b.ScanLine(0);
    row[0] = 0xFF; row[1] = 0xFF;  // all ones: white
    // The bytes are little-endian, so the pixel is 0x8410. Replicating the top bits, red 10000b
    // widens to 10000100b = 0x84 and green 100000b widens to 10000010b = 0x82.
    row[2] = 0x10; row[3] = 0x84;  // r=10000b g=100000b b=10000b
    EXPECT_EQ(b.Pixel(0, 0), clWhite);
    EXPECT_EQ(b.Pixel(1, 0), RGB(0x84, 0x82, 0x84));
}

TEST(Bitmap, PaletteFormatsReadThePaletteColour) {
    TBitmap b;
    b.SetPixelFormat(pf8bit);
    b.SetPalette(TPalette{{1, 2, 3, 0}, {200, 100, 50, 0}});
    b.SetSize(3, 1);
    b.ScanLine(0)[0] = 1;
    b.ScanLine(0)[1] = 0;
    b.ScanLine(0)[2] = 7;  // beyond the palette: black
    EXPECT_EQ(b.Pixel(0, 0), RGB(200, 100, 50));
    EXPECT_EQ(b.Pixel(1, 0), RGB(1, 2, 3));
    EXPECT_EQ(b.Pixel(2, 0), clBlack);
}

TEST(Bitmap, HugeSizesAreRefusedBeforeAllocating) {
    TBitmap b;
    EXPECT_THROW(b.SetSize(65535, 65535), EOutOfResources);
    // The refusal leaves the bitmap as it was, still 0 wide.
    EXPECT_EQ(b.Width(), 0);
}

TEST(Canvas, CopyWithMaskLeavesMaskedPixels) {
    TBitmap target;
    target.SetSize(4, 2);
    TBitmap source;
    source.SetPixelFormat(pf24bit);
    source.SetSize(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) source.SetPixel(x, y, RGB(9, 9, 9));
    TBitmap mask;
    mask.SetPixelFormat(pf1bit);
    mask.SetSize(2, 2);
    mask.ScanLine(0)[0] = 0x80;  // (0,0) masked
    mask.ScanLine(1)[0] = 0x00;
    // Only source column 0 lands inside the 4-pixel-wide target, at x 3. (3, 0) is masked and
    // stays white, and x 2 is never covered.
    target.Canvas().CopyBitmap(3, 0, source, &mask);  // clipped at the right edge
    EXPECT_EQ(target.Pixel(3, 0), clWhite);
    EXPECT_EQ(target.Pixel(3, 1), RGB(9, 9, 9));
    EXPECT_EQ(target.Pixel(2, 1), clWhite);
}

TEST(Bitmap, ClipboardExchangeTakesOnlyTheBitmapFormat) {
    TBitmap source;
    source.SetPixelFormat(pf8bit);
    source.SetPalette(TPalette{{10, 20, 30, 0}, {40, 50, 60, 0}});
    source.SetSize(2, 1);
    source.ScanLine(0)[1] = 1;
    unsigned format = 0;
    TBitmap data;
    TPalette palette;
    bool hasPalette = false;
    source.SaveToClipboardFormat(format, data, palette, hasPalette);
    EXPECT_EQ(format, 2u);
    EXPECT_TRUE(hasPalette);
    EXPECT_EQ(data.PixelFormat(), pf32bit);
    EXPECT_EQ(data.Pixel(1, 0), RGB(40, 50, 60));

    TBitmap pasted;
    pasted.LoadFromClipboardFormat(2, &data, &palette);
    EXPECT_EQ(pasted.Pixel(1, 0), RGB(40, 50, 60));
    // Format 14 with data and format 2 with no data must both be refused with the same message.
    for (auto [f, d] : {std::pair<unsigned, const TBitmap*>{14, &data}, {2, nullptr}}) {
        try {
            pasted.LoadFromClipboardFormat(f, d, nullptr);
            ADD_FAILURE() << f;
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), "Unsupported clipboard format");
        }
    }
}
