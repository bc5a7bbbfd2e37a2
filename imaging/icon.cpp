// The icon reader.
//
// An icon file is a 6-byte header (reserved, type, count), count 16-byte directory entries
// (width, height, colour count, reserved, planes, bit count, byte size, offset), and for each
// entry an image: a bitmap info header whose height counts the colour rows and the mask rows,
// a colour table, the colour rows and a 1-bit mask, both bottom-up with rows padded to 4
// bytes. The file is kept whole; the image is chosen, decoded and stretched to the standard
// icon size on first use.
#include "zelvora/imaging/icon.h"

#include <algorithm>
#include <cstring>

#include "zelvora/bytes.h"

namespace zelvora {

namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic("Icon image is not valid"); }

// A simple stand-in for the system's default application icon: a small window with a title
// bar, on a transparent background.
void MakeDefaultIcon(TBitmap& color, std::vector<uint8_t>& mask) {
    color.SetPixelFormat(pf32bit);
    color.SetSize(kStandardIconSize, kStandardIconSize);
    mask.assign(size_t(kStandardIconSize * kStandardIconSize), 1);
    for (int y = 0; y < kStandardIconSize; ++y)
        for (int x = 0; x < kStandardIconSize; ++x) {
            bool inside = x >= 3 && x < 29 && y >= 5 && y < 27;
            if (!inside) {
                color.SetPixel(x, y, clBlack);
                continue;
            }
            bool frame = x == 3 || x == 28 || y == 5 || y == 26;
            bool title = y >= 6 && y < 10;
            mask[size_t(y * kStandardIconSize + x)] = 0;
            color.SetPixel(x, y, frame ? clBlack : title ? RGB(0, 0, 128) : clWhite);
        }
}

}  // namespace

uint16_t DisplayColorCount(int bitsPerPixel) {
    if (bitsPerPixel == 24) return 0;
    return uint16_t(uint32_t(1) << (unsigned(bitsPerPixel) % 32));
}

size_t ChooseIconEntry(const std::vector<TIconDirEntry>& entries, uint16_t target) {
    bool chosen = false;
    size_t choice = 0;
    uint16_t remembered = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        uint16_t count = entries[i].ColorCount;
        if (count == target) return i;
        if (!chosen) {
            if (count <= target) {
                chosen = true;
                choice = i;
                remembered = count;
            }
        } else if (count > remembered) {
            choice = i;
        }
    }
    return choice;
}

void TIcon::LoadFromStream(TStream& stream) {
    int64_t size = stream.Remaining();
    if (uint64_t(size) > kMaxPixelBytes) throw EOutOfResources();
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (size > 0) stream.ReadBuffer(data.data(), size);
    if (data.size() < 6) throw EReadError();
    uint16_t type = GetLE16(&data[2]);
    if (type > 1) Invalid();
    data_ = std::move(data);
    type_ = type;
    made_ = false;
    color_.SetImage(std::make_shared<TBitmapImage>());
    mask_.clear();
    Changed();
}

void TIcon::SetWidth(int) { throw EInvalidGraphic("Cannot change the size of an icon"); }
void TIcon::SetHeight(int) { throw EInvalidGraphic("Cannot change the size of an icon"); }

const TBitmap& TIcon::ColorImage() const {
    MakeImages();
    return color_;
}

const std::vector<uint8_t>& TIcon::MaskImage() const {
    MakeImages();
    return mask_;
}

void TIcon::MakeImages() const {
    if (made_) return;
    if (data_.empty()) Invalid();
    if (type_ == 0) {
        MakeDefaultIcon(color_, mask_);
        made_ = true;
        return;
    }
    const uint8_t* d = data_.data();
    const size_t size = data_.size();
    uint16_t count = GetLE16(d + 4);
    if (6 + size_t(count) * 16 > size) throw EReadError();
    std::vector<TIconDirEntry> entries(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = d + 6 + 16 * i;
        entries[i] = TIconDirEntry{e[0], e[1], GetLE16(e + 2), GetLE16(e + 4), GetLE16(e + 6), GetLE32(e + 8),
                                   GetLE32(e + 12)};
    }
    if (entries.empty()) Invalid();
    const TIconDirEntry& entry = entries[ChooseIconEntry(entries, DisplayColorCount(kDisplayBitsPerPixel))];

    // The entry's image: header, colour table, colour rows, mask rows.
    uint64_t offset = entry.ImageOffset;
    if (offset + 40 > size) Invalid();
    const uint8_t* h = d + offset;
    uint32_t headerSize = GetLE32(h);
    int32_t width = GetLE32s(h + 4);
    int32_t doubleHeight = GetLE32s(h + 8);
    uint16_t bitCount = GetLE16(h + 14);
    uint32_t compression = GetLE32(h + 16);
    uint32_t clrUsed = GetLE32(h + 32);
    if (headerSize < 40 || offset + headerSize > size || width <= 0 || width > 1024 || doubleHeight <= 0 ||
        doubleHeight > 2048 || compression != 0)
        Invalid();
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        Invalid();
    int height = doubleHeight / 2;
    if (height == 0) Invalid();
    uint64_t colors = clrUsed ? clrUsed : (bitCount <= 8 ? (1u << bitCount) : 0);
    if (colors > 256) Invalid();
    uint64_t tableAt = offset + headerSize;
    uint64_t colorStride = RowStride(uint64_t(width), bitCount);
    uint64_t maskStride = RowStride(uint64_t(width), 1);
    uint64_t colorAt = tableAt + colors * 4;
    uint64_t maskAt = colorAt + colorStride * uint64_t(height);
    if (colorAt > size || maskAt > size) throw EReadError();

    // The colour part as a bitmap of the file's format (rows turned top-down).
    auto image = std::make_shared<TBitmapImage>();
    image->Width = width;
    image->Height = height;
    image->BitCount = bitCount;
    image->Masks = bitCount == 16 ? std::array<uint32_t, 3>{0x7C00, 0x03E0, 0x001F}
                                  : std::array<uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF};
    for (uint64_t i = 0; i < colors; ++i) {
        const uint8_t* e = d + tableAt + 4 * i;
        image->Palette.push_back(TPaletteEntry{e[2], e[1], e[0], 0});
    }
    image->HasPalette = !image->Palette.empty();
    image->Allocate();
    for (int y = 0; y < height; ++y)
        std::memcpy(image->Bits.get() + size_t(y) * image->Stride, d + colorAt + (height - 1 - y) * colorStride,
                    size_t(colorStride));
    TBitmap source;
    source.SetImage(std::move(image));

    // A missing or short mask counts as all clear (the colour shows everywhere).
    auto maskBit = [&](int x, int y) -> uint8_t {
        uint64_t at = maskAt + uint64_t(height - 1 - y) * maskStride + uint64_t(x >> 3);
        if (at >= size) return 0;
        return (d[at] >> (7 - (x & 7))) & 1;
    };

    // Stretch both parts to the standard size (nearest pixel).
    color_.SetImage(std::make_shared<TBitmapImage>());
    color_.SetPixelFormat(pf32bit);
    color_.SetSize(kStandardIconSize, kStandardIconSize);
    color_.Canvas().StretchBitmap(TRect{0, 0, kStandardIconSize, kStandardIconSize}, source);
    mask_.assign(size_t(kStandardIconSize * kStandardIconSize), 0);
    for (int y = 0; y < kStandardIconSize; ++y)
        for (int x = 0; x < kStandardIconSize; ++x)
            mask_[size_t(y * kStandardIconSize + x)] =
                maskBit(x * width / kStandardIconSize, y * height / kStandardIconSize);
    made_ = true;
}

void TIcon::Draw(TCanvas& canvas, const TRect& rect) const {
    // Drawn at its own size at the rectangle's top-left corner, through its mask: the target
    // is ANDed with the mask, then exclusive-ored with the colour.
    MakeImages();
    TBitmap& target = canvas.Bitmap();
    if (target.PixelFormat() != pf32bit) target.SetPixelFormat(pf32bit);
    for (int y = 0; y < kStandardIconSize; ++y) {
        int ty = rect.Top + y;
        if (ty < 0 || ty >= target.Height()) continue;
        uint8_t* row = target.ScanLine(ty);
        const uint8_t* src = color_.ScanLine(y);
        for (int x = 0; x < kStandardIconSize; ++x) {
            int tx = rect.Left + x;
            if (tx < 0 || tx >= target.Width()) continue;
            uint8_t* p = row + 4 * tx;
            const uint8_t* s = src + 4 * x;
            bool set = mask_[size_t(y * kStandardIconSize + x)] != 0;
            for (int c = 0; c < 3; ++c) p[c] = uint8_t((set ? p[c] : 0) ^ s[c]);
            p[3] = 0;
        }
    }
}

void DrawIconOnWhiteBitmap(const TIcon& icon, TBitmap& bitmap) {
    TBitmap result;
    result.SetPixelFormat(pfDevice);
    result.SetSize(icon.Width(), icon.Height());
    result.Canvas().Draw(0, 0, icon);
    bitmap.Assign(result);
}

}  // namespace zelvora
