// Playing metafiles with QPainter (see metafile_player.h).
//
// Both formats share one device context (DC): the objects selected into it, colours, modes,
// the mapping from logical units to the picture, the current position and a path being
// recorded. Windows metafiles (16-bit records) and enhanced metafiles (32-bit records) each
// read their records into calls on it.
//
// Mapping. A placeable Windows metafile maps its window (SetWindowOrg/SetWindowExt, else the
// header's bounding box) onto the target rectangle. An enhanced metafile maps its frame (the
// header's rclFrame, in 0.01 mm, on the reference device) onto the target rectangle; inside,
// the world transform, the mapping mode and window/viewport origins and extents apply as on
// the reference device. Text is drawn upright whatever the mapping's orientation, as GDI does.
//
// Safety: every read is checked against the record; point counts must fit in their record;
// object tables live in maps; fonts, pens and bitmaps are capped in size; the number of
// records is bounded by the data. A record that does not fit ends the playing.
#include "zelvora/picture/metafile_player.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "zelvora/imaging/bitmap.h"
#include "zelvora/imaging/metafile.h"
#include "zelvora/stream.h"

namespace zelvora {

namespace {

// The font height after mapping to the target is checked against this value; Text draws nothing
// above it or at 0.5 pixels and below.
constexpr double kMaxFontPixels = 1000;   // text larger than this on the target is not drawn
// CurrentPen divides this by the mapping's scale. For example, a width of 10 logical units at a
// scale of 1000 would be 10000 pixels, so it becomes 4.096 units, which is 4096 pixels.
constexpr double kMaxPenPixels = 4096;    // wider pens are drawn this wide
// 1 << 24 is 16,777,216. DecodeDib refuses a bitmap whose height alone, or whose width times
// height, is larger: 4096 by 4097 is refused.
constexpr int64_t kMaxBitmapPixels = 1 << 24;
// Save records made once this many states are stacked are ignored.
constexpr size_t kMaxSavedStates = 1024;

// Bounded little-endian reads of one record's parameters.
class Params {
public:
    // A view of one record's parameter bytes; nothing is copied.
    Params(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Size() const { return size_; }
    // The check is written as count <= size - offset after offset <= size, so the sum is never
    // formed and cannot overflow. For example, size 10, offset 8 and count 4 fails because 4 > 2.
    bool Has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }
    // A read that does not fit returns 0 and sets the sticky bad flag. The players check Bad()
    // after each record and stop playing once it is set.
    uint16_t U16(size_t at) const { return Has(at, 2) ? uint16_t(data_[at] | data_[at + 1] << 8) : Fail(); }
    int16_t I16(size_t at) const { return int16_t(U16(at)); }
    uint32_t U32(size_t at) const {
        return Has(at, 4) ? uint32_t(data_[at]) | uint32_t(data_[at + 1]) << 8 | uint32_t(data_[at + 2]) << 16 |
                                uint32_t(data_[at + 3]) << 24
                          : Fail();
    }
    int32_t I32(size_t at) const { return int32_t(U32(at)); }
    float F32(size_t at) const {
        uint32_t bits = U32(at);
        float f;
        std::memcpy(&f, &bits, 4);
        // NaN and infinite values read as 0, so no such value reaches a transform.
        return std::isfinite(f) ? f : 0.0f;
    }
    // At does no bounds check; every caller tests Has first or bounds the offset itself.
    const uint8_t* At(size_t at) const { return data_ + at; }
    bool Bad() const { return bad_; }

private:
    uint16_t Fail() const {
        bad_ = true;
        return 0;
    }
    const uint8_t* data_;
    size_t size_;
    // The flag is mutable so that const readers can record a failed read.
    mutable bool bad_ = false;
};

// For example, 0x000080FF gives red 0xFF, green 0x80 and blue 0.
QColor ColorRef(uint32_t value) {
    // 0x00BBGGRR; palette-relative and palette-index values draw their plain RGB colour.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// okOther entries take a slot in an object table, but Select ignores them, as it does okNone.
enum ObjectKind { okNone, okPen, okBrush, okFont, okOther };

struct Pen {
    int Style = 0;  // PS_SOLID 0, DASH 1, DOT 2, DASHDOT 3, DASHDOTDOT 4, NULL 5, INSIDEFRAME 6
    // CurrentPen turns any width of zero or below into a one-pixel cosmetic pen.
    double Width = 0;  // logical units; 0 is one pixel
    QColor Color = Qt::black;
    // CurrentPen maps 1 to square cap and bevel join, 2 to flat cap and miter join, and every
    // other value to round.
    int Cap = 0, Join = 0;  // extended pens: PS_ENDCAP_* >> 8, PS_JOIN_* >> 12
};
struct Brush {
    // Styles 3 and 5 draw Pattern, or plain grey when the pattern could not be decoded.
    int Style = 0;  // BS_SOLID 0, BS_NULL 1, BS_HATCHED 2, patterns 3 and 5
    QColor Color = Qt::white;
    // The hatch index is clamped to 0..5 when the brush is built.
    int Hatch = 0;
    QImage Pattern;
};
struct Font {
    double Height = 0;  // logical units; negative: character height, positive: cell height
    int Escapement = 0;  // tenths of a degree
    int Weight = 400;
    bool Italic = false, Underline = false, StrikeOut = false;
    QString Face;
};
// Each Object carries all three kinds, and Select reads only the member that matches Kind.
struct Object {
    ObjectKind Kind = okNone;
    Pen pen;
    Brush brush;
    Font font;
};

// Stock objects of GetStockObject, by index.
Object StockObject(uint32_t index) {
    Object o;
    switch (index) {
        // Indexes 0 to 4 are solid brushes going from white to black; index 2, for example, is
        // RGB(128, 128, 128).
        case 0: case 1: case 2: case 3: case 4: {
            static const int greys[] = {255, 192, 128, 64, 0};
            o.Kind = okBrush;
            o.brush.Color = QColor(greys[index], greys[index], greys[index]);
            break;
        }
        // Index 5 is a null brush, 6 a white pen, 7 the default black pen and 8 a null pen.
        case 5: o.Kind = okBrush; o.brush.Style = 1; break;
        case 6: o.Kind = okPen; o.pen.Color = Qt::white; break;
        case 7: o.Kind = okPen; break;
        case 8: o.Kind = okPen; o.pen.Style = 5; break;
        // These font indexes all get character height 12, and indexes 10, 11 and 16 get a
        // monospace face. Indexes 9, 15 and anything above 17 give okNone, which selects nothing.
        case 10: case 11: case 12: case 13: case 14: case 16: case 17:
            o.Kind = okFont;
            o.font.Height = -12;
            o.font.Face = (index == 10 || index == 11 || index == 16) ? "Monospace" : "Sans Serif";
            break;
        default: break;
    }
    return o;
}

QString WideText(const Params& p, size_t at, size_t count) {
    // count is compared with Size()/2 first so that count * 2 cannot overflow. A string that does
    // not fit gives an empty string without marking the record bad.
    if (count > p.Size() / 2 || !p.Has(at, count * 2)) return QString();
    QString text;
    text.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i) text.append(QChar(p.U16(at + 2 * i)));
    return text;
}

// A LOGFONT as stored at at: 16-bit fields and an 8-bit face name at 18 in Windows metafiles,
// 32-bit fields and a UTF-16 face name at 28 in enhanced metafiles.
Font ReadLogFont(const Params& p, size_t at, bool wide) {
    // The fields are 2 or 4 bytes wide. Height is field 0, escapement field 2 and weight field 4;
    // fields 1 and 3 are not read.
    const size_t field = wide ? 4 : 2;
    auto value = [&](size_t i) { return wide ? p.I32(at + field * i) : int32_t(p.I16(at + field * i)); };
    // Italic, underline and strike-out are single bytes just after the five fields: offsets 10 to
    // 12 in Windows metafiles and 20 to 22 in enhanced ones. A byte past the record reads as false
    // rather than failing.
    auto flag = [&](size_t offset) { return p.Has(at + offset, 1) && *p.At(at + offset) != 0; };
    Font font;
    font.Height = value(0);
    font.Escapement = value(2);
    font.Weight = value(4);
    font.Italic = flag(5 * field);
    font.Underline = flag(5 * field + 1);
    font.StrikeOut = flag(5 * field + 2);
    const size_t face = at + (wide ? 28 : 18), unit = wide ? 2 : 1;
    size_t n = 0;
    while (n < 32 && p.Has(face + unit * n, unit) && (wide ? p.U16(face + 2 * n) != 0 : *p.At(face + n) != 0)) ++n;
    font.Face = wide ? WideText(p, face, n)
                     : QString::fromLatin1(reinterpret_cast<const char*>(p.At(std::min(face, p.Size()))), qsizetype(n));
    return font;
}

// A device-independent bitmap (header, colour table, bits) as a QImage, through the BMP reader.
QImage DecodeDib(const uint8_t* data, size_t size) {
    // At least 40 bytes are required, or at least 12 when the first byte is 12, which is the short
    // header size read below.
    if (size < 40 && !(size >= 12 && data[0] == 12)) return QImage();
    Params p(data, size);
    const uint32_t headerSize = p.U32(0);
    int64_t width, height;
    int bitCount, compression = 0;
    // The 12-byte header has 16-bit width, height and bit count, and no compression field. Larger
    // headers have 32-bit width and height, the bit count at 14 and the compression at 16.
    if (headerSize == 12) {
        width = p.U16(4), height = p.I16(6), bitCount = p.U16(10);
    } else {
        width = p.I32(4), height = p.I32(8), bitCount = p.U16(14), compression = int(p.U32(16));
    }
    // A negative height is accepted, and its magnitude is used. A width of zero or below, a zero
    // height, a failed read or a size over the cap gives an empty image.
    if (p.Bad() || width <= 0 || height == 0 || std::llabs(height) > kMaxBitmapPixels ||
        width * std::llabs(height) > kMaxBitmapPixels)
        return QImage();
    // Rows the record must hold (uncompressed): a file that claims more is refused.
    const uint64_t stride = RowStride(uint64_t(width), bitCount);
    // For an uncompressed bitmap, the rows RowStride implies must fit in the whole buffer, header
    // included. For example, if a row takes 300 bytes and there are 10 rows, at least 3000 bytes
    // are needed.
    if (compression == 0 && bitCount > 0 && stride * uint64_t(std::llabs(height)) > uint64_t(size))
        return QImage();
    // A BMP file in memory: file header, then the DIB (the bits follow the colour table).
    std::vector<uint8_t> file(14);
    // Only the signature of the 14-byte file header is filled in; its other fields stay zero.
    file[0] = 'B', file[1] = 'M';
    file.insert(file.end(), data, data + size);
    // Any exception from the stream or the bitmap reader gives an empty image, so one bad bitmap
    // does not end the playing.
    try {
        TMemoryStream stream;
        stream.WriteBuffer(file.data(), int64_t(14 + size));
        stream.SetPosition(0);
        TBitmap bitmap;
        bitmap.LoadFromStream(stream);
        if (bitmap.Empty()) return QImage();
        // The pixels are copied row by row into RGB32, keeping red, green and blue only.
        QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
        std::vector<TColor> row(size_t(bitmap.Width()));
        for (int y = 0; y < bitmap.Height(); ++y) {
            bitmap.ReadRow(y, 0, bitmap.Width(), row.data());
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < bitmap.Width(); ++x) out[x] = qRgb(GetRValue(row[size_t(x)]), GetGValue(row[size_t(x)]), GetBValue(row[size_t(x)]));
        }
        return image;
    } catch (...) {
        return QImage();
    }
}

// A header and its bits stored apart (enhanced metafiles) joined into one DIB.
QImage DecodeDibParts(const Params& p, uint32_t offHeader, uint32_t sizeHeader, uint32_t offBits, uint32_t sizeBits) {
    // Both ranges must lie inside the record, and a zero-length header is refused. An offset made
    // huge by unsigned wrap-around fails Has, because it lies past the size.
    if (!p.Has(offHeader, sizeHeader) || !p.Has(offBits, sizeBits) || sizeHeader == 0) return QImage();
    // The header and the bits are copied into one buffer, so DecodeDib sees them in the usual
    // order, bits after header.
    std::vector<uint8_t> dib(p.At(offHeader), p.At(offHeader) + sizeHeader);
    dib.insert(dib.end(), p.At(offBits), p.At(offBits) + sizeBits);
    return DecodeDib(dib.data(), dib.size());
}

class DeviceContext {
public:
    // The caller's transform is kept as base_, and the painter is saved here and restored in the
    // destructor, so every change made while playing is undone when the player goes.
    DeviceContext(QPainter& painter, const QRect& outer)
        : painter_(painter), base_(painter.transform()), outer_(outer) {
        painter_.save();
        painter_.setRenderHint(QPainter::Antialiasing, true);
        painter_.setRenderHint(QPainter::TextAntialiasing, true);
        painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // toTarget_ is still the identity here until the player calls SetToTarget.
        Apply();
    }
    ~DeviceContext() { painter_.restore(); }

    struct State {
        Pen pen;
        Brush brush;
        Font font;
        QColor textColor = Qt::black, bkColor = Qt::white;
        bool opaque = true;  // background mode OPAQUE (2) rather than TRANSPARENT (1)
        Qt::FillRule fillRule = Qt::OddEvenFill;
        int textAlign = 0;
        int mapMode = 1;  // MM_TEXT
        QPointF windowOrg, viewportOrg;
        QSizeF windowExt{1, 1}, viewportExt{1, 1};
        bool windowExtSet = false;
        QTransform world;
        QPointF position;
        bool clipped = false;
        QPainterPath clip;  // in target coordinates
        int rop2 = 13;      // R2_COPYPEN
    };
    // The live drawing state; Save copies it whole and Restore replaces it.
    State s;
    // Units of the page for the fixed mapping modes: reference-device pixels per 0.1 mm etc.
    double PixelsPerMmX = 96 / 25.4, PixelsPerMmY = 96 / 25.4;

    // The transform from logical units to the target.
    QTransform LogicalToTarget() const {
        // Logical units pass through the world transform first, then the page mapping (shift by
        // the window origin, scale, shift by the viewport origin), then toTarget_, because Qt's
        // row-vector products apply the leftmost factor first.
        QTransform page;
        double sx = 1, sy = 1;
        switch (s.mapMode) {
            // At the default of 96 dpi, sx is 0.1 * 3.78 ≈ 0.378 target units per logical unit. sy
            // is negative, so y grows upward.
            case 2: sx = 0.1 * PixelsPerMmX, sy = -0.1 * PixelsPerMmY; break;           // MM_LOMETRIC
            case 3: sx = 0.01 * PixelsPerMmX, sy = -0.01 * PixelsPerMmY; break;         // MM_HIMETRIC
            case 4: sx = 0.254 * PixelsPerMmX, sy = -0.254 * PixelsPerMmY; break;       // MM_LOENGLISH
            case 5: sx = 0.0254 * PixelsPerMmX, sy = -0.0254 * PixelsPerMmY; break;     // MM_HIENGLISH
            case 6: sx = 25.4 / 1440 * PixelsPerMmX, sy = -25.4 / 1440 * PixelsPerMmY; break;  // MM_TWIPS
            case 7: case 8: {  // MM_ISOTROPIC, MM_ANISOTROPIC
                // A zero window extent gives a factor of 1 instead of a division by zero.
                sx = s.windowExt.width() ? s.viewportExt.width() / s.windowExt.width() : 1;
                sy = s.windowExt.height() ? s.viewportExt.height() / s.windowExt.height() : 1;
                // The isotropic mode uses the smaller magnitude on both axes and keeps each sign;
                // sx 2 and sy -0.5 become 0.5 and -0.5.
                if (s.mapMode == 7) {
                    double m = std::min(std::abs(sx), std::abs(sy));
                    sx = std::copysign(m, sx), sy = std::copysign(m, sy);
                }
                break;
            }
            default: break;
        }
        page.translate(s.viewportOrg.x(), s.viewportOrg.y());
        page.scale(sx, sy);
        page.translate(-s.windowOrg.x(), -s.windowOrg.y());
        return s.world * page * toTarget_;
    }

    void Apply() {
        QTransform t = LogicalToTarget();
        // A mapping that cannot be inverted, such as one scaled by a zero viewport extent, falls
        // back to toTarget_ alone, so Text and the clip code can still invert transform_.
        if (!t.isInvertible()) t = toTarget_;
        transform_ = t;
        // Points go through the logical mapping first and then the caller's transform.
        painter_.setTransform(t * base_);
    }
    const QTransform& ToTarget() const { return toTarget_; }
    // The players call this whenever the window or frame mapping changes, and Apply rebuilds the
    // full transform.
    void SetToTarget(const QTransform& t) {
        toTarget_ = t;
        Apply();
    }

    // --- objects ---
    void Select(const Object& o) {
        if (o.Kind == okPen) s.pen = o.pen;
        else if (o.Kind == okBrush) s.brush = o.brush;
        else if (o.Kind == okFont) s.font = o.font;
    }

    // --- state stack ---
    void Save() {
        if (saved_.size() < kMaxSavedStates) saved_.push_back(s);
    }
    // With which = -1, the top saved state (index size - 1) comes back; with which = 2, it is
    // saved_[1]. The chosen state and every state above it are popped.
    void Restore(int which) {
        // which < 0: relative to the top; > 0: an absolute level.
        int index = which < 0 ? int(saved_.size()) + which : which - 1;
        if (index < 0 || index >= int(saved_.size())) return;
        s = saved_[size_t(index)];
        saved_.resize(size_t(index));
        // The restored state carries its own mapping and clip, so both are re-applied to the
        // painter.
        Apply();
        ApplyClip();
    }

    // --- clipping (kept in target coordinates, as GDI keeps it in device units) ---
    void IntersectClip(const QRectF& logical) {
        QPainterPath path;
        // The rectangle is mapped to target coordinates now, so a later change of mapping does not
        // move the clip.
        path.addPolygon(transform_.map(QPolygonF(logical.normalized())));
        s.clip = s.clipped ? s.clip.intersected(path) : path;
        s.clipped = true;
        ApplyClip();
    }
    void ExcludeClip(const QRectF& logical) {
        QPainterPath path;
        path.addPolygon(transform_.map(QPolygonF(logical.normalized())));
        // With no clip yet, the subtraction starts from a 2e6-wide square that stands for
        // everything.
        if (!s.clipped) {
            s.clip = QPainterPath();
            s.clip.addRect(QRectF(-1e6, -1e6, 2e6, 2e6));
        }
        s.clip = s.clip.subtracted(path);
        s.clipped = true;
        ApplyClip();
    }
    void ClipToPath(const QPainterPath& logical, int mode) {
        QPainterPath path = transform_.map(logical);
        // Intersect, subtract and unite need an existing clip. With no clip yet, or for any other
        // mode, the path simply replaces the clip.
        if (mode == 1 && s.clipped) s.clip = s.clip.intersected(path);  // RGN_AND
        else if (mode == 4 && s.clipped) s.clip = s.clip.subtracted(path);  // RGN_DIFF
        else if (mode == 2 && s.clipped) s.clip = s.clip.united(path);  // RGN_OR
        else s.clip = path;
        s.clipped = true;
        ApplyClip();
    }
    void ResetClip() {
        s.clipped = false;
        s.clip = QPainterPath();
        ApplyClip();
    }
    void ApplyClip() {
        // The clip is kept in the painter's own coordinates: set it without the mapping.
        painter_.setTransform(base_);
        QPainterPath clip;
        clip.addRect(outer_);
        // The clip is always intersected with outer_, so drawing never leaves the target
        // rectangle.
        if (s.clipped) clip = clip.intersected(s.clip);
        painter_.setClipPath(clip);
        painter_.setTransform(transform_);
    }

    // --- drawing ---
    QPen CurrentPen() const {
        if (s.pen.Style == 5) return Qt::NoPen;
        QPen pen(s.pen.Color);
        double width = s.pen.Width;
        // A width of 0 is one pixel whatever the mapping.
        if (width <= 0) {
            pen.setWidthF(1);
            pen.setCosmetic(true);
        } else {
            // The square root of the determinant's magnitude is the mean scale of the two axes. It
            // turns the logical width into target pixels for the cap.
            const double scale = std::sqrt(std::abs(transform_.determinant()));
            if (scale > 0 && width * scale > kMaxPenPixels) width = kMaxPenPixels / scale;
            pen.setWidthF(width);
        }
        switch (s.pen.Style) {
            case 1: pen.setStyle(Qt::DashLine); break;
            case 2: pen.setStyle(Qt::DotLine); break;
            case 3: pen.setStyle(Qt::DashDotLine); break;
            case 4: pen.setStyle(Qt::DashDotDotLine); break;
            default: break;
        }
        // Cap and join values other than 1 and 2, including 0, become round.
        pen.setCapStyle(s.pen.Cap == 1 ? Qt::SquareCap : s.pen.Cap == 2 ? Qt::FlatCap : Qt::RoundCap);
        pen.setJoinStyle(s.pen.Join == 1 ? Qt::BevelJoin : s.pen.Join == 2 ? Qt::MiterJoin : Qt::RoundJoin);
        return pen;
    }
    QBrush CurrentBrush() const {
        switch (s.brush.Style) {
            case 1: return Qt::NoBrush;
            case 2: {
                static const Qt::BrushStyle hatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern, Qt::BDiagPattern,
                                                         Qt::CrossPattern, Qt::DiagCrossPattern};
                // The hatch index is clamped, so an index out of range still picks one of the six
                // patterns.
                return QBrush(s.brush.Color, hatches[std::clamp(s.brush.Hatch, 0, 5)]);
            }
            case 3: case 5:
                if (!s.brush.Pattern.isNull()) return QBrush(s.brush.Pattern);
                return QBrush(Qt::gray);
            default: return QBrush(s.brush.Color);
        }
    }

    // Draws (or, inside a path bracket, records) a shape.
    void Output(const QPainterPath& shape, bool fill, bool stroke) {
        // Inside a path bracket, shapes are only collected into path_; nothing is drawn until
        // DrawPath or SelectClipPath.
        if (inPath_) {
            path_.addPath(shape);
            return;
        }
        QPainterPath filled = shape;
        filled.setFillRule(s.fillRule);
        if (fill && s.brush.Style != 1) {
            // In opaque mode, a hatched brush first fills the shape with the background colour, so
            // the gaps between hatch lines are painted.
            if (s.brush.Style == 2 && s.opaque) painter_.fillPath(filled, s.bkColor);
            painter_.fillPath(filled, CurrentBrush());
        }
        if (stroke && s.pen.Style != 5) painter_.strokePath(shape, CurrentPen());
    }
    void Polyline(const QPolygonF& points) {
        // A polyline with fewer than 2 points draws nothing, but inside a path bracket even a
        // single point is added.
        if (points.size() < 2 && !inPath_) return;
        QPainterPath path;
        path.addPolygon(points);
        Output(path, false, true);
    }
    void Polygon(const QPolygonF& points) {
        QPainterPath path;
        path.addPolygon(points);
        path.closeSubpath();
        Output(path, true, true);
    }
    void PolyPolygon(const std::vector<QPolygonF>& polygons) {
        QPainterPath path;
        for (const QPolygonF& p : polygons) {
            path.addPolygon(p);
            path.closeSubpath();
        }
        Output(path, true, true);
    }
    void Rectangle(const QRectF& r) {
        QPainterPath path;
        path.addRect(r.normalized());
        Output(path, true, true);
    }
    void RoundRect(const QRectF& r, double w, double h) {
        QPainterPath path;
        path.addRoundedRect(r.normalized(), std::abs(w) / 2, std::abs(h) / 2);
        Output(path, true, true);
    }
    void Ellipse(const QRectF& r) {
        QPainterPath path;
        path.addEllipse(r.normalized());
        Output(path, true, true);
    }
    // kind: 0 arc, 1 chord, 2 pie.
    void Arc(const QRectF& box, QPointF start, QPointF end, int kind) {
        const QRectF r = box.normalized();
        if (r.isEmpty()) return;
        const QPointF c = r.center();
        auto angle = [&](QPointF p) {
            // Scaling dy by the width and dx by the height gives the parametric angle that arcTo
            // expects on a non-circular ellipse. y is negated because Qt's angles run
            // counter-clockwise with y pointing down.
            return std::atan2(-(p.y() - c.y()) * r.width(), (p.x() - c.x()) * r.height()) * 180 / M_PI;
        };
        double a0 = angle(start), span = angle(end) - a0;
        while (span <= 0) span += 360;
        QPainterPath path;
        if (kind == 2) {
            // A pie starts at the centre, so closing the path adds both radii; a chord closes
            // straight between the arc's ends.
            path.moveTo(c);
            path.arcTo(r, a0, span);
            path.closeSubpath();
        } else {
            path.arcMoveTo(r, a0);
            path.arcTo(r, a0, span);
            if (kind == 1) path.closeSubpath();
        }
        // Arcs are stroked only, while chords and pies are also filled.
        Output(path, kind != 0, true);
    }
    void MoveTo(QPointF p) {
        s.position = p;
        // Inside a bracket, a move starts a new subpath.
        if (inPath_) path_.moveTo(p);
    }
    void LineTo(QPointF p) {
        if (inPath_) {
            // The first line in an empty bracket starts from the current position.
            if (path_.elementCount() == 0) path_.moveTo(s.position);
            path_.lineTo(p);
        } else if (s.pen.Style != 5) {
            QPainterPath path;
            path.moveTo(s.position);
            path.lineTo(p);
            painter_.strokePath(path, CurrentPen());
        }
        s.position = p;
    }
    void PolyBezier(const QPolygonF& points, bool fromCurrent) {
        QPainterPath path;
        int i = 0;
        // In the "from current" form, the current position is the start point. Otherwise the first
        // given point is, and each following group of 3 points adds one curve; 7 points, for
        // example, give a start and 2 curves.
        if (fromCurrent) path.moveTo(s.position);
        else if (!points.isEmpty()) path.moveTo(points[i++]);
        // Points left over after the last complete group of 3 are ignored.
        for (; i + 2 < points.size(); i += 3) path.cubicTo(points[i], points[i + 1], points[i + 2]);
        // Only the "from current" form moves the current position.
        if (fromCurrent && !points.isEmpty()) s.position = points.back();
        if (inPath_ && fromCurrent) {
            // Inside a bracket, the curve is joined onto the path being recorded rather than
            // starting a new subpath.
            if (path_.elementCount() == 0) path_.moveTo(path.elementAt(0));
            path_.connectPath(path);
            return;
        }
        Output(path, false, true);
    }
    void PolylineTo(const QPolygonF& points) {
        // Each point goes through LineTo, so the position advances and the bracket is honoured
        // point by point.
        for (const QPointF& p : points) LineTo(p);
    }

    // Paths.
    void BeginPath() {
        inPath_ = true;
        // Starting a bracket discards any path left unused from an earlier one.
        path_ = QPainterPath();
    }
    // The recorded path stays in path_ for a later draw or clip-select record.
    void EndPath() { inPath_ = false; }
    void CloseFigure() {
        if (inPath_) path_.closeSubpath();
    }
    void DrawPath(bool fill, bool stroke) {
        inPath_ = false;
        Output(path_, fill, stroke);
        path_ = QPainterPath();
    }
    void SelectClipPath(int mode) {
        inPath_ = false;
        ClipToPath(path_, mode);
        path_ = QPainterPath();
    }

    // Text at a logical point (or the current position with TA_UPDATECP).
    void Text(QPointF at, const QString& text, const QRectF* opaqueRect) {
        if (text.isEmpty()) return;
        // Bit 1 of the alignment makes the text start at the current position and ignore the given
        // point.
        const bool updateCp = (s.textAlign & 1) != 0;
        if (updateCp) at = s.position;
        const QPointF device = transform_.map(at);
        // The font's size on the target.
        const double scaleY = std::hypot(transform_.m21(), transform_.m22());
        double height = std::abs(s.font.Height) * scaleY;
        // A zero height is drawn as 12 logical units.
        if (s.font.Height == 0) height = 12 * scaleY;
        if (!(height > 0.5) || height > kMaxFontPixels) return;
        QFont font(s.font.Face.isEmpty() ? QString("Sans Serif") : s.font.Face);
        font.setPixelSize(std::max(1, int(std::lround(height))));
        if (s.font.Height > 0) {
            // Cell height: the em is what remains without the internal leading.
            const QFontMetricsF m(font);
            // For a cell height of 20 pixels, whose font measures 24 pixels at that size, the em
            // becomes 20 * 20 / 24 ≈ 16.7, rounded to 17 pixels.
            if (m.height() > 0) font.setPixelSize(std::max(1, int(std::lround(height * height / m.height()))));
        }
        // Weights from -9 to 9, 0 included, mean the default of 400. Any other weight is clamped
        // to 100..900; 700, for example, stays 700.
        font.setWeight(QFont::Weight(std::clamp(s.font.Weight / 10 * 10 == 0 ? 400 : s.font.Weight, 100, 900)));
        font.setItalic(s.font.Italic);
        font.setUnderline(s.font.Underline);
        font.setStrikeOut(s.font.StrikeOut);
        const QFontMetricsF metrics(font);
        const double width = metrics.horizontalAdvance(text);
        double x = 0, y = 0;
        // Bits 2 and 4 pick right (2) or centre (6), and the text is shifted left by its width or
        // half of it.
        switch (s.textAlign & 6) {
            case 2: x = -width; break;       // TA_RIGHT
            case 6: x = -width / 2; break;   // TA_CENTER
            default: break;
        }
        // Mask 24 picks bottom (8) or baseline (24), and anything else aligns the top.
        switch (s.textAlign & 24) {
            case 8: y = -metrics.descent(); break;  // TA_BOTTOM
            case 24: y = 0; break;                  // TA_BASELINE
            default: y = metrics.ascent(); break;   // TA_TOP
        }
        painter_.save();
        // The opaque box is in logical units, so it is filled while the logical mapping is still
        // set.
        if (opaqueRect) painter_.fillRect(*opaqueRect, s.bkColor);
        // Only the frame mapping is kept from here on, so text stays upright even when the logical
        // mapping flips an axis. The anchor is the logical point's target position carried back
        // through toTarget_.
        painter_.setTransform(toTarget_ * base_);
        const QTransform targetInverse = toTarget_.inverted();
        const QPointF origin = targetInverse.map(device);
        painter_.translate(origin);
        // Escapement turns the text counter-clockwise on the screen.
        if (s.font.Escapement) painter_.rotate(-s.font.Escapement / 10.0);
        // The target transform may scale; undo it so the font keeps its target size.
        const double ts = std::hypot(toTarget_.m21(), toTarget_.m22());
        // Dividing out the frame's vertical scale makes the pixel size chosen above the size on
        // the target.
        if (ts > 0) painter_.scale(1 / ts, 1 / ts);
        painter_.setFont(font);
        // In opaque mode without an explicit box, a box of the text's width and line height is
        // filled behind the glyphs.
        if (s.opaque && !opaqueRect) painter_.fillRect(QRectF(x, y - metrics.ascent(), width, metrics.height()), s.bkColor);
        painter_.setPen(s.textColor);
        painter_.drawText(QPointF(x, y), text);
        painter_.restore();
        // With the current-position bit, the position moves right by the text's width in target
        // units, mapped back to logical units.
        if (updateCp) s.position = transform_.inverted().map(device + QPointF(width, 0));
    }

    void Bitmap(const QRectF& dest, const QImage& image, const QRectF& source) {
        if (image.isNull()) return;
        // A null source rectangle means the whole image.
        painter_.drawImage(dest, image, source.isNull() ? QRectF(image.rect()) : source);
    }
    // PatBlt and the pattern-only raster operations of BitBlt.
    void PatBlt(const QRectF& r, uint32_t rop) {
        switch (rop) {
            case 0x00F00021: painter_.fillRect(r.normalized(), CurrentBrush()); break;  // PATCOPY
            case 0x00000042: painter_.fillRect(r.normalized(), Qt::black); break;       // BLACKNESS
            case 0x00FF0062: painter_.fillRect(r.normalized(), Qt::white); break;       // WHITENESS
            // Other raster operations draw nothing.
            default: break;
        }
    }

private:
    QPainter& painter_;
    QTransform base_;  // the caller's transform
    QRect outer_;      // the target rectangle, the outermost clip
    // Maps the picture's own coordinate space (the window or frame) onto the target rectangle.
    QTransform toTarget_;
    // The logical-to-target mapping last applied, without the caller's transform.
    QTransform transform_;
    std::vector<State> saved_;
    // Whether a path bracket is open; path_ holds what it has recorded so far.
    bool inPath_ = false;
    QPainterPath path_;
};

// --- Windows metafiles -------------------------------------------------------------------

class WmfPlayer {
public:
    WmfPlayer(QPainter& painter, const QRect& rect, const TMetafileBody& body)
        : body_(body), rect_(rect), dc_(painter, rect) {}

    void Play() {
        Params header(body_.Data, body_.Size);
        if (header.Size() < 18) return;
        // The header length is stored in 16-bit words, and word 5 holds the object count that
        // sizes the object table.
        const size_t headerBytes = size_t(header.U16(2)) * 2;
        maxObjects_ = header.U16(10);
        // The window starts as the bounding box.
        window_ = body_.Bounds.isValid() ? QRectF(body_.Bounds) : QRectF(0, 0, 1, 1);
        MapWindow();
        size_t at = std::max<size_t>(headerBytes, 18);
        // Each record is a 32-bit size in words and a 16-bit function, then its parameters. A size
        // of 5 words, for example, is 10 bytes, 4 of them parameters.
        while (at + 6 <= body_.Size) {
            Params r(body_.Data + at, body_.Size - at);
            const uint64_t words = r.U32(0);
            const uint16_t function = r.U16(4);
            // Fewer than 3 words, or a record running past the data, ends the playing.
            if (words < 3 || words * 2 > body_.Size - at) return;
            if (function == 0) return;  // EOF
            Params p(body_.Data + at + 6, size_t(words * 2 - 6));
            Record(function, p);
            // A parameter read past its own record ends the playing.
            if (p.Bad()) return;
            at += size_t(words * 2);
        }
    }

private:
    void MapWindow() {
        // The window (origin and extent, logical units) fills the target rectangle.
        QTransform t;
        const double w = window_.width() ? window_.width() : 1, h = window_.height() ? window_.height() : 1;
        t.translate(rect_.x(), rect_.y());
        // The window (0, 0, 1000, 500) on the target (10, 20, 200, 100) scales by 0.2 on both
        // axes, and (1000, 500) lands on (210, 120).
        t.scale(rect_.width() / w, rect_.height() / h);
        t.translate(-window_.x(), -window_.y());
        dc_.SetToTarget(t);
    }
    QPointF Pt(const Params& p, size_t at) const { return QPointF(p.I16(at), p.I16(at + 2)); }
    // Rectangles are stored bottom, right, top, left.
    QRectF Box(const Params& p, size_t at) const {
        return QRectF(QPointF(p.I16(at + 6), p.I16(at + 4)), QPointF(p.I16(at + 2), p.I16(at)));
    }
    QPolygonF Points(const Params& p, size_t at, size_t count) const {
        QPolygonF poly;
        // The count comes from 16 bits, so count * 4 cannot overflow. A misfit reads at Size() to
        // mark the record bad, which ends the playing.
        if (!p.Has(at, count * 4)) {
            (void)p.U32(p.Size());  // marks the record bad
            return poly;
        }
        poly.reserve(qsizetype(count));
        for (size_t i = 0; i < count; ++i) poly << QPointF(p.I16(at + 4 * i), p.I16(at + 4 * i + 2));
        return poly;
    }
    void AddObject(const Object& o) {
        // The lowest free slot of the table.
        int slot = 0;
        while (objects_.count(slot)) ++slot;
        // The table holds the header's count (at least 1) plus 64 slots. A header count of 10
        // allows slots 0 to 73, and objects beyond that are dropped.
        if (slot >= std::max<int>(maxObjects_, 1) + 64) return;
        objects_[slot] = o;
    }
    QString Text(const Params& p, size_t at, size_t count) const {
        if (!p.Has(at, count)) return QString();
        // Single-byte text is read as Latin-1.
        return QString::fromLatin1(reinterpret_cast<const char*>(p.At(at)), qsizetype(count));
    }

    void Record(uint16_t function, const Params& p) {
        DeviceContext::State& s = dc_.s;
        switch (function) {
            case 0x0103: s.mapMode = p.I16(0); break;  // only MM_ANISOTROPIC-like window mapping is used
            // Background mode 2 is opaque, and any other value is transparent.
            case 0x0102: s.opaque = p.U16(0) == 2; break;
            case 0x0201: s.bkColor = ColorRef(p.U32(0)); break;
            case 0x0209: s.textColor = ColorRef(p.U32(0)); break;
            case 0x012E: s.textAlign = p.U16(0); break;
            // Fill mode 2 is winding, and any other value is odd-even.
            case 0x0106: s.fillRule = p.U16(0) == 2 ? Qt::WindingFill : Qt::OddEvenFill; break;
            // These records store y before x. Every window change rebuilds the target mapping.
            case 0x020B: window_.moveTopLeft(QPointF(p.I16(2), p.I16(0))); MapWindow(); break;  // SETWINDOWORG
            case 0x020C: window_.setSize(QSizeF(p.I16(2), p.I16(0))); MapWindow(); break;       // SETWINDOWEXT
            case 0x020F: window_.translate(p.I16(2), p.I16(0)); MapWindow(); break;             // OFFSETWINDOWORG
            case 0x02FA: {  // CREATEPENINDIRECT
                Object o;
                o.Kind = okPen;
                // The style word gives the line style in its low 4 bits and cap and join in bits 8
                // and 12. The width is the first 16-bit value after it, and the colour follows at
                // 6.
                o.pen.Style = p.U16(0) & 0x0F;
                o.pen.Width = p.I16(2);
                o.pen.Color = ColorRef(p.U32(6));
                o.pen.Cap = (p.U16(0) >> 8) & 0x0F;
                o.pen.Join = (p.U16(0) >> 12) & 0x0F;
                AddObject(o);
                break;
            }
            case 0x02FC: {  // CREATEBRUSHINDIRECT
                Object o;
                o.Kind = okBrush;
                o.brush.Style = p.U16(0);
                o.brush.Color = ColorRef(p.U32(2));
                o.brush.Hatch = p.U16(6);
                AddObject(o);
                break;
            }
            case 0x02FB: {  // CREATEFONTINDIRECT
                Object o;
                o.Kind = okFont;
                o.font = ReadLogFont(p, 0, false);
                AddObject(o);
                break;
            }
            case 0x0142: {  // DIBCREATEPATTERNBRUSH
                Object o;
                o.Kind = okBrush;
                o.brush.Style = 3;
                // Four parameter bytes come before the bitmap; a record no larger than that gives
                // a pattern brush with no image, drawn grey.
                if (p.Size() > 4) o.brush.Pattern = DecodeDib(p.At(4), p.Size() - 4);
                AddObject(o);
                break;
            }
            // These records keep a table slot but nothing usable, so later slot numbers still line
            // up.
            case 0x00F7: case 0x01F9: case 0x06FF: AddObject(Object{okOther, {}, {}, {}}); break;
            case 0x012D: {  // SELECTOBJECT
                auto it = objects_.find(p.U16(0));
                // An index with no object, such as a deleted one, is ignored.
                if (it != objects_.end()) dc_.Select(it->second);
                break;
            }
            case 0x01F0: objects_.erase(p.U16(0)); break;  // DELETEOBJECT
            // The point is stored y first, then x.
            case 0x0214: dc_.MoveTo(QPointF(p.I16(2), p.I16(0))); break;
            case 0x0213: dc_.LineTo(QPointF(p.I16(2), p.I16(0))); break;
            // The point count is at 0 and the points start at 2.
            case 0x0325: dc_.Polyline(Points(p, 2, p.U16(0))); break;
            case 0x0324: dc_.Polygon(Points(p, 2, p.U16(0))); break;
            case 0x0538: {  // POLYPOLYGON
                const size_t count = p.U16(0);
                // The per-polygon counts must fit, or the record is marked bad and the playing
                // ends.
                if (!p.Has(2, count * 2)) return (void)p.U32(p.Size());
                std::vector<QPolygonF> polygons;
                // The points of all polygons follow the counts in one run, taken in order.
                size_t at = 2 + count * 2;
                for (size_t i = 0; i < count && !p.Bad(); ++i) {
                    const size_t n = p.U16(2 + 2 * i);
                    polygons.push_back(Points(p, at, n));
                    at += n * 4;
                }
                if (!p.Bad()) dc_.PolyPolygon(polygons);
                break;
            }
            case 0x041B: dc_.Rectangle(Box(p, 0)); break;
            case 0x061C: dc_.RoundRect(Box(p, 4), p.I16(2), p.I16(0)); break;
            case 0x0418: dc_.Ellipse(Box(p, 0)); break;
            // The parameters run in reverse: end point, start point, then the box.
            case 0x0817: case 0x0830: case 0x081A:  // ARC, CHORD, PIE: end, start, box
                dc_.Arc(Box(p, 8), QPointF(p.I16(6), p.I16(4)), QPointF(p.I16(2), p.I16(0)),
                        function == 0x0817 ? 0 : function == 0x0830 ? 1 : 2);
                break;
            case 0x0521: {  // TEXTOUT
                const size_t n = p.U16(0);
                // The string is padded to an even length. For 5 characters it takes 6 bytes, so y
                // is read at 8 and x at 10.
                const size_t at = 2 + ((n + 1) & ~size_t(1));
                dc_.Text(QPointF(p.I16(at + 2), p.I16(at)), Text(p, 2, n), nullptr);
                break;
            }
            case 0x0A32: {  // EXTTEXTOUT
                const QPointF at(p.I16(2), p.I16(0));
                const size_t n = p.U16(4);
                const uint16_t options = p.U16(6);
                size_t text = 8;
                QRectF box;
                // Either option bit means a rectangle sits before the string, but only bit 2 makes
                // it an opaque box filled with the background colour.
                if (options & 0x0006) {
                    box = QRectF(QPointF(p.I16(8), p.I16(10)), QPointF(p.I16(12), p.I16(14)));
                    text = 16;
                }
                dc_.Text(at, Text(p, text, n), (options & 0x0002) ? &box : nullptr);
                break;
            }
            case 0x0416: dc_.IntersectClip(Box(p, 0)); break;
            case 0x0415: dc_.ExcludeClip(Box(p, 0)); break;
            case 0x012C: dc_.ResetClip(); break;  // SELECTCLIPREGION (region objects are not kept)
            case 0x001E: dc_.Save(); break;
            case 0x0127: {
                // A negative value restores relative to the top, and a positive one restores an
                // absolute level.
                dc_.Restore(p.I16(0));
                break;
            }
            case 0x061D: {  // PATBLT: rop, height, width, y, x
                // The raster operation comes first, then height, width, y and x.
                dc_.PatBlt(QRectF(p.I16(10), p.I16(8), p.I16(6), p.I16(4)), p.U32(0));
                break;
            }
            case 0x0B41: {  // DIBSTRETCHBLT: rop, src h, w, y, x, dest h, w, y, x, DIB
                // A record with no bitmap after its fields is handled as a pattern fill.
                if (p.Size() <= 22) {
                    dc_.PatBlt(QRectF(p.I16(18 - 2), p.I16(14), p.I16(12), p.I16(10)), p.U32(0));
                    break;
                }
                const QRectF source(p.I16(10), p.I16(8), p.I16(6), p.I16(4));
                const QRectF dest(p.I16(18), p.I16(16), p.I16(14), p.I16(12));
                dc_.Bitmap(dest, DecodeDib(p.At(20), p.Size() - 20), source);
                break;
            }
            case 0x0F43: {  // STRETCHDIB: rop, usage, src h, w, y, x, dest h, w, y, x, DIB
                const QRectF source(p.I16(12), p.I16(10), p.I16(8), p.I16(6));
                const QRectF dest(p.I16(20), p.I16(18), p.I16(16), p.I16(14));
                if (p.Size() > 22) dc_.Bitmap(dest, DecodeDib(p.At(22), p.Size() - 22), source);
                break;
            }
            case 0x0940: {  // DIBBITBLT: rop, y src, x src, h, w, y, x, DIB
                if (p.Size() <= 18) break;
                const QRectF dest(p.I16(14), p.I16(12), p.I16(10), p.I16(8));
                // The source takes the same width and height as the destination.
                const QRectF source(p.I16(6), p.I16(4), p.I16(10), p.I16(8));
                dc_.Bitmap(dest, DecodeDib(p.At(16), p.Size() - 16), source);
                break;
            }
            default: break;
        }
    }

    const TMetafileBody& body_;
    QRect rect_;
    DeviceContext dc_;
    QRectF window_;
    int maxObjects_ = 0;
    std::map<int, Object> objects_;
};

// --- enhanced metafiles ------------------------------------------------------------------

class EmfPlayer {
public:
    EmfPlayer(QPainter& painter, const QRect& rect, const TMetafileBody& body)
        : body_(body), rect_(rect), dc_(painter, rect) {}

    void Play() {
        Params h(body_.Data, body_.Size);
        // The data must hold at least 88 bytes and begin with a header record, type 1.
        if (h.Size() < 88 || h.U32(0) != 1) return;
        // rclFrame (0.01 mm) on the reference device (szlDevice pixels over szlMillimeters).
        const QRectF frame(QPointF(h.I32(24), h.I32(28)), QPointF(h.I32(32), h.I32(36)));
        const double devW = h.I32(72), devH = h.I32(76), mmW = h.I32(80), mmH = h.I32(84);
        if (devW > 0 && devH > 0 && mmW > 0 && mmH > 0) {
            dc_.PixelsPerMmX = devW / mmW;
            // For example, a device of 1920 pixels over 508 mm gives about 3.78 pixels per
            // millimetre.
            dc_.PixelsPerMmY = devH / mmH;
        }
        // Dividing the 0.01 mm frame by 100 gives millimetres. An A4 width of 21000 at 3.78 is
        // about 794 reference pixels.
        QRectF device(frame.x() / 100 * dc_.PixelsPerMmX, frame.y() / 100 * dc_.PixelsPerMmY,
                      frame.width() / 100 * dc_.PixelsPerMmX, frame.height() / 100 * dc_.PixelsPerMmY);
        if (!(device.width() > 0) || !(device.height() > 0)) {
            // With no usable frame, the inclusive device bounds are used, so the right and bottom
            // get 1 added.
            const QRectF bounds(QPointF(h.I32(8), h.I32(12)), QPointF(h.I32(16) + 1, h.I32(20) + 1));
            device = bounds;
        }
        if (!(device.width() > 0) || !(device.height() > 0)) return;
        QTransform t;
        t.translate(rect_.x(), rect_.y());
        t.scale(rect_.width() / device.width(), rect_.height() / device.height());
        t.translate(-device.x(), -device.y());
        dc_.SetToTarget(t);

        // The header record is played too; its type is not handled in Record, so it does nothing.
        size_t at = 0;
        while (at + 8 <= body_.Size) {
            Params r(body_.Data + at, body_.Size - at);
            const uint32_t type = r.U32(0), size = r.U32(4);
            // The size must be at least 8, a multiple of 4, and fit in the data, or the playing
            // ends.
            if (size < 8 || size % 4 != 0 || size > body_.Size - at) return;
            if (type == 14) return;  // EOF
            Params p(body_.Data + at + 8, size - 8);
            Record(type, p);
            if (p.Bad()) return;
            at += size;
        }
    }

private:
    // Rectangles are stored as left, top, right, bottom.
    QRectF Box(const Params& p, size_t at) const {
        return QRectF(QPointF(p.I32(at), p.I32(at + 4)), QPointF(p.I32(at + 8), p.I32(at + 12)));
    }
    QPointF Pt(const Params& p, size_t at) const { return QPointF(p.I32(at), p.I32(at + 4)); }
    // Points after a 16-byte bounds: count, then 32- or 16-bit pairs.
    QPolygonF Points(const Params& p, size_t at, size_t count, bool small) const {
        QPolygonF poly;
        const size_t bytes = small ? 4 : 8;
        // The count is compared with Size() / bytes first, so count * bytes cannot overflow.
        if (count > p.Size() / bytes || !p.Has(at, count * bytes)) {
            (void)p.U32(p.Size());
            return poly;
        }
        poly.reserve(qsizetype(count));
        for (size_t i = 0; i < count; ++i)
            poly << (small ? QPointF(p.I16(at + 4 * i), p.I16(at + 4 * i + 2)) : QPointF(p.I32(at + 8 * i), p.I32(at + 8 * i + 4)));
        return poly;
    }
    std::vector<QPolygonF> PolyPoints(const Params& p, bool small) const {
        // bounds, number of polygons, total points, counts, points
        const size_t polys = p.U32(16), total = p.U32(20);
        std::vector<QPolygonF> result;
        // The per-polygon counts come after the 16-byte bounds and two totals, and all points
        // follow them in one run.
        if (polys > p.Size() / 4 || !p.Has(24, polys * 4)) return (void)p.U32(p.Size()), result;
        QPolygonF all = Points(p, 24 + polys * 4, total, small);
        if (p.Bad()) return result;
        size_t used = 0;
        for (size_t i = 0; i < polys; ++i) {
            const size_t n = p.U32(24 + 4 * i);
            // A count larger than the points left stops here and keeps the polygons already built.
            // Counts 3 and 4 with 7 points give points 0 to 2 and 3 to 6.
            if (n > size_t(all.size()) - used) return result;
            result.push_back(all.mid(qsizetype(used), qsizetype(n)));
            used += n;
        }
        return result;
    }
    QTransform XForm(const Params& p, size_t at) const {
        // The six floats fill m11, m12, m21, m22, dx and dy in the order they are stored.
        return QTransform(p.F32(at), p.F32(at + 4), p.F32(at + 8), p.F32(at + 12), p.F32(at + 16), p.F32(at + 20));
    }

    void Record(uint32_t type, const Params& p) {
        DeviceContext::State& s = dc_.s;
        switch (type) {
            // The points start at 20, after the 16-byte bounds and the 32-bit count. The second
            // argument in each pair picks 16-bit points, and the last picks drawing from the
            // current position.
            case 2: dc_.PolyBezier(Points(p, 20, p.U32(16), false), false); break;
            case 85: dc_.PolyBezier(Points(p, 20, p.U32(16), true), false); break;
            case 5: dc_.PolyBezier(Points(p, 20, p.U32(16), false), true); break;
            case 88: dc_.PolyBezier(Points(p, 20, p.U32(16), true), true); break;
            case 3: dc_.Polygon(Points(p, 20, p.U32(16), false)); break;
            case 86: dc_.Polygon(Points(p, 20, p.U32(16), true)); break;
            case 4: dc_.Polyline(Points(p, 20, p.U32(16), false)); break;
            case 87: dc_.Polyline(Points(p, 20, p.U32(16), true)); break;
            case 6: dc_.PolylineTo(Points(p, 20, p.U32(16), false)); break;
            case 89: dc_.PolylineTo(Points(p, 20, p.U32(16), true)); break;
            case 7: case 90:
                // Each polygon of a poly-polyline is drawn as a separate polyline.
                for (const QPolygonF& poly : PolyPoints(p, type == 90)) dc_.Polyline(poly);
                break;
            case 8: case 91: dc_.PolyPolygon(PolyPoints(p, type == 91)); break;
            // Every mapping change is applied at once, so later records draw under it.
            case 9: s.windowExt = QSizeF(p.I32(0), p.I32(4)); dc_.Apply(); break;
            case 10: s.windowOrg = Pt(p, 0); dc_.Apply(); break;
            case 11: s.viewportExt = QSizeF(p.I32(0), p.I32(4)); dc_.Apply(); break;
            case 12: s.viewportOrg = Pt(p, 0); dc_.Apply(); break;
            case 17: s.mapMode = int(p.U32(0)); dc_.Apply(); break;
            case 18: s.opaque = p.U32(0) == 2; break;
            case 19: s.fillRule = p.U32(0) == 2 ? Qt::WindingFill : Qt::OddEvenFill; break;
            case 22: s.textAlign = int(p.U32(0)); break;
            case 24: s.textColor = ColorRef(p.U32(0)); break;
            case 25: s.bkColor = ColorRef(p.U32(0)); break;
            case 27: dc_.MoveTo(Pt(p, 0)); break;
            case 54: dc_.LineTo(Pt(p, 0)); break;
            case 29: dc_.ExcludeClip(Box(p, 0)); break;
            case 30: dc_.IntersectClip(Box(p, 0)); break;
            case 33: dc_.Save(); break;
            case 34: dc_.Restore(p.I32(0)); break;
            case 35: s.world = XForm(p, 0); dc_.Apply(); break;
            case 36: {  // MODIFYWORLDTRANSFORM: identity, left multiply, right multiply, set
                const QTransform x = XForm(p, 0);
                switch (p.U32(24)) {
                    case 1: s.world = QTransform(); break;
                    // With Qt's row vectors, x * world applies x first, and world * x applies it
                    // last.
                    case 2: s.world = x * s.world; break;
                    case 3: s.world = s.world * x; break;
                    case 4: s.world = x; break;
                    default: break;
                }
                dc_.Apply();
                break;
            }
            case 37: {  // SELECTOBJECT
                const uint32_t index = p.U32(0);
                // The high bit marks a stock object, and the remaining bits give its index.
                if (index & 0x80000000u) {
                    dc_.Select(StockObject(index & 0x7FFFFFFF));
                } else {
                    auto it = objects_.find(index);
                    if (it != objects_.end()) dc_.Select(it->second);
                }
                break;
            }
            case 38: {  // CREATEPEN: index, style, width (x, y), colour
                Object o;
                o.Kind = okPen;
                o.pen.Style = int(p.U32(4) & 0x0F);
                // Only the x width at 8 is used, and the colour is read at 16.
                o.pen.Width = p.I32(8);
                o.pen.Color = ColorRef(p.U32(16));
                Store(p.U32(0), o);
                break;
            }
            case 95: {  // EXTCREATEPEN: index, offBmi, cbBmi, offBits, cbBits, style, width, brush style, colour
                Object o;
                o.Kind = okPen;
                const uint32_t style = p.U32(20);
                o.pen.Style = int(style & 0x0F);
                o.pen.Cap = int((style >> 8) & 0x0F);
                o.pen.Join = int((style >> 12) & 0x0F);
                // Only a pen with bit 0x00010000 set has a width. Every other pen gets 0, which
                // draws one pixel.
                o.pen.Width = (style & 0x00010000) ? p.U32(24) : 0;  // geometric pens have a width
                // A null brush style makes the pen draw nothing.
                if (p.U32(28) == 1) o.pen.Style = 5;  // BS_NULL
                o.pen.Color = ColorRef(p.U32(32));
                Store(p.U32(0), o);
                break;
            }
            case 39: {  // CREATEBRUSHINDIRECT: index, style, colour, hatch
                Object o;
                o.Kind = okBrush;
                o.brush.Style = int(p.U32(4));
                o.brush.Color = ColorRef(p.U32(8));
                o.brush.Hatch = int(p.U32(12));
                Store(p.U32(0), o);
                break;
            }
            case 93: case 94: {  // CREATEMONOBRUSH, CREATEDIBPATTERNBRUSHPT: index, usage, offBmi, cbBmi, offBits, cbBits
                Object o;
                o.Kind = okBrush;
                o.brush.Style = 3;
                // The offsets in the record count from the record's start, which includes its
                // 8-byte type and size, so 8 is taken off to index the parameters.
                o.brush.Pattern = DecodeDibParts(p, p.U32(8) - 8, p.U32(12), p.U32(16) - 8, p.U32(20));
                Store(p.U32(0), o);
                break;
            }
            case 82: {  // EXTCREATEFONTINDIRECTW: index, LOGFONTW
                Object o;
                o.Kind = okFont;
                o.font = ReadLogFont(p, 4, true);
                Store(p.U32(0), o);
                break;
            }
            case 40: objects_.erase(p.U32(0)); break;
            // These records only take a table entry, so later selects by index find them.
            case 48: case 49: case 50: Store(p.U32(0), Object{okOther, {}, {}, {}}); break;  // palettes
            case 42: dc_.Ellipse(Box(p, 0)); break;
            case 43: dc_.Rectangle(Box(p, 0)); break;
            case 44: dc_.RoundRect(Box(p, 0), p.I32(16), p.I32(20)); break;
            case 45: case 46: case 47: case 55:  // ARC, CHORD, PIE, ARCTO: box, start, end
                // The box is at 0, the start at 16 and the end at 24. The arc-to form is drawn as
                // a plain arc, and the current position is not moved.
                dc_.Arc(Box(p, 0), Pt(p, 16), Pt(p, 24), type == 46 ? 1 : type == 47 ? 2 : 0);
                break;
            case 59: dc_.BeginPath(); break;
            case 60: dc_.EndPath(); break;
            case 61: dc_.CloseFigure(); break;
            case 62: dc_.DrawPath(true, false); break;
            case 63: dc_.DrawPath(true, true); break;
            case 64: dc_.DrawPath(false, true); break;
            case 67: dc_.SelectClipPath(int(p.U32(0))); break;
            case 75: {  // EXTSELECTCLIPRGN: size, mode, region data
                const uint32_t bytes = p.U32(0), mode = p.U32(4);
                // Too short for region data: only a copy with no region (mode 5) clears the clip.
                if (bytes < 32) {
                    if (mode == 5) dc_.ResetClip();  // RGN_COPY with no region
                    break;
                }
                // Region data: header (32 bytes: size, type, count, ...), then rectangles.
                const size_t count = p.U32(8 + 8);
                QPainterPath path;
                // Rectangles start after the 8-byte prefix and the 32-byte region header. The loop
                // stops at the first one that would run past the record.
                for (size_t i = 0; i < count && p.Has(8 + 32 + 16 * i, 16); ++i) path.addRect(Box(p, 8 + 32 + 16 * i).normalized());
                // Region rectangles are in device units of the reference device.
                dc_.ClipToPath(dc_.LogicalToTarget().inverted().map(dc_.ToTarget().map(path)), int(mode));
                break;
            }
            case 76: case 77: {  // BITBLT, STRETCHBLT
                // bounds, xDest, yDest, cxDest, cyDest, rop, xSrc, ySrc, xform, bk colour, usage,
                // offBmi, cbBmi, offBits, cbBits [, cxSrc, cySrc]
                const QRectF dest(p.I32(16), p.I32(20), p.I32(24), p.I32(28));
                const uint32_t rop = p.U32(32);
                const uint32_t offBmi = p.U32(76), cbBmi = p.U32(80), offBits = p.U32(84), cbBits = p.U32(88);
                // No bitmap means the raster operation is a fill with the current brush.
                if (cbBmi == 0) {
                    dc_.PatBlt(dest, rop);
                    break;
                }
                // BITBLT copies a source the size of the destination, while STRETCHBLT reads the
                // source size at 92 and 96.
                QRectF source(p.I32(36), p.I32(40), type == 77 ? p.I32(92) : dest.width(), type == 77 ? p.I32(96) : dest.height());
                dc_.Bitmap(dest, DecodeDibParts(p, offBmi - 8, cbBmi, offBits - 8, cbBits), source);
                break;
            }
            case 81: {  // STRETCHDIBITS: bounds, xDest, yDest, xSrc, ySrc, cxSrc, cySrc, offBmi, cbBmi,
                        // offBits, cbBits, usage, rop, cxDest, cyDest
                const QRectF dest(p.I32(16), p.I32(20), p.I32(64), p.I32(68));
                const QRectF source(p.I32(24), p.I32(28), p.I32(32), p.I32(36));
                dc_.Bitmap(dest, DecodeDibParts(p, p.U32(40) - 8, p.U32(44), p.U32(48) - 8, p.U32(52)), source);
                break;
            }
            case 83: case 84: {  // EXTTEXTOUTA/W: bounds, mode, scales, EMRTEXT
                // EMRTEXT at 28: reference (x, y), chars, offString, options, rectangle, offDx
                const QPointF at = Pt(p, 28);
                const size_t n = p.U32(36);
                const size_t offString = p.U32(40);
                const uint32_t options = p.U32(44);
                const QRectF box = Box(p, 48);
                QString text;
                // The string offset counts from the record's start, hence minus 8. An offset below
                // 8 leaves the text empty, and Text then draws nothing.
                if (offString >= 8) {
                    if (type == 84) text = WideText(p, offString - 8, n);
                    else if (p.Has(offString - 8, n)) text = QString::fromLatin1(reinterpret_cast<const char*>(p.At(offString - 8)), qsizetype(n));
                }
                dc_.Text(at, text, (options & 0x0002) ? &box : nullptr);
                break;
            }
            default: break;
        }
    }

    void Store(uint32_t index, const Object& o) {
        if (objects_.size() < 65536 || objects_.count(index)) objects_[index] = o;
    }

    const TMetafileBody& body_;
    QRect rect_;
    DeviceContext dc_;
    std::map<uint32_t, Object> objects_;
};

}  // namespace

void PlayMetafile(QPainter& painter, const QRect& rect, const TMetafile& metafile) {
    const TRect& b = metafile.Bounds();
    // TRect's right and bottom are exclusive, so 1 is taken off for QRect. Left 0 and Right 100
    // give a width of 100.
    TMetafileBody body{metafile.Data().data(), metafile.Data().size(), metafile.Enhanced(),
                       QRect(QPoint(b.Left, b.Top), QPoint(b.Right - 1, b.Bottom - 1))};
    PlayMetafile(painter, rect, body);
}

void PlayMetafile(QPainter& painter, const QRect& rect, const TMetafileBody& body) {
    // No data or an empty rectangle draws nothing.
    if (!body.Data || rect.isEmpty()) return;
    painter.save();
    // The clip is narrowed to the rectangle within any clip the caller set, and restore below puts
    // the caller's clip back.
    painter.setClipRect(rect, Qt::IntersectClip);
    if (body.Enhanced) {
        // The player is a temporary, so its device context restores its own painter save before
        // the restore below.
        EmfPlayer(painter, rect, body).Play();
    } else {
        WmfPlayer(painter, rect, body).Play();
    }
    painter.restore();
}

}  // namespace zelvora
