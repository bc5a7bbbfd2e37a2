/*
 * Keeps pixel data in TBitmapImage blocks that several TBitmap objects can share through
 * shared_ptr, with a copy made on write: Unshare clones a block that has another holder before
 * ScanLine, SetPalette or ClearPalette hand out or change its contents. Pixels cross between
 * layouts as TColor values through ReadImageRow and WriteRow, which know 1/4/8-bit indexed,
 * 16/32-bit masked and 24-bit BGR rows. Format changes and resizes build a new block and swap it
 * in under one shared mutex. TCanvas turns its bitmap into 32-bit BGRX before drawing and clips
 * every operation to that bitmap.
 */
#include "zelvora/imaging/bitmap.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zelvora {

namespace {

// One mutex serves every bitmap. It guards swaps of image_ and the use-count check in Unshare. The
// pixel bytes themselves are read and written outside it.
std::mutex& ImageLock() {
    static std::mutex lock;
    return lock;
}

// One channel of a masked pixel, widened to 8 bits: narrower channels by repeating their
// bits (so the largest value becomes 255), wider ones by keeping their top 8 bits.
struct Channel {
    int shift = 0;
    int bits = 0;
    // shift is the mask's trailing zeros and bits is the count of set bits above it. For example,
    // 565 green 0x7E0 gives shift 5 and bits 6. A zero mask leaves bits 0, so the channel reads as
    // 0 and writes nothing.
    explicit Channel(uint32_t mask) {
        if (mask == 0) return;
        shift = std::countr_zero(mask);
        bits = std::popcount(mask >> shift);
    }
    uint8_t Widen(uint32_t pixel) const {
        if (bits == 0) return 0;
        // The bits >= 32 test avoids the undefined shift 1u << 32.
        uint32_t v = (pixel >> shift) & ((bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1));
        if (bits >= 8) return uint8_t(v >> (bits - 8));
        uint32_t out = 0;
        int filled = 0;
        // Repeats the value until at least 8 bits are filled, then keeps the top 8. For 5-bit 22
        // (10110): 1011010110 with filled 10, shifted right by 2, gives 181. A value of 31 gives
        // 255.
        while (filled < 8) {
            out = (out << bits) | v;
            filled += bits;
        }
        return uint8_t(out >> (filled - 8));
    }
    uint32_t Narrow(uint8_t value) const {
        if (bits == 0) return 0;
        // Keeps the top bits of the 8-bit value, so 255 into 5 bits gives 31. A wider channel gets
        // zeros in its low bits.
        uint32_t v = bits >= 8 ? uint32_t(value) << (bits - 8) : uint32_t(value) >> (8 - bits);
        return v << shift;
    }
};

// A grey ramp from black to white. Two entries give 0 and 255, and sixteen go in steps of 17.
// Callers pass only indexed bit counts (1, 4 or 8).
TPalette DefaultPalette(int bitCount) {
    int n = 1 << bitCount;
    TPalette palette(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        uint8_t grey = uint8_t(i * 255 / (n - 1));
        palette[size_t(i)] = TPaletteEntry{grey, grey, grey, 0};
    }
    return palette;
}

// Picks the smallest squared RGB distance. The first entry wins ties, an exact match stops the
// search, and only the first 256 entries are considered because the index is a byte. An empty
// palette yields 0.
uint8_t NearestIndex(const TPalette& palette, TColor color) {
    int best = 0;
    int bestDistance = 1 << 30;
    for (size_t i = 0; i < palette.size() && i < 256; ++i) {
        int dr = int(palette[i].peRed) - GetRValue(color);
        int dg = int(palette[i].peGreen) - GetGValue(color);
        int db = int(palette[i].peBlue) - GetBValue(color);
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
            if (d == 0) break;
        }
    }
    return uint8_t(best);
}

// pf15bit and pf16bit both store 16 bits and differ only in their masks. Device, 32-bit and custom
// formats are stored as 32 bits.
int BitCountOf(TPixelFormat format) {
    switch (format) {
        case pf1bit: return 1;
        case pf4bit: return 4;
        case pf8bit: return 8;
        case pf15bit:
        case pf16bit: return 16;
        case pf24bit: return 24;
        case pfDevice:
        case pf32bit:
        case pfCustom: return 32;
    }
    return 32;
}

std::array<uint32_t, 3> MasksOf(TPixelFormat format) {
    switch (format) {
        case pf15bit: return kMasks555;
        case pf16bit: return kMasks565;
        default: return kMasks888;
    }
}

// Writes count colours into row at column x in the image's format.
void WriteRow(TBitmapImage& image, uint8_t* row, int x, int count, const TColor* colors) {
    switch (image.BitCount) {
        case 1:
        case 4:
        case 8: {
            const TPalette& palette = image.Palette.empty() ? DefaultPalette(image.BitCount) : image.Palette;
            for (int i = 0; i < count; ++i) {
                uint8_t index = NearestIndex(palette, colors[i]);
                int px = x + i;
                if (image.BitCount == 8) {
                    row[px] = index;
                } else if (image.BitCount == 4) {
                    // An even column goes in the high nibble and an odd one in the low nibble.
                    // One-bit pixels below go most significant bit first.
                    uint8_t& b = row[px >> 1];
                    b = (px & 1) ? uint8_t((b & 0xF0) | (index & 0x0F)) : uint8_t((b & 0x0F) | (index << 4));
                } else {
                    uint8_t bit = uint8_t(0x80 >> (px & 7));
                    row[px >> 3] = (index & 1) ? uint8_t(row[px >> 3] | bit) : uint8_t(row[px >> 3] & ~bit);
                }
            }
            break;
        }
        case 16:
        case 32: {
            Channel r(image.Masks[0]), g(image.Masks[1]), b(image.Masks[2]);
            for (int i = 0; i < count; ++i) {
                TColor c = colors[i];
                uint32_t v = r.Narrow(GetRValue(c)) | g.Narrow(GetGValue(c)) | b.Narrow(GetBValue(c));
                if (image.BitCount == 16) {
                    // 16- and 32-bit pixels are stored little-endian.
                    row[2 * (x + i)] = uint8_t(v);
                    row[2 * (x + i) + 1] = uint8_t(v >> 8);
                } else {
                    uint8_t* p = row + 4 * (x + i);
                    p[0] = uint8_t(v);
                    p[1] = uint8_t(v >> 8);
                    p[2] = uint8_t(v >> 16);
                    p[3] = uint8_t(v >> 24);
                }
            }
            break;
        }
        case 24:
            for (int i = 0; i < count; ++i) {
                uint8_t* p = row + 3 * (x + i);
                // 24-bit pixels are stored in blue, green, red order.
                p[0] = GetBValue(colors[i]);
                p[1] = GetGValue(colors[i]);
                p[2] = GetRValue(colors[i]);
            }
            break;
    }
}

// The inverse of WriteRow. An index past the palette's end reads as clBlack, e.g. index 200 in an
// 8-bit image with a 16-entry palette.
void ReadImageRow(const TBitmapImage& image, const uint8_t* row, int x, int count, TColor* out) {
    switch (image.BitCount) {
        case 1:
        case 4:
        case 8: {
            const TPalette* palette = &image.Palette;
            TPalette fallback;
            if (palette->empty()) {
                fallback = DefaultPalette(image.BitCount);
                palette = &fallback;
            }
            for (int i = 0; i < count; ++i) {
                int px = x + i;
                unsigned index = image.BitCount == 8   ? row[px]
                                 : image.BitCount == 4 ? unsigned((row[px >> 1] >> ((px & 1) ? 0 : 4)) & 0x0F)
                                                       : unsigned((row[px >> 3] >> (7 - (px & 7))) & 1);
                out[i] = index < palette->size() ? (*palette)[index].Color() : clBlack;
            }
            break;
        }
        case 16:
        case 32: {
            // The common 32-bit 888 layout is read directly, without the per-channel mask work.
            if (image.BitCount == 32 && image.Masks == kMasks888) {
                for (int i = 0; i < count; ++i) {
                    const uint8_t* p = row + 4 * (x + i);
                    out[i] = RGB(p[2], p[1], p[0]);
                }
                break;
            }
            Channel r(image.Masks[0]), g(image.Masks[1]), b(image.Masks[2]);
            for (int i = 0; i < count; ++i) {
                uint32_t v;
                if (image.BitCount == 16) {
                    v = uint32_t(row[2 * (x + i)]) | (uint32_t(row[2 * (x + i) + 1]) << 8);
                } else {
                    const uint8_t* p = row + 4 * (x + i);
                    v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
                }
                out[i] = RGB(r.Widen(v), g.Widen(v), b.Widen(v));
            }
            break;
        }
        case 24:
            for (int i = 0; i < count; ++i) {
                const uint8_t* p = row + 3 * (x + i);
                out[i] = RGB(p[2], p[1], p[0]);
            }
            break;
    }
}

// A block without pixel memory (zero width or height) is left as is.
void FillImage(TBitmapImage& image, TColor color) {
    if (!image.Bits) return;
    size_t bytes = size_t(image.Stride) * size_t(image.Height);
    // For white in 24- or standard 32-bit, every byte is set to 0xFF, including the row padding
    // and the fourth byte of each 32-bit pixel.
    if ((image.BitCount == 24 || (image.BitCount == 32 && image.Masks == kMasks888)) && color == clWhite) {
        std::memset(image.Bits.get(), 0xFF, bytes);
        return;
    }
    std::vector<TColor> colors(size_t(image.Width), color);
    // Encodes one row, then copies it to the others, so colour matching runs only once per fill.
    WriteRow(image, image.Bits.get(), 0, image.Width, colors.data());
    for (int y = 1; y < image.Height; ++y)
        std::memcpy(image.Bits.get() + size_t(y) * size_t(image.Stride), image.Bits.get(), size_t(image.Stride));
}

}  // namespace

uint64_t RowStride(uint64_t width, int bitCount) {
    // The cap keeps width * bitCount from overflowing. Wider requests return 0.
    if (width > (uint64_t(1) << 40)) return 0;
    // Rounds each row up to whole 32-bit words. For example, 3 pixels at 24 bits is 72 bits, which
    // becomes 3 words, or 12 bytes.
    return ((width * uint64_t(bitCount) + 31) / 32) * 4;
}

void TBitmapImage::FreeBits::operator()(uint8_t* p) const noexcept { std::free(p); }

// Clears Bits and Stride first, so a throw leaves an image with no memory. Blocks over
// kMaxPixelBytes or with a stride above INT32_MAX are refused with EOutOfResources. An image of
// zero bytes gets a stride but no buffer.
void TBitmapImage::Allocate(bool zeroed) {
    Bits.reset();
    Stride = 0;
    if (Width < 0 || Height < 0) throw EOutOfResources();
    uint64_t stride = RowStride(uint64_t(Width), BitCount);
    uint64_t bytes = stride * uint64_t(Height);
    if (bytes > kMaxPixelBytes || stride > uint64_t(INT32_MAX)) throw EOutOfResources();
    Stride = int(stride);
    if (bytes == 0) return;
    Bits.reset(static_cast<uint8_t*>(zeroed ? std::calloc(1, size_t(bytes)) : std::malloc(size_t(bytes))));
    if (!Bits) throw EOutOfResources();
}

// Makes a deep copy. The same width and bit count give the same stride, so Stride * Height bytes
// fit in the new buffer.
std::shared_ptr<TBitmapImage> TBitmapImage::Clone() const {
    auto copy = std::make_shared<TBitmapImage>();
    copy->Width = Width;
    copy->Height = Height;
    copy->BitCount = BitCount;
    copy->Masks = Masks;
    copy->Palette = Palette;
    copy->HasPalette = HasPalette;
    copy->Allocate();
    if (Bits) std::memcpy(copy->Bits.get(), Bits.get(), size_t(Stride) * size_t(Height));
    return copy;
}

// --- TBitmap -----------------------------------------------------------------------------

TBitmap::TBitmap() : image_(std::make_shared<TBitmapImage>()) {}

// The moved-from bitmap gets a fresh empty image. Its canvas stays with it, and only its brush
// colour is carried over, to a new canvas of this bitmap.
TBitmap::TBitmap(TBitmap&& other) noexcept : TGraphic(std::move(other)), image_(std::move(other.image_)) {
    other.image_ = std::make_shared<TBitmapImage>();
    if (other.canvas_) Canvas().BrushColor = other.canvas_->BrushColor;
}

TBitmap::~TBitmap() = default;

// Between bitmaps, the block is shared rather than copied, and it is cloned only when one side
// writes. Other graphics fill this bitmap through their own AssignToBitmap.
void TBitmap::Assign(const TGraphic& source) {
    if (&source == this) return;
    if (auto* other = dynamic_cast<const TBitmap*>(&source)) {
        {
            std::lock_guard<std::mutex> guard(ImageLock());
            image_ = other->image_;
        }
        SetTransparent(other->Transparent());
        Changed();
        return;
    }
    source.AssignToBitmap(*this);
}

void TBitmap::AssignToBitmap(TBitmap& bitmap) const { bitmap.Assign(*this); }

void TBitmap::SetImage(std::shared_ptr<TBitmapImage> image) {
    {
        std::lock_guard<std::mutex> guard(ImageLock());
        image_ = std::move(image);
    }
    Changed();
}

bool TBitmap::SharesImageWith(const TBitmap& other) const { return image_ == other.image_; }

// Clones only when another holder exists, so a sole owner writes in place.
void TBitmap::Unshare() {
    std::lock_guard<std::mutex> guard(ImageLock());
    if (image_.use_count() > 1) image_ = image_->Clone();
}

const TPalette* TBitmap::Palette() const {
    // Null means the bitmap has no palette: none was set and none is stored.
    return image_->HasPalette || !image_->Palette.empty() ? &image_->Palette : nullptr;
}

TPixelFormat TBitmap::PixelFormat() const {
    switch (image_->BitCount) {
        case 1: return pf1bit;
        case 4: return pf4bit;
        case 8: return pf8bit;
        case 16:
            // Sixteen-bit masks other than 555 and 565, and non-888 masks at 32 bits, report
            // pfCustom.
            return image_->Masks == kMasks555 ? pf15bit : image_->Masks == kMasks565 ? pf16bit : pfCustom;
        case 24: return pf24bit;
        default: return image_->Masks == kMasks888 ? pf32bit : pfCustom;
    }
}

// Discards the old pixels and keeps the format, masks and palette. Negative sizes clamp to 0. The
// new area takes the canvas brush colour, or white when there is no canvas yet.
void TBitmap::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    auto image = std::make_shared<TBitmapImage>();
    image->Width = width;
    image->Height = height;
    image->BitCount = image_->BitCount;
    image->Masks = image_->Masks;
    image->Palette = image_->Palette;
    image->HasPalette = image_->HasPalette;
    image->Allocate();
    FillImage(*image, canvas_ ? canvas_->BrushColor : clWhite);
    SetImage(std::move(image));
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    int bitCount = BitCountOf(format);
    std::array<uint32_t, 3> masks = format == pfCustom ? image_->Masks : MasksOf(format);
    // Does nothing when the bit count is unchanged and the format is indexed or the masks match.
    // For example, pfDevice on a standard 32-bit image returns here.
    if (bitCount == image_->BitCount && (bitCount < 16 || masks == image_->Masks)) return;
    auto image = std::make_shared<TBitmapImage>();
    image->Width = image_->Width;
    image->Height = image_->Height;
    image->BitCount = bitCount;
    image->Masks = masks;
    image->Palette = image_->Palette;
    image->HasPalette = image_->HasPalette;
    // Drops palette entries beyond what the new depth can index. For example, 4 bits keep 16
    // entries.
    if (bitCount <= 8 && image->Palette.size() > size_t(1) << bitCount) image->Palette.resize(size_t(1) << bitCount);
    image->Allocate();
    std::vector<TColor> colors(size_t(image->Width));
    for (int y = 0; y < image->Height; ++y) {
        ReadImageRow(*image_, ScanLine(y), 0, image->Width, colors.data());
        uint8_t* row = image->Bits.get() + size_t(y) * size_t(image->Stride);
        // Zeroes the row first because 1- and 4-bit writes merge into the bytes already present,
        // and the new buffer's contents are not set.
        std::memset(row, 0, size_t(image->Stride));
        WriteRow(*image, row, 0, image->Width, colors.data());
    }
    SetImage(std::move(image));
}

void TBitmap::SetPalette(const TPalette& palette) {
    Unshare();
    image_->Palette = palette;
    image_->HasPalette = true;
    Changed();
}

void TBitmap::ClearPalette() {
    Unshare();
    image_->Palette.clear();
    image_->HasPalette = false;
    Changed();
}

uint8_t* TBitmap::ScanLine(int y) {
    // Unsharing here keeps writes through the returned pointer from reaching other bitmaps that
    // hold the same block.
    Unshare();
    return image_->Bits.get() + size_t(y) * size_t(image_->Stride);
}

TColor TBitmap::Pixel(int x, int y) const {
    TColor c = clBlack;
    ReadImageRow(*image_, ScanLine(y), x, 1, &c);
    return c;
}

TColor TBitmap::IndexColor(unsigned index) const {
    // An indexed image without a palette uses the grey ramp. Deeper images have no index colours
    // and return clBlack.
    if (image_->Palette.empty()) {
        if (image_->BitCount > 8) return clBlack;
        TPalette fallback = DefaultPalette(image_->BitCount);
        return index < fallback.size() ? fallback[index].Color() : clBlack;
    }
    return index < image_->Palette.size() ? image_->Palette[index].Color() : clBlack;
}

void TBitmap::SetPixel(int x, int y, TColor color) { WriteRow(*image_, ScanLine(y), x, 1, &color); }

void TBitmap::ReadRow(int y, int x, int count, TColor* out) const { ReadImageRow(*image_, ScanLine(y), x, count, out); }

void TBitmap::SaveToClipboardFormat(unsigned& format, TBitmap& data, TPalette& palette, bool& hasPalette) const {
    // The data is converted to 32-bit, and the palette is passed separately.
    format = 2;  // the bitmap format
    data.Assign(*this);
    data.SetPixelFormat(pfDevice);
    hasPalette = Palette() != nullptr;
    palette = hasPalette ? *Palette() : TPalette{};
}

void TBitmap::LoadFromClipboardFormat(unsigned format, const TBitmap* data, const TPalette* palette) {
    if (format != 2 || !data) throw EInvalidGraphic("Unsupported clipboard format");
    // The result is built in a copy, so a failure leaves this bitmap unchanged.
    TBitmap copy;
    copy.Assign(*data);
    copy.SetPixelFormat(pfDevice);
    if (palette) copy.SetPalette(*palette);
    Assign(copy);
}

TCanvas& TBitmap::Canvas() {
    // The canvas is created on first use and lives as long as the bitmap.
    if (!canvas_) canvas_ = std::make_unique<TCanvas>(*this);
    return *canvas_;
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) const {
    // At the same size, pixels are copied directly. Any other size takes the nearest-neighbour
    // stretch.
    if (rect.Width() == Width() && rect.Height() == Height())
        canvas.CopyBitmap(rect.Left, rect.Top, *this);
    else
        canvas.StretchBitmap(rect, *this);
}

// --- TCanvas -----------------------------------------------------------------------------

namespace {

void EnsureDevice(TBitmap& bitmap) {
    // Converts once. Later calls find pf32bit and return, so every canvas write can assume four
    // BGRX bytes per pixel.
    if (bitmap.PixelFormat() != pf32bit) bitmap.SetPixelFormat(pf32bit);
}

inline void PutBGRX(uint8_t* p, TColor c) {
    p[0] = GetBValue(c);
    p[1] = GetGValue(c);
    p[2] = GetRValue(c);
    // The fourth byte is always written as 0.
    p[3] = 0;
}

}  // namespace

void TCanvas::FillRect(const TRect& rect) {
    EnsureDevice(bitmap_);
    // Clips to the bitmap, so an empty or inverted rectangle draws nothing.
    int x0 = std::max(rect.Left, 0), x1 = std::min(rect.Right, bitmap_.Width());
    int y0 = std::max(rect.Top, 0), y1 = std::min(rect.Bottom, bitmap_.Height());
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = bitmap_.ScanLine(y);
        for (int x = x0; x < x1; ++x) PutBGRX(row + 4 * x, BrushColor);
    }
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic) {
    graphic.Draw(*this, TRect{x, y, x + graphic.Width(), y + graphic.Height()});
}

void TCanvas::StretchDraw(const TRect& rect, const TGraphic& graphic) { graphic.Draw(*this, rect); }

void TCanvas::CopyBitmap(int x, int y, const TBitmap& source, const TBitmap* mask) {
    EnsureDevice(bitmap_);
    // Clips the source range to the destination. For example, with x = -3, a source width of 10
    // and a destination width of 5, source columns 3 to 7 land on destination columns 0 to 4.
    int sx0 = std::max(0, -x), sy0 = std::max(0, -y);
    int sx1 = std::min(source.Width(), bitmap_.Width() - x);
    int sy1 = std::min(source.Height(), bitmap_.Height() - y);
    if (sx0 >= sx1 || sy0 >= sy1) return;
    std::vector<TColor> colors(size_t(sx1 - sx0));
    for (int sy = sy0; sy < sy1; ++sy) {
        source.ReadRow(sy, sx0, sx1 - sx0, colors.data());
        uint8_t* row = bitmap_.ScanLine(y + sy);
        const uint8_t* maskRow = mask ? mask->ScanLine(sy) : nullptr;
        for (int sx = sx0; sx < sx1; ++sx) {
            // The mask is 1-bit, most significant bit first. A set bit leaves the destination
            // pixel alone.
            if (maskRow && ((maskRow[sx >> 3] >> (7 - (sx & 7))) & 1)) continue;
            PutBGRX(row + 4 * (x + sx), colors[size_t(sx - sx0)]);
        }
    }
}

void TCanvas::StretchBitmap(const TRect& rect, const TBitmap& source) {
    EnsureDevice(bitmap_);
    int w = rect.Width(), h = rect.Height();
    if (w <= 0 || h <= 0 || source.Empty()) return;
    int x0 = std::max(rect.Left, 0), x1 = std::min(rect.Right, bitmap_.Width());
    int y0 = std::max(rect.Top, 0), y1 = std::min(rect.Bottom, bitmap_.Height());
    std::vector<TColor> colors(size_t(source.Width()));
    int lastSourceRow = -1;
    for (int y = y0; y < y1; ++y) {
        // Nearest source row is (y - Top) * source height / h. For example, h = 40 and a source
        // height of 10 map offset 13 to row 3. Each source row is decoded only when it changes.
        int sy = int(int64_t(y - rect.Top) * source.Height() / h);
        if (sy != lastSourceRow) {
            source.ReadRow(sy, 0, source.Width(), colors.data());
            lastSourceRow = sy;
        }
        uint8_t* row = bitmap_.ScanLine(y);
        for (int x = x0; x < x1; ++x) {
            // Measuring from rect.Left keeps the source column correct when the rectangle starts
            // left of the bitmap.
            int sx = int(int64_t(x - rect.Left) * source.Width() / w);
            PutBGRX(row + 4 * x, colors[size_t(sx)]);
        }
    }
}

}  // namespace zelvora
