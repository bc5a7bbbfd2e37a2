#include "zelvora/imaging/png.h"

#include <array>

#include "decoder.h"

namespace zelvora {

namespace {

// Composition onto white works at 16 bits: sample c and alpha a (8-bit ones widened by 257)
// give round((c * a + 65535 * (65535 - a)) / 65535), which is narrowed to 8 bits by dropping
// the fraction of its division by 257. ImageMagick composes and narrows so, and the tests hold
// us to it pixel for pixel; for 8-bit files this is floor((c * a + 255 * (255 - a)) / 255).
inline uint8_t OverWhite16(unsigned c16, unsigned a16) {
    uint64_t q = (uint64_t(c16) * a16 + 65535u * uint64_t(65535u - a16) + 32767u) / 65535u;
    return uint8_t(q / 257);
}

// OverWhite16 for every 8-bit (a, c), at index a * 256 + c.
const std::array<uint8_t, 256 * 256>& OverWhite8() {
    static const auto table = [] {
        std::array<uint8_t, 256 * 256> t{};
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned c = 0; c < 256; ++c) {
                t[a * 256 + c] = OverWhite16(c * 257u, a * 257u);
            }
        return t;
    }();
    return table;
}

}  // namespace

TBitmap ComposeOnWhite(const TPNGData& data) {
    auto image = std::make_shared<TBitmapImage>();
    image->Width = data.Width;
    image->Height = data.Height;
    image->BitCount = 24;
    image->Masks = {0xFF0000, 0x00FF00, 0x0000FF};
    image->Allocate();
    const auto& over = OverWhite8();
    for (int y = 0; y < data.Height; ++y) {
        const uint8_t* in = data.Pixels.get() + size_t(y) * data.Stride;
        uint8_t* out = image->Bits.get() + size_t(y) * size_t(image->Stride);
        if (data.BitDepth == 16) {
            for (int x = 0; x < data.Width; ++x, in += 8, out += 3) {
                unsigned a = unsigned(in[6]) << 8 | in[7];
                out[0] = OverWhite16(unsigned(in[4]) << 8 | in[5], a);
                out[1] = OverWhite16(unsigned(in[2]) << 8 | in[3], a);
                out[2] = OverWhite16(unsigned(in[0]) << 8 | in[1], a);
            }
        } else {
            for (int x = 0; x < data.Width; ++x, in += 4, out += 3) {
                const uint8_t* row = over.data() + size_t(in[3]) * 256;
                out[0] = row[in[2]];
                out[1] = row[in[1]];
                out[2] = row[in[0]];
            }
        }
    }
    TBitmap bitmap;
    bitmap.SetImage(std::move(image));
    return bitmap;
}

TPNGImage::TPNGImage() = default;

TPNGImage::~TPNGImage() = default;

void TPNGImage::Assign(const TGraphic& source) {
    auto* other = dynamic_cast<const TPNGImage*>(&source);
    if (!other) {
        TGraphic::Assign(source);
        return;
    }
    if (other == this) return;
    data_ = other->data_;
    composed_.reset();
    if (other->composed_) {
        composed_ = std::make_unique<TBitmap>();
        composed_->Assign(*other->composed_);
    }
    Changed();
}

void TPNGImage::AssignToBitmap(TBitmap& bitmap) const {
    if (!composed_) composed_ = std::make_unique<TBitmap>(data_ ? ComposeOnWhite(*data_) : TBitmap());
    bitmap.Assign(*composed_);
}

void TPNGImage::Draw(TCanvas& canvas, const TRect& rect) const {
    if (Empty()) return;
    TBitmap composed;
    AssignToBitmap(composed);
    composed.Draw(canvas, rect);
}

void TPNGImage::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of a PNG image"); }

void TPNGImage::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of a PNG image"); }

void TPNGImage::LoadFromStream(TStream& stream) {
    int64_t count = stream.Remaining();
    TMemoryStream bytes;
    bytes.SetSize(count);
    stream.ReadBuffer(bytes.Memory(), count);
    data_ = png::Decode(bytes.Memory(), size_t(count));
    composed_.reset();
    Changed();
}

}  // namespace zelvora
