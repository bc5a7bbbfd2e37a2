// From a read GIF to bitmaps: the converted picture, frame bitmaps and masks, dithering, the
// palette rules, drawing, and the registration with the picture layer.
#include <gtest/gtest.h>

#include "gif_test_util.h"
#include "zelvora/imaging/picture.h"

using namespace zelvora;
using namespace zelvora::giftest;

namespace {

// Global map of four colours used by the hand-made files below.
Bytes FourColours() {
    return {128, 128, 128,  // 0 grey
            10, 200, 250,   // 1
            0, 0, 0,        // 2 black
            255, 0, 0};     // 3 red
}

Bytes ScreenWithMap(uint16_t width, uint16_t height, const Bytes& map, uint8_t exponent) {
    Bytes b = Screen(width, height);
    b[10] = uint8_t(0x80 | exponent);
    return Cat({b, map});
}

}  // namespace

TEST(GIFConversion, FullScreenTransparentFrameBecomesItsOwn8BitBitmap) {
    // 3 x 2 frame at offset (7, 9) on a 3 x 2 screen; index 2 is transparent.
    Loaded loaded;
    Load(loaded, Cat({ScreenWithMap(3, 2, FourColours(), 1), GraphicControl(0x01, 0, 2), Descriptor(7, 9, 3, 2),
                      ImageData(2, Uncompressed(2, {0, 1, 2, 3, 2, 0})), kTrailer}));
    TBitmap bitmap;
    bitmap.Assign(*loaded.image);
    EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
    EXPECT_TRUE(bitmap.SharesImageWith(loaded.image->Images()[0]->Bitmap()));
    // The offsets are ignored; transparent pixels keep the colour-map colour.
    EXPECT_EQ(bitmap.Pixel(0, 0), RGB(128, 128, 128));
    EXPECT_EQ(bitmap.Pixel(2, 0), RGB(0, 0, 0));
    EXPECT_EQ(bitmap.Pixel(0, 1), RGB(255, 0, 0));
    ASSERT_EQ(bitmap.Palette()->size(), 4u);
    EXPECT_EQ((*bitmap.Palette())[1], (TPaletteEntry{10, 200, 250, 0x04}));
    // The mask marks exactly the transparent pixels.
    const TBitmap* mask = loaded.image->Images()[0]->Mask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->PixelFormat(), pf1bit);
    EXPECT_EQ(mask->ScanLine(0)[0] & 0xE0, 0x20);  // row 0: 0 0 1
    EXPECT_EQ(mask->ScanLine(1)[0] & 0xE0, 0x40);  // row 1: 0 1 0
}

TEST(GIFConversion, SmallerFirstFrameIsDrawnOntoAWhiteScreen) {
    // 10 x 10 frame of index 3 at (5, 5) on a 40 x 30 screen; a second frame is ignored.
    Loaded loaded;
    Load(loaded, Cat({ScreenWithMap(40, 30, FourColours(), 1), Descriptor(5, 5, 10, 10),
                      ImageData(2, Uncompressed(2, std::vector<int>(100, 3))), Descriptor(0, 0, 40, 30),
                      ImageData(2, Uncompressed(2, std::vector<int>(1200, 1))), kTrailer}));
    TBitmap bitmap;
    bitmap.Assign(*loaded.image);
    ASSERT_EQ(bitmap.Width(), 40);
    ASSERT_EQ(bitmap.Height(), 30);
    EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
            ASSERT_EQ(bitmap.Pixel(x, y), inside ? RGB(255, 0, 0) : clWhite) << x << "," << y;
        }
    ASSERT_NE(bitmap.Palette(), nullptr);  // the image's palette goes with it
    EXPECT_EQ(bitmap.Palette()->size(), 4u);
}

TEST(GIFConversion, EmptyAndExtensionOnlyImages) {
    // Extensions but no image descriptor: one empty frame, a white screen-sized bitmap.
    Loaded loaded;
    Load(loaded, Cat({ScreenWithMap(6, 4, FourColours(), 1), GraphicControl(0, 5, 0), kTrailer}));
    TBitmap bitmap;
    bitmap.Assign(*loaded.image);
    ASSERT_EQ(bitmap.Width(), 6);
    ASSERT_EQ(bitmap.Height(), 4);
    EXPECT_EQ(bitmap.Pixel(5, 3), clWhite);

    // No frames at all: no bitmap; the target becomes empty.
    Loaded none;
    Load(none, Cat({ScreenWithMap(6, 4, FourColours(), 1), kTrailer}));
    EXPECT_TRUE(none.image->Empty());
    EXPECT_EQ(none.image->Bitmap(), nullptr);
    ASSERT_NE(none.image->Palette(), nullptr);  // the global map still makes a palette
    EXPECT_EQ(none.image->Palette()->size(), 4u);
    none.image->AssignToBitmap(bitmap);
    EXPECT_TRUE(bitmap.Empty());
}

TEST(GIFConversion, ColourTablesDecideThePalettes) {
    // No global map and a frame without a local map: loads, but cannot be converted.
    Bytes frame = Cat({Descriptor(0, 0, 2, 1), ImageData(2, Uncompressed(2, {0, 1}))});
    Loaded bare;
    Load(bare, Cat({Screen(2, 1), frame, kTrailer}));
    ASSERT_EQ(bare.image->Images().size(), 1u);
    TBitmap bitmap;
    try {
        bitmap.Assign(*bare.image);
        ADD_FAILURE() << "converted without a colour table";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "No global or local color table defined");
    }

    // A local map without a global one serves the frame and the image; indices beyond the
    // map are black.
    Loaded local;
    Load(local, Cat({Screen(3, 1), Descriptor(0, 0, 3, 1, 0x80 /* local map of 2 */), {1, 2, 3, 4, 5, 6},
                     ImageData(2, Uncompressed(2, {1, 0, 3})), kTrailer}));
    bitmap.Assign(*local.image);
    EXPECT_EQ(bitmap.Pixel(0, 0), RGB(4, 5, 6));
    EXPECT_EQ(bitmap.Pixel(1, 0), RGB(1, 2, 3));
    EXPECT_EQ(bitmap.Pixel(2, 0), clBlack);
    ASSERT_NE(local.image->Palette(), nullptr);
    EXPECT_EQ(local.image->Palette()->size(), 2u);
}

TEST(GIFConversion, DitheringToTheCubeWhenThePaletteDisplayAsksForIt) {
    // 3 x 2 frame over the four colours, index 2 transparent. Rows run left to right, then
    // right to left; the values below were worked out by hand from the cube rule.
    Bytes file = Cat({ScreenWithMap(3, 2, FourColours(), 1), GraphicControl(0x01, 0, 2), Descriptor(0, 0, 3, 2),
                      ImageData(2, Uncompressed(2, {0, 1, 0, 3, 0, 2})), kTrailer});
    const bool saved = PaletteDisplay;
    PaletteDisplay = true;
    Loaded loaded;
    Load(loaded, file);
    EXPECT_TRUE(loaded.image->NeedsDither());
    const TBitmap& frame = loaded.image->Images()[0]->Bitmap();
    const uint8_t expected[2][3] = {{129, 29, 122}, {180, 86, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(frame.ScanLine(y)[x], expected[y][x]) << x << "," << y;
    EXPECT_EQ(*frame.Palette(), GIFCubePalette());
    EXPECT_EQ(*loaded.image->Palette(), GIFCubePalette());
    EXPECT_EQ(GIFCubePalette()[36 * 5 + 6 * 1 + 2], (TPaletteEntry{255, 51, 102, 0}));
    PaletteDisplay = false;
    // Without a palette display the default flags do not dither; rfDither without
    // rfAutoDither always does.
    Loaded plain;
    Load(plain, file);
    EXPECT_FALSE(plain.image->NeedsDither());
    EXPECT_EQ(plain.image->Images()[0]->Bitmap().ScanLine(0)[1], 1);
    plain.image->SetRenderFlags(rfDither);
    EXPECT_EQ(plain.image->Images()[0]->Bitmap().ScanLine(0)[1], 29);
    PaletteDisplay = saved;
}

TEST(GIFConversion, DrawingStretchesOrTilesTheFirstFrame) {
    // 2 x 2 frame at (1, 0) on a 3 x 2 screen: pixels grey, cyan / red, transparent black.
    Loaded loaded;
    Load(loaded, Cat({ScreenWithMap(3, 2, FourColours(), 1), GraphicControl(0x01, 0, 2), Descriptor(1, 0, 2, 2),
                      ImageData(2, Uncompressed(2, {0, 1, 3, 2})), kTrailer}));
    const TColor grey = RGB(128, 128, 128), cyan = RGB(10, 200, 250), red = RGB(255, 0, 0), green = RGB(0, 99, 0);
    auto paintGreen = [&](TBitmap& target) {
        target.SetSize(8, 4);
        target.Canvas().BrushColor = green;
        target.Canvas().FillRect(TRect{0, 0, 8, 4});
    };
    // Stretched to twice the size: the frame's column 0 lands on x 2..3; the transparent
    // pixel (bottom right) is left unpainted.
    TBitmap target;
    paintGreen(target);
    loaded.image->Draw(target.Canvas(), TRect{0, 0, 6, 4});
    EXPECT_EQ(target.Pixel(1, 0), green);  // outside the frame
    EXPECT_EQ(target.Pixel(2, 1), grey);
    EXPECT_EQ(target.Pixel(5, 0), cyan);
    EXPECT_EQ(target.Pixel(3, 3), red);
    EXPECT_EQ(target.Pixel(5, 3), green);
    EXPECT_EQ(target.Pixel(7, 0), green);  // outside the rectangle
    // Opaque and tiled: the 3 x 2 screen repeats from the rectangle's corner, clipped to it.
    paintGreen(target);
    loaded.image->SetRenderFlags(rfTile);
    loaded.image->Draw(target.Canvas(), TRect{0, 0, 7, 4});
    EXPECT_EQ(target.Pixel(2, 1), RGB(0, 0, 0));  // transparent index drawn with its colour
    EXPECT_EQ(target.Pixel(4, 0), grey);
    EXPECT_EQ(target.Pixel(5, 2), cyan);
    EXPECT_EQ(target.Pixel(3, 0), green);
    EXPECT_EQ(target.Pixel(7, 0), green);
}

TEST(GIFConversion, RegistersWithThePictureLayer) {
    const TGraphicClass* kind = FindPictureFormat("gif");
    ASSERT_NE(kind, nullptr);
    EXPECT_STREQ(kind->ClassName, "TGIFImage");
    EXPECT_STREQ(kind->Create()->ClassName(), "TGIFImage");
    bool described = false;
    for (const TFileFormat& row : FileFormats().Rows())
        if (row.Extension == "gif") described = row.Description == "GIF Image";
    EXPECT_TRUE(described);
    unsigned format = RegisterClipboardFormatName("GIF Image");
    bool clipboard = false;
    for (const TClipboardFormat& row : ClipboardFormats())
        if (row.Format == format) clipboard = std::string(row.GraphicClass.ClassName) == "TGIFImage";
    EXPECT_TRUE(clipboard);
    EXPECT_EQ(TGIFImage().RenderFlags(), 0x060F);
    EXPECT_FALSE(PaletteDisplay);
}
