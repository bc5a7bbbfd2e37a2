// TBitmap: pixels in memory with copy-on-write sharing, and TCanvas, a drawing surface over a
// 32-bit bitmap.
//
// Pixel storage. Rows lie top-down in one block, each row padded to a multiple of 4 bytes
// (Stride()). Formats: 1, 4 and 8 bits per pixel index the palette; 16 and 32 bits per pixel
// are decoded through three channel masks (the 5-5-5, 5-6-5 and 8-8-8 layouts, or any masks a
// file declared); 24 bits per pixel are blue, green, red bytes. The "display" format
// (pfDevice) is 32 bits per pixel, blue, green, red and an unused byte.
//
// Sharing. Assigning one TBitmap to another makes both refer to the same TBitmapImage; a
// bitmap copies the image before it changes it (ScanLine, SetSize, SetPixel, ...), so a change
// never shows through another bitmap. The reference swap happens under one process-wide lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "zelvora/imaging/graphic.h"

namespace zelvora {

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// Red, green and blue channel masks of the 16- and 32-bit layouts.
constexpr std::array<uint32_t, 3> kMasks555{0x7C00, 0x03E0, 0x001F};
constexpr std::array<uint32_t, 3> kMasks565{0xF800, 0x07E0, 0x001F};
constexpr std::array<uint32_t, 3> kMasks888{0xFF0000, 0x00FF00, 0x0000FF};

// The shared pixel data of one or more TBitmap objects. Immutable while shared.
class TBitmapImage {
public:
    int Width = 0;
    int Height = 0;
    int BitCount = 32;               // 1, 4, 8, 16, 24 or 32
    std::array<uint32_t, 3> Masks = kMasks888;  // red, green, blue channel masks for 16 and 32 bits
    TPalette Palette;                 // colour table; empty for none
    bool HasPalette = false;          // deeper formats may carry a table too
    struct FreeBits {
        void operator()(uint8_t* p) const noexcept;
    };
    int Stride = 0;                             // bytes per row, a multiple of 4
    std::unique_ptr<uint8_t[], FreeBits> Bits;  // Height * Stride bytes, rows top-down

    // Allocates rows for the current size and format, uninitialised or all zero (zero pages
    // the system provides cost nothing until written). Raises EOutOfResources when the
    // block would exceed kMaxPixelBytes.
    void Allocate(bool zeroed = false);
    std::shared_ptr<TBitmapImage> Clone() const;
};

// Bytes per row for a width and bit count, padded to 4 bytes; 0 on overflow.
uint64_t RowStride(uint64_t width, int bitCount);

class TBitmap : public TGraphic {
public:
    TBitmap();
    // Takes the other bitmap's image (and brush colour); the other is left empty.
    TBitmap(TBitmap&& other) noexcept;
    ~TBitmap() override;
    const char* ClassName() const override { return "TBitmap"; }

    void Assign(const TGraphic& source) override;
    void AssignToBitmap(TBitmap& bitmap) const override;
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    bool Empty() const override { return Width() == 0 || Height() == 0; }
    int Width() const override { return image_->Width; }
    int Height() const override { return image_->Height; }
    void SetWidth(int value) override { SetSize(value, Height()); }
    void SetHeight(int value) override { SetSize(Width(), value); }
    const TPalette* Palette() const override;
    // Reads a bitmap file (see bmp.cpp): an empty stream gives an empty bitmap.
    void LoadFromStream(TStream& stream) override;

    // Resizes; the content is painted white (a bitmap without a surface) or filled with the
    // canvas brush colour (white unless changed). Keeps format and palette.
    void SetSize(int width, int height);
    TPixelFormat PixelFormat() const;
    // Changes the format; the content is converted pixel by pixel (palette formats map each
    // colour to its palette entry index when it is there, else the nearest entry).
    void SetPixelFormat(TPixelFormat format);
    void SetPalette(const TPalette& palette);
    void ClearPalette();
    int BitCount() const { return image_->BitCount; }
    const std::array<uint32_t, 3>& Masks() const { return image_->Masks; }
    int Stride() const { return image_->Stride; }

    // Row y, top-down. The mutable form copies a shared image first.
    const uint8_t* ScanLine(int y) const { return image_->Bits.get() + size_t(y) * size_t(image_->Stride); }
    uint8_t* ScanLine(int y);
    // The colour value of pixel (x, y) as the bitmap holds it; palette formats give the
    // palette colour. (x, y) must lie inside.
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);
    // The colour a palette index reads as in this bitmap (palette formats only): the palette
    // entry, black beyond the palette, a grey ramp when the bitmap has no palette.
    TColor IndexColor(unsigned index) const;
    // Colours of count pixels of row y from column x, into out.
    void ReadRow(int y, int x, int count, TColor* out) const;

    // Clipboard exchange. Copying gives a display-depth copy of the bitmap and, when it has
    // one, its palette. Pasting takes only the bitmap format (2) with data; anything else
    // raises EInvalidGraphic "Unsupported clipboard format".
    void SaveToClipboardFormat(unsigned& format, TBitmap& data, TPalette& palette, bool& hasPalette) const;
    void LoadFromClipboardFormat(unsigned format, const TBitmap* data, const TPalette* palette);

    // The drawing surface; brush colour white by default.
    TCanvas& Canvas();
    bool HasCanvas() const { return canvas_ != nullptr; }

    // Installs a fully prepared image (readers build one and hand it over).
    void SetImage(std::shared_ptr<TBitmapImage> image);
    const std::shared_ptr<TBitmapImage>& Image() const { return image_; }
    bool SharesImageWith(const TBitmap& other) const;

private:
    void Unshare();

    std::shared_ptr<TBitmapImage> image_;
    std::unique_ptr<TCanvas> canvas_;
};

// Drawing onto a bitmap. Drawing converts its target to 32 bits per pixel first.
class TCanvas {
public:
    explicit TCanvas(TBitmap& bitmap) : bitmap_(bitmap) {}
    TColor BrushColor = clWhite;
    void FillRect(const TRect& rect);
    // Draws graphic with its top-left at (x, y), at its own size.
    void Draw(int x, int y, const TGraphic& graphic);
    void StretchDraw(const TRect& rect, const TGraphic& graphic);
    // Copies source 1:1 with its top-left corner at (x, y), clipped. Pixels for which mask is
    // set (a 1-bit bitmap of the source's size, non-zero index) are left untouched.
    void CopyBitmap(int x, int y, const TBitmap& source, const TBitmap* mask = nullptr);
    // Stretches source into rect (nearest pixel).
    void StretchBitmap(const TRect& rect, const TBitmap& source);
    TBitmap& Bitmap() { return bitmap_; }

private:
    TBitmap& bitmap_;
};

}  // namespace zelvora
