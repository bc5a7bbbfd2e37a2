// TPNGImage: the graphic kind for PNG files ("png"), read with libpng.
//
// Loading decodes the whole file at once into straight (not premultiplied) red, green, blue,
// alpha samples of 8 bits, or 16 bits for 16-bit files: every colour type and bit depth,
// interlaced or not, palette and grey transparency (tRNS) turned into alpha. Gamma and colour
// profile chunks are ignored; samples are taken as stored.
//
// The working bitmap of a PNG is the picture composed onto white, the way icons are drawn:
// 24 bits per pixel, a fully transparent pixel white, a half-covered one half way to white.
// So the corner pixel or white is the transparent colour of a typical logo with alpha.
//
// Every failure is EInvalidGraphic "PNG error: %s" with libpng's message (a truncated file
// included), and pictures whose samples would need more than kMaxPixelBytes are refused
// before anything of that size is allocated.
#pragma once

#include <cstdint>
#include <memory>

#include "zelvora/imaging/bitmap.h"
#include "zelvora/imaging/graphic.h"

namespace zelvora {

// The decoded samples of one file, shared by TPNGImage objects assigned to each other.
// Never changed once loaded.
struct TPNGData {
    int Width = 0;
    int Height = 0;
    int BitDepth = 8;        // of the samples below: 8, or 16 (big-endian, as the file stores them)
    bool HasAlpha = false;   // some pixel is not fully opaque is possible (alpha channel or tRNS)
    size_t Stride = 0;       // bytes per row: Width * 4 * BitDepth / 8
    std::unique_ptr<uint8_t[]> Pixels;  // rows top-down, red, green, blue, alpha per pixel
};

class TPNGImage : public TGraphic {
public:
    TPNGImage();
    ~TPNGImage() override;
    const char* ClassName() const override { return "TPNGImage"; }

    // Another TPNGImage shares its samples.
    void Assign(const TGraphic& source) override;
    // The picture composed onto white, 24 bits per pixel (made once, then shared).
    void AssignToBitmap(TBitmap& bitmap) const override;
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    bool Empty() const override { return !data_ || data_->Width == 0 || data_->Height == 0; }
    int Width() const override { return data_ ? data_->Width : 0; }
    int Height() const override { return data_ ? data_->Height : 0; }
    // Raise EInvalidGraphicOperation "Cannot change the size of a PNG image".
    void SetWidth(int value) override;
    void SetHeight(int value) override;
    // Reads the file from the stream's position to its end and decodes it.
    void LoadFromStream(TStream& stream) override;

    const TPNGData* Data() const { return data_.get(); }

private:
    std::shared_ptr<const TPNGData> data_;
    mutable std::unique_ptr<TBitmap> composed_;  // the working bitmap, made on first need
};

// The picture composed onto white: 24 bits per pixel, blue, green, red. Each sample is
// colour * alpha + white * (1 - alpha), worked out at 16 bits and rounded, then reduced to 8
// bits without rounding (image.cpp says exactly how).
TBitmap ComposeOnWhite(const TPNGData& data);

}  // namespace zelvora
