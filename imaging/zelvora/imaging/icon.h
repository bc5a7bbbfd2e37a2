// TIcon: an icon file kept whole in memory; the image is chosen and stretched to the standard
// icon size on first use. Always reports the standard icon size.
#pragma once

#include <memory>
#include <vector>

#include "zelvora/imaging/bitmap.h"

namespace zelvora {

constexpr int kStandardIconSize = 32;
// Bits per pixel of our display (the icon entry choice depends on it).
constexpr int kDisplayBitsPerPixel = 32;

// The colour count an icon entry should have for a display depth: 0 for exactly 24 bits,
// otherwise 1 << depth kept to 16 bits with the shift taken modulo 32.
uint16_t DisplayColorCount(int bitsPerPixel);

struct TIconDirEntry {
    uint8_t Width = 0, Height = 0;
    uint16_t ColorCount = 0;  // colour-count byte and reserved byte as one 16-bit value
    uint16_t Planes = 0, BitCount = 0;
    uint32_t BytesInRes = 0, ImageOffset = 0;
};

// Which entry the icon uses for a target colour count; entry 0 when nothing is chosen.
size_t ChooseIconEntry(const std::vector<TIconDirEntry>& entries, uint16_t target);

class TIcon : public TGraphic {
public:
    const char* ClassName() const override { return "TIcon"; }
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    bool Empty() const override { return data_.empty(); }
    int Width() const override { return kStandardIconSize; }
    int Height() const override { return kStandardIconSize; }
    void SetWidth(int) override;
    void SetHeight(int) override;
    void LoadFromStream(TStream& stream) override;

    // The icon's colour and mask images at the standard size (colour 32 bits per pixel, mask
    // as 0/1 bytes, 1 = transparent), made on first use. Raises on image data that cannot be
    // read.
    const TBitmap& ColorImage() const;
    const std::vector<uint8_t>& MaskImage() const;
    // The file's type field: 0 stands for the default application icon.
    int IconType() const { return type_; }

private:
    void MakeImages() const;

    std::vector<uint8_t> data_;
    int type_ = 0;
    mutable bool made_ = false;
    mutable TBitmap color_;
    mutable std::vector<uint8_t> mask_;
};

// A new bitmap of the icon's size, painted white, with the icon drawn at (0, 0) with its mask:
// what the main window makes of an icon.
void DrawIconOnWhiteBitmap(const TIcon& icon, TBitmap& bitmap);

}  // namespace zelvora
