// From pixel indices to bitmaps: a frame's 8-bit bitmap and mask (optionally dithered to the
// 216-colour cube), the image's palette and converted bitmap, and drawing onto a canvas.
#include <algorithm>
#include <cstring>
#include <vector>

#include "zelvora/imaging/gifimage.h"

namespace zelvora {

namespace {

constexpr int kCubeStep = 51;  // the cube's levels are 0, 51, ..., 255

// Red varies slowest and blue fastest, so the entry for levels r, g, b sits at index 36r + 6g + b,
// the index DitherRows writes.
TPalette MakeCubePalette() {
    TPalette palette;
    palette.reserve(216);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back(TPaletteEntry{uint8_t(kCubeStep * r), uint8_t(kCubeStep * g),
                                                uint8_t(kCubeStep * b), 0});
    return palette;
}

// The cube level for a value in 1/1024 units: round(value / 51), held within 0 to 5.
inline int CubeLevel(int value) {
    if (value <= 0) return 0;
    // Adding half a step rounds to nearest: 128 scaled is 131072, plus 26112 gives 157184, divided
    // by 52224 gives level 3; 255 gives 5. Negative values, which accumulated error can produce,
    // stop at the check above.
    int level = (value + kCubeStep * 512) / (kCubeStep * 1024);
    return std::min(level, 5);
}

std::shared_ptr<TBitmapImage> NewImage(int width, int height, int bitCount, TPalette palette) {
    auto image = std::make_shared<TBitmapImage>();
    image->Width = width;
    image->Height = height;
    image->BitCount = bitCount;
    image->Palette = std::move(palette);
    image->HasPalette = true;
    image->Allocate();
    // Bits are zeroed only when Allocate produced a buffer, so a mask made here starts with no
    // pixel marked.
    if (image->Bits) std::memset(image->Bits.get(), 0, size_t(image->Stride) * size_t(height));
    return image;
}

// Serpentine Floyd-Steinberg dithering of index rows into cube indices. Errors are kept per
// channel in 1/1024 units in two rows (this one and the next), with a spare cell at each end.
void DitherRows(const TGIFSubImage& frame, TBitmapImage& out) {
    const int w = frame.Width, h = frame.Height;
    const TGIFColorMap& map = frame.ActiveColorMap();
    const bool transparent = frame.Transparent();
    const int transparentIndex = frame.TransparentColorIndex();
    int colors[256][3];
    for (int i = 0; i < 256; ++i) {
        TColor c = map.Color(i);
        colors[i][0] = GetRValue(c);
        colors[i][1] = GetGValue(c);
        colors[i][2] = GetBValue(c);
    }
    // The cell of pixel x starts at (x + 1) * 3, so the neighbours of the first and last pixel
    // land in the spare end cells rather than outside the vector.
    std::vector<int> thisRow(size_t(w + 2) * 3, 0), nextRow(size_t(w + 2) * 3, 0);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = frame.Data() + size_t(y) * size_t(w);
        uint8_t* dst = out.Bits.get() + size_t(y) * size_t(out.Stride);
        // Even rows run left to right and odd rows right to left; step turns the error spread to
        // follow the scan direction.
        const bool leftToRight = (y % 2) == 0;
        const int step = leftToRight ? 1 : -1;
        // After the swap below nextRow holds the previous row's buffer, so it is cleared before
        // gathering this row's spread.
        std::fill(nextRow.begin(), nextRow.end(), 0);
        for (int i = 0; i < w; ++i) {
            const int x = leftToRight ? i : w - 1 - i;
            const int index = src[x];
            const int cell = (x + 1) * 3;  // error cell of x
            int level[3];
            // A transparent pixel takes its nearest level without adding the incoming error or
            // passing any on.
            if (transparent && index == transparentIndex) {
                for (int c = 0; c < 3; ++c) level[c] = CubeLevel(colors[index][c] * 1024);
            } else {
                for (int c = 0; c < 3; ++c) {
                    int value = colors[index][c] * 1024 + thisRow[size_t(cell + c)];
                    level[c] = CubeLevel(value);
                    // The error is split 7/16 ahead in this row and 3/16, 5/16, 1/16 behind, below
                    // and ahead in the next; division truncates toward zero. Example: 131072 at
                    // level 3 leaves -25600, so -11200 goes ahead.
                    int error = value - kCubeStep * 1024 * level[c];
                    thisRow[size_t(cell + 3 * step + c)] += error * 7 / 16;
                    nextRow[size_t(cell - 3 * step + c)] += error * 3 / 16;
                    nextRow[size_t(cell + c)] += error * 5 / 16;
                    nextRow[size_t(cell + 3 * step + c)] += error * 1 / 16;
                }
            }
            // Packs the three levels into the cube palette's index order.
            dst[x] = uint8_t(36 * level[0] + 6 * level[1] + level[2]);
        }
        std::swap(thisRow, nextRow);
    }
}

// Destination pixel (x, y) of a drawing maps to frame pixel (sx, sy), or to nothing.
struct Placement {
    TRect rect;           // the destination rectangle
    int screenW, screenH;  // the logical screen
    const TGIFSubImage* frame;
    bool tile;

    // Stretching scales the logical screen to rect; tiling repeats it at its own size.
    bool Map(int x, int y, int& sx, int& sy) const {
        // Tiling takes positions modulo the logical screen; Draw only asks for points at or right
        // of and below rect's corner, so the remainders are non-negative. Stretching scales: a
        // 200-pixel-wide rect over a 100-pixel screen maps offset 150 to 75.
        int64_t px, py;  // position on the logical screen
        if (tile) {
            px = (x - rect.Left) % screenW;
            py = (y - rect.Top) % screenH;
        } else {
            px = int64_t(x - rect.Left) * screenW / rect.Width();
            py = int64_t(y - rect.Top) * screenH / rect.Height();
        }
        // Screen positions outside the frame map to nothing, and Draw leaves those target pixels
        // as they were.
        px -= frame->Left;
        py -= frame->Top;
        if (px < 0 || py < 0 || px >= frame->Width || py >= frame->Height) return false;
        sx = int(px);
        sy = int(py);
        return true;
    }
};

}  // namespace

const TPalette& GIFCubePalette() {
    static const TPalette palette = MakeCubePalette();
    return palette;
}

// --- frames ------------------------------------------------------------------------------

TPalette TGIFSubImage::Palette() const {
    // Preference: the cube when dithering, then the frame's own colour map, then the image's
    // palette, else an empty palette.
    if (Image().NeedsDither()) return GIFCubePalette();
    if (!ColorMap.Empty()) return ColorMap.ExportPalette();
    const TPalette* palette = Image().Palette();
    return palette ? *palette : TPalette{};
}

void TGIFSubImage::Render() const {
    const bool dither = Image().NeedsDither();
    auto image = NewImage(Width, Height, 8, Palette());
    std::shared_ptr<TBitmapImage> mask;
    if (!Empty()) {
        if (dither) {
            DitherRows(*this, *image);
        } else {
            // Rows are copied one by one because the bitmap's Stride may exceed Width.
            for (int y = 0; y < Height; ++y)
                std::memcpy(image->Bits.get() + size_t(y) * size_t(image->Stride), data_.get() + size_t(y) * Width,
                            Width);
        }
        // The mask is built from the raw indices, not the dithered ones: a set bit, most
        // significant first in each byte, marks a transparent pixel; a mask with no set bit is
        // dropped, so Mask returns null.
        if (transparent_) {
            mask = NewImage(Width, Height, 1, TPalette{{0, 0, 0, 0}, {255, 255, 255, 0}});
            const uint8_t index = uint8_t(TransparentColorIndex());
            bool any = false;
            for (int y = 0; y < Height; ++y) {
                const uint8_t* src = data_.get() + size_t(y) * Width;
                uint8_t* row = mask->Bits.get() + size_t(y) * size_t(mask->Stride);
                for (int x = 0; x < Width; ++x)
                    if (src[x] == index) {
                        row[x >> 3] |= uint8_t(0x80 >> (x & 7));
                        any = true;
                    }
            }
            if (!any) mask.reset();
        }
    }
    // bitmap_ is assigned last because a null bitmap_ is what Bitmap and Mask take as not yet
    // rendered; if anything above throws, the next call renders again.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetImage(std::move(image));
    if (mask) {
        mask_ = std::make_unique<TBitmap>();
        mask_->SetImage(std::move(mask));
    }
    bitmap_ = std::move(bitmap);
}

const TBitmap& TGIFSubImage::Bitmap() const {
    if (!bitmap_) Render();
    return *bitmap_;
}

const TBitmap* TGIFSubImage::Mask() const {
    if (!bitmap_) Render();
    return mask_.get();
}

// --- the image ---------------------------------------------------------------------------

bool TGIFImage::NeedsDither() const {
    // Dithering needs rfDither, and with rfAutoDither also set it applies only when PaletteDisplay
    // is true.
    return (renderFlags_ & rfDither) && (!(renderFlags_ & rfAutoDither) || PaletteDisplay);
}

void TGIFImage::SetRenderFlags(TGIFRenderFlags flags) {
    renderFlags_ = flags;
    // Cached palettes, bitmaps and masks depend on the flags through NeedsDither, so all of them
    // are dropped.
    DropCaches();
}

void TGIFImage::DropCaches() {
    bitmap_.reset();
    palette_.reset();
    for (const auto& frame : images_) {
        frame->bitmap_.reset();
        frame->mask_.reset();
    }
}

const TPalette* TGIFImage::Palette() const {
    if (palette_) return &*palette_;
    // paletteBusy_ catches re-entry: a first frame without its own colour map asks this method
    // again, which would otherwise recurse without end.
    if (paletteBusy_) throw GIFException("No global or local color table defined");
    if (NeedsDither()) {
        palette_ = GIFCubePalette();
    } else if (!header_.ColorMap.Empty()) {
        palette_ = header_.ColorMap.ExportPalette();
    } else if (images_.empty()) {
        return nullptr;
    } else {
        paletteBusy_ = true;
        try {
            palette_ = images_.front()->Palette();
        } catch (...) {
            paletteBusy_ = false;
            throw;
        }
        paletteBusy_ = false;
    }
    return &*palette_;
}

const TBitmap* TGIFImage::Bitmap() const {
    if (Empty()) return nullptr;
    if (bitmap_) return bitmap_.get();
    const TGIFSubImage& first = *images_.front();
    auto bitmap = std::make_unique<TBitmap>();
    // A first frame covering the whole logical screen is copied as is; otherwise it is drawn at
    // its offset onto a screen-sized bitmap, after checking that a 32-bit bitmap of that size
    // stays within PixelLimit.
    if (first.Width == Width() && first.Height == Height()) {
        bitmap->Assign(first.Bitmap());
    } else {
        if (RowStride(uint64_t(Width()), 32) * uint64_t(Height()) > PixelLimit)
            throw GIFException(Format("GIF logical screen of %d x %d pixels needs more than %s",
                                      {std::to_string(Width()), std::to_string(Height()), LimitText(PixelLimit)}));
        if (const TPalette* palette = Palette()) bitmap->SetPalette(*palette);
        bitmap->SetPixelFormat(pfDevice);
        bitmap->SetSize(Width(), Height());  // no drawing surface yet: painted white
        bitmap->Canvas().CopyBitmap(first.Left, first.Top, first.Bitmap());
    }
    bitmap_ = std::move(bitmap);
    return bitmap_.get();
}

void TGIFImage::AssignToBitmap(TBitmap& bitmap) const {
    if (const TBitmap* converted = Bitmap())
        bitmap.Assign(*converted);
    else
        bitmap.Assign(TBitmap());
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) const {
    if (Empty() || Width() == 0 || Height() == 0 || rect.Width() <= 0 || rect.Height() <= 0) return;
    const TGIFSubImage& frame = *images_.front();
    if (frame.Empty()) return;
    const TBitmap& source = frame.Bitmap();
    const TBitmap* mask = (renderFlags_ & rfTransparent) ? frame.Mask() : nullptr;
    TColor colors[256];
    // Indices beyond the palette draw black.
    for (int i = 0; i < 256; ++i) colors[i] = clBlack;
    if (const TPalette* palette = source.Palette())
        for (size_t i = 0; i < palette->size() && i < 256; ++i) colors[i] = (*palette)[i].Color();

    TBitmap& target = canvas.Bitmap();
    // The target is forced to 32 bits so each pixel is four bytes at row + 4 * x, written blue,
    // green, red, then 0.
    if (target.PixelFormat() != pf32bit) target.SetPixelFormat(pf32bit);
    Placement placement{rect, Width(), Height(), &frame, (renderFlags_ & rfTile) != 0};
    const int x0 = std::max(rect.Left, 0), x1 = std::min(rect.Right, target.Width());
    const int y0 = std::max(rect.Top, 0), y1 = std::min(rect.Bottom, target.Height());
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = target.ScanLine(y);
        for (int x = x0; x < x1; ++x) {
            int sx, sy;
            if (!placement.Map(x, y, sx, sy)) continue;
            // A set mask bit, read most significant first as Render wrote it, marks a transparent
            // pixel, which leaves the target untouched.
            if (mask && ((mask->ScanLine(sy)[sx >> 3] >> (7 - (sx & 7))) & 1)) continue;
            TColor c = colors[source.ScanLine(sy)[sx]];
            uint8_t* p = row + 4 * x;
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
            p[3] = 0;
        }
    }
}

}  // namespace zelvora
