/*
 * Draws the program's default picture through an abstract surface and turns it into a bitmap.
 * DrawDefaultPicture makes only surface calls (rectangles, font sizes, text widths and text), so
 * any surface gets the same call sequence. TQtPictureSurface paints those calls onto a white RGB32
 * image with one QPainter that lives as long as the surface. MakeDefaultPicture runs the steps in
 * order: it makes the surface, draws, and then ToBitmap ends the painter and copies the pixels
 * into a 24-bit TBitmap.
 */
#include "zelvora/app/default_picture.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <numbers>

#include "zelvora/app/main_rules.h"

namespace zelvora {

namespace {

// A flag bit in the top byte; PlainColor masks it off, so it never reaches the painted colour.
constexpr TColor kPaletteRelative = 0x02000000;

TColor PaletteRgb(int r, int g, int b) {
    return kPaletteRelative | RGB(uint8_t(r), uint8_t(g), uint8_t(b));
}

QColor ToQColor(TColor color) {
    TColor c = PlainColor(color);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// One word in 64 layers, the last (n = 0) on top.
void DrawWord(TPictureSurface& surface, const std::string& word, int top) {
    for (int n = 63; n >= 0; --n) {
        TColor color = LayerColor(n);
        // t = n * pi / 64, so the layers sweep almost half a circle: cos takes y from about top -
        // 4 up to top + 4, and sin swells the x offsets towards n = 32.
        double t = n * 2 * std::numbers::pi / 128;
        int s = 0;
        for (char letter : word) {
            std::string text(1, letter);
            int y = RoundHalfEven(std::cos(t) * 4) + top;
            // At n = 32, sin is 1 and cos is 0, so this copy lands at x = R(2.5) + 40 = 42 and the
            // next at 40 - 2 = 38, with y = top.
            surface.TextOut(RoundHalfEven(std::sin(t) * 2.5) + s + 40, y, text, color);
            surface.TextOut(s + 40 - RoundHalfEven(std::sin(t) * 2), y, text, color);
            // s restarts at 0 for each layer, so every layer spaces its letters by the surface's
            // own widths.
            s += surface.TextWidth(text) + 2;
        }
    }
}

}  // namespace

TColor LayerColor(int n) {
    // Red falls from 255 at n = 0 to 129 at n = 63; blue wraps below zero through the mask, giving
    // 253, 254, 255 for n = 63, 62, 61.
    return PaletteRgb(255 - 2 * n, 50, (60 - n) & 0xFF);
}

int RoundHalfEven(double v) {
    // For example, 2.5 gives 2, -2.5 gives -2 and 1.5 gives 2.
    return int(std::nearbyint(v));  // the default rounding mode: to nearest, ties to even
}

void DrawDefaultPicture(TPictureSurface& surface) {
    // Each frame is one pixel inside the last and 16 greys lighter. Its white fill covers only its
    // own inside, so the earlier outlines survive.
    for (int i = 1; i <= 15; ++i)
        surface.Rectangle(i + 10, i + 10, 300 - i, 190 - i, PaletteRgb(16 * i, 16 * i, 16 * i), clWhite);
    surface.SetFontSize(40);
    DrawWord(surface, "ZEL", 25);
    surface.SetFontSize(48);
    DrawWord(surface, "VORA", 85);
    const TColor silver = RGB(192, 192, 192);
    surface.Rectangle(10, 200, 300, 230, silver, silver);
    // No 3D system colours here: a light and a dark grey give the engraved look.
    const TColor light = RGB(227, 227, 227), darkShadow = RGB(105, 105, 105);
    surface.SetFontSize(10);
    // Three light copies sit one pixel below, right and diagonal, and the dark copy is drawn last
    // on top.
    surface.TextOut(20, 211, kWebAddress, light);
    surface.TextOut(21, 210, kWebAddress, light);
    surface.TextOut(21, 211, kWebAddress, light);
    surface.TextOut(20, 210, kWebAddress, darkShadow);
}

TQtPictureSurface::TQtPictureSurface()
    : image_(std::make_unique<QImage>(kDefaultPictureWidth, kDefaultPictureHeight, QImage::Format_RGB32)) {
    // 96 dots per inch, so that point sizes give the pixel sizes of the usual screen.
    image_->setDotsPerMeterX(3780);
    image_->setDotsPerMeterY(3780);
    image_->fill(Qt::white);
    painter_ = std::make_unique<QPainter>(image_.get());
    QFont font(kDefaultPictureFont);
    font.setStyleHint(QFont::Decorative);
    font.setPointSize(8);
    painter_->setFont(font);
}

TQtPictureSurface::~TQtPictureSurface() = default;

void TQtPictureSurface::Rectangle(int l, int t, int r, int b, TColor pen, TColor brush) {
    // Empty or inverted rectangles draw nothing.
    if (r <= l || b <= t) return;
    painter_->fillRect(l, t, r - l, b - t, ToQColor(brush));
    painter_->setPen(QPen(ToQColor(pen), 0));
    painter_->setBrush(Qt::NoBrush);
    // The 1-pixel outline ends at column r - 1 and row b - 1, so like the fill it excludes r and
    // b.
    painter_->drawRect(l, t, r - l - 1, b - t - 1);
}

void TQtPictureSurface::SetFontSize(int points) {
    QFont font = painter_->font();
    font.setPointSize(points);
    painter_->setFont(font);
}

int TQtPictureSurface::TextWidth(const std::string& text) {
    return painter_->fontMetrics().horizontalAdvance(QString::fromStdString(text));
}

void TQtPictureSurface::TextOut(int x, int y, const std::string& text, TColor color) {
    painter_->setPen(ToQColor(color));
    // y is the text's top, but drawText takes the baseline, so the ascent is added.
    painter_->drawText(x, y + painter_->fontMetrics().ascent(), QString::fromStdString(text));
}

TBitmap TQtPictureSurface::ToBitmap() {
    // Painting has to end before the pixels are read, so this is the surface's last call.
    painter_->end();
    return BitmapFromQImage(*image_);
}

TBitmap BitmapFromQImage(const QImage& source) {
    // Converting guarantees each scan line is QRgb words whatever the source format; alpha is
    // dropped in the copy.
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            bitmap.SetPixel(x, y, RGB(uint8_t(qRed(row[x])), uint8_t(qGreen(row[x])), uint8_t(qBlue(row[x]))));
    }
    return bitmap;
}

TBitmap MakeDefaultPicture() {
    TQtPictureSurface surface;
    DrawDefaultPicture(surface);
    return surface.ToBitmap();
}

}  // namespace zelvora
