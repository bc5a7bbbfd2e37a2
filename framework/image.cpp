/*
 * Turns TBitmap pixels into Qt images and paints them, and defines TImage, a graphic control that
 * shows a picture. Painting goes through DrawBitmapPart, which clips the requested part to the
 * bitmap. It then tries to convert rows straight into the painter's target image; otherwise it
 * converts bands of rows into a reused QImage that drawImage copies out. ConvertRow picks a
 * conversion per row by bit depth, with an SSSE3 path for 24-bit rows on x86. TImage keeps the
 * bitmap, the raw stream bytes it was read from, and the band buffer between paints.
 */
#include "zelvora/framework/image.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Set only on x86 builds; even then the SSSE3 routine is chosen at run time, by a CPU check.
#define ZELVORA_IMAGE_SSSE3 1
#endif

#include "zelvora/framework/formstream.h"
#include "zelvora/framework/properties.h"
#include "zelvora/stream.h"

namespace zelvora {

// Converts the whole bitmap through ReadRow, reusing one row buffer for every row; an empty bitmap
// gives a null QImage.
QImage ToQImage(const TBitmap& bitmap) {
    if (bitmap.Empty()) return QImage();
    const int width = bitmap.Width(), height = bitmap.Height();
    QImage image(width, height, QImage::Format_RGB32);
    std::vector<TColor> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        bitmap.ReadRow(y, 0, width, row.data());
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) out[x] = qRgb(GetRValue(row[size_t(x)]), GetGValue(row[size_t(x)]), GetBValue(row[size_t(x)]));
    }
    return image;
}

namespace {

// Blue, green, red bytes to opaque 0xAARRGGBB: four pixels from three 32-bit words.
void BgrToRgb32Plain(const uint8_t* in, uint32_t* out, int width) {
    // Each pixel is three bytes, B G R, so three words hold four pixels: w0 = B0 G0 R0 B1, w1 = G1
    // R1 B2 G2, w2 = R2 B3 G3 R3 in little-endian order. The shifts put each pixel's bytes in the
    // low 24 bits, and the OR with 0xFF000000 covers any stray top byte.
    int x = 0;
    for (; x + 4 <= width; x += 4, in += 12) {
        uint32_t w0, w1, w2;
        std::memcpy(&w0, in, 4);
        std::memcpy(&w1, in + 4, 4);
        std::memcpy(&w2, in + 8, 4);
        // Byte-swapping on big-endian hosts gives the words the little-endian layout the shifts
        // assume.
        if constexpr (std::endian::native == std::endian::big) {
            w0 = __builtin_bswap32(w0), w1 = __builtin_bswap32(w1), w2 = __builtin_bswap32(w2);
        }
        out[x] = 0xFF000000u | w0;
        out[x + 1] = 0xFF000000u | w0 >> 24 | w1 << 8;
        out[x + 2] = 0xFF000000u | w1 >> 16 | w2 << 16;
        out[x + 3] = 0xFF000000u | w2 >> 8;
    }
    // The last zero to three pixels are assembled byte by byte.
    for (; x < width; ++x, in += 3) out[x] = 0xFF000000u | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
}

#ifdef ZELVORA_IMAGE_SSSE3
// The same, sixteen pixels (48 bytes, read exactly) at a time.
__attribute__((target("ssse3"))) void BgrToRgb32Ssse3(const uint8_t* in, uint32_t* out, int width) {
    // Each 32-bit lane takes three consecutive source bytes; the -1 entries zero the fourth byte,
    // which the OR with opaque then sets to 0xFF.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    int x = 0;
    // Three 16-byte loads cover exactly the 48 bytes of sixteen pixels, so nothing past them is
    // read.
    for (; x + 16 <= width; x += 16, in += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
        // Four groups of twelve bytes, each spread to four pixels (a lambda would lose the
        // function's instruction set).
        const __m128i groups[4] = {a, _mm_alignr_epi8(b, a, 12), _mm_alignr_epi8(c, b, 8), _mm_srli_si128(c, 4)};
        // The groups start at bytes 0, 12, 24 and 36 of the 48. The alignr shifts by 12 and 8, and
        // the 4-byte right shift of c, line each group's four pixels up at the start of a
        // register.
        for (int g = 0; g < 4; ++g)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4 * g), _mm_or_si128(_mm_shuffle_epi8(groups[g], spread), opaque));
    }
    // Fewer than sixteen pixels remain here; the plain routine handles them.
    BgrToRgb32Plain(in, out + x, width - x);
}
#endif

void BgrToRgb32(const uint8_t* in, uint32_t* out, int width) {
#ifdef ZELVORA_IMAGE_SSSE3
    // The CPU check runs once, on the first call.
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) return BgrToRgb32Ssse3(in, out, width);
#endif
    BgrToRgb32Plain(in, out, width);
}

// Converts count pixels of row y from column x into out, as opaque 0xAARRGGBB.
void ConvertRow(const TBitmap& bitmap, int y, int x, int count, QRgb* out, std::vector<TColor>& colours) {
    const uint8_t* in = bitmap.ScanLine(y);
    if (bitmap.BitCount() == 24) {
        // 24-bit rows are read as three bytes per pixel in blue, green, red order.
        BgrToRgb32(in + size_t(x) * 3, out, count);
    } else if (bitmap.BitCount() == 32 && bitmap.Masks() == kMasks888) {
        const auto* in32 = reinterpret_cast<const uint32_t*>(in) + x;
        for (int i = 0; i < count; ++i) out[i] = in32[i] | 0xFF000000u;
    } else {
        // colours belongs to the caller, so one allocation serves all its rows.
        colours.resize(size_t(count));
        bitmap.ReadRow(y, x, count, colours.data());
        for (int i = 0; i < count; ++i)
            out[i] = qRgb(GetRValue(colours[size_t(i)]), GetGValue(colours[size_t(i)]), GetBValue(colours[size_t(i)]));
    }
}

// When the painter draws 1:1 onto a 32-bit image in memory (a window's backing store, an image
// being rendered into), the part's rows are converted straight into that image, inside the
// painter's clip and the system clip: what drawImage would do, without the intermediate rows.
// False when the painter is set up otherwise.
bool WriteIntoTarget(QPainter& painter, const TBitmap& bitmap, const QRect& part) {
    // The checks below reject any setup the direct write cannot reproduce. These are a non-raster
    // engine, a device other than an image, a format other than these two 32-bit ones, a pixel
    // ratio other than 1, opacity, another composition mode, or a transform beyond a whole-pixel
    // shift. For these opaque pixels, SourceOver equals a plain copy.
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    const QImage& target = *static_cast<QImage*>(device);
    if (target.format() != QImage::Format_RGB32 && target.format() != QImage::Format_ARGB32_Premultiplied) return false;
    if (target.devicePixelRatio() != 1.0 || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QTransform t = painter.deviceTransform();
    // A translation of (10, 20) is accepted; (10.5, 20) or any scale falls back to drawImage.
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy())) return false;
    const QPoint offset(int(t.dx()), int(t.dy()));
    // The clip is built in device pixels from four parts. The part is shifted by the translation
    // and met with the painter's clip, which clipRegion gives in logical coordinates and so is
    // shifted too. It is also met with the engine's system clip, if any, and the image bounds.
    QRegion clip(part.translated(offset));
    if (painter.hasClipping()) clip &= painter.clipRegion().translated(offset);
    const QRegion system = engine->systemClip();
    if (!system.isEmpty()) clip &= system;
    clip &= target.rect();
    std::vector<TColor> colours;
    // A QRegion iterates as non-overlapping rectangles, so each device pixel is written once.
    for (const QRect& r : clip)
        for (int y = r.top(); y <= r.bottom(); ++y) {
            // The engine writes through the same pointer; the image is not detached here.
            auto* out = reinterpret_cast<QRgb*>(const_cast<uchar*>(target.constScanLine(y))) + r.left();
            // Subtracting the offset maps device coordinates back to bitmap coordinates, which
            // stay inside the bitmap because the caller clipped the part to it.
            ConvertRow(bitmap, y - offset.y(), r.left() - offset.x(), r.width(), out, colours);
        }
    return true;
}

}  // namespace

void DrawBitmapPart(QPainter& painter, const TBitmap& bitmap, const QRect& part, QImage& band) {
    // Clipping to the bitmap first keeps every row and column read in range; a part entirely
    // outside it draws nothing.
    const QRect r = part & QRect(0, 0, bitmap.Width(), bitmap.Height());
    if (r.isEmpty() || WriteIntoTarget(painter, bitmap, r)) return;
    const int width = r.width();
    // Bands of about 256 KiB: the buffer stays small whatever the part's size.
    const int rows = std::clamp(65536 / width, 1, r.height());
    // The band only grows and is kept through the caller's reference across paints; a band in
    // another format is replaced.
    if (band.width() < width || band.height() < rows || band.format() != QImage::Format_RGB32)
        band = QImage(std::max(width, band.width()), std::max(rows, band.height()), QImage::Format_RGB32);
    std::vector<TColor> colours;
    for (int top = r.top(); top <= r.bottom(); top += rows) {
        const int count = std::min(rows, r.bottom() + 1 - top);
        for (int i = 0; i < count; ++i)
            ConvertRow(bitmap, top + i, r.left(), width, reinterpret_cast<QRgb*>(band.scanLine(i)), colours);
        // Only the top-left width by count area is copied, since the band may be larger than this
        // part.
        painter.drawImage(QPoint(r.left(), top), band, QRect(0, 0, width, count));
    }
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
    // Starts at 105 by 105 pixels.
    SetBounds(0, 0, 105, 105);
}

// Clearing pictureData_ means a picture set from code is not written out as Picture.Data; only
// bytes read from a stream are.
void TImage::SetPicture(const TBitmap& bitmap) {
    picture_.Assign(bitmap);
    pictureData_.clear();
    PictureChanged();
}

void TImage::PictureChanged() {
    FitToPicture();
    Invalidate();
}

// Turning AutoSize on resizes at once; turning it off keeps the current size.
void TImage::SetAutoSize(bool value) {
    autoSize_ = value;
    FitToPicture();
}

void TImage::FitToPicture() {
    // With AutoSize off or an empty picture the bounds are left alone.
    if (autoSize_ && !picture_.Empty()) SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
}

void TImage::Paint(QPainter& painter) {
    // Only the exposed part is read from the picture (the widget clips the painter to it).
    QRect part(0, 0, picture_.Width(), picture_.Height());
    // toAlignedRect rounds outward, so partly exposed pixels are still drawn.
    if (painter.hasClipping()) part &= painter.clipBoundingRect().toAlignedRect();
    DrawBitmapPart(painter, picture_, part, band_);
}

void TImage::PublishProperties(TPropertyList& p) {
    TGraphicControl::PublishProperties(p);
    p.Boolean("AutoSize", [this] { return AutoSize(); }, [this](bool v) { SetAutoSize(v); });
}

void TImage::DefineProperties(TFiler& filer) {
    TGraphicControl::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "Picture.Data",
        [this](TStream& s) {
            // The stream's bytes are read whole and decoded through a TBytesStream over them. They
            // are moved into pictureData_ only after LoadFromStream, while that stream still
            // points at them, so saving writes back exactly what was read.
            std::vector<uint8_t> bytes(size_t(s.Size()));
            s.ReadBuffer(bytes.data(), s.Size());
            TBitmap bitmap;
            TBytesStream stream(bytes.data(), int64_t(bytes.size()));
            bitmap.LoadFromStream(stream);
            picture_.Assign(bitmap);
            pictureData_ = std::move(bytes);
            PictureChanged();
        },
        [this](TStream& s) { s.WriteBuffer(pictureData_.data(), int64_t(pictureData_.size())); }, !pictureData_.empty());
}

}  // namespace zelvora
