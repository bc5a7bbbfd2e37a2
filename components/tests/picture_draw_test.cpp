// Drawing each graphic kind with QPainter: bitmaps stretched, icons through their masks, GIFs
// by their render flags, JPEGs decoded at the scale they are shown at.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "qt_test_support.h"
#include "zelvora/imaging/gifimage.h"
#include "zelvora/imaging/icon.h"
#include "zelvora/imaging/jpeg.h"
#include "zelvora/imaging/picture.h"
#include "zelvora/picture/draw.h"

using namespace zelvora;

namespace {

const std::string kImaging = std::string(ZELVORA_SOURCE_DIR) + "/imaging/tests/data/";

QImage Canvas(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

void Draw(QImage& target, const QRect& rect, const TGraphic& graphic) {
    QPainter painter(&target);
    DrawGraphic(painter, rect, graphic);
}

}  // namespace

TEST(DrawGraphic, BitmapIsStretchedIntoTheRectangle) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(2, 1);
    bitmap.SetPixel(0, 0, RGB(255, 0, 0));
    bitmap.SetPixel(1, 0, RGB(0, 0, 255));
    QImage target = Canvas(10, 6, Qt::white);
    Draw(target, QRect(2, 1, 8, 4), bitmap);
    EXPECT_EQ(target.pixel(1, 1), qRgb(255, 255, 255));  // outside
    EXPECT_EQ(target.pixel(2, 1), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(5, 4), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(6, 1), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(9, 4), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(9, 5), qRgb(255, 255, 255));
}

// On white, an icon drawn through its mask looks exactly like the main window's conversion.
TEST(DrawGraphic, IconIsDrawnAtItsSizeThroughItsMask) {
    TIcon icon;
    icon.LoadFromFile(kImaging + "ico/icon16.ico");
    TBitmap onWhite;
    DrawIconOnWhiteBitmap(icon, onWhite);
    QImage target = Canvas(40, 40, Qt::white);
    Draw(target, QRect(3, 4, 20, 20), icon);  // own size at the top-left corner, not stretched
    int transparent = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            TColor c = onWhite.Pixel(x, y);
            ASSERT_EQ(target.pixel(x + 3, y + 4), qRgb(GetRValue(c), GetGValue(c), GetBValue(c))) << x << "," << y;
        }
    // On another colour the transparent pixels keep the destination.
    QImage red = Canvas(32, 32, Qt::red);
    Draw(red, QRect(0, 0, 32, 32), icon);
    QImage invert;
    QImage argb = IconImage(icon, &invert);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (qAlpha(argb.pixel(x, y)) == 0 && (invert.isNull() || qAlpha(invert.pixel(x, y)) == 0)) {
                ++transparent;
                EXPECT_EQ(red.pixel(x, y), qRgb(255, 0, 0));
            }
    EXPECT_GT(transparent, 0);
}

TEST(DrawGraphic, GIFFollowsItsRenderFlags) {
    TGIFImage gif;
    gif.LoadFromFile(kImaging + "gif/transparent.gif");  // 40 x 30, red made transparent
    const TGIFSubImage& frame = *gif.Images().front();
    const int t = frame.TransparentColorIndex();
    int tx = -1, ty = -1;
    for (int y = 0; y < 30 && tx < 0; ++y)
        for (int x = 0; x < 40; ++x)
            if (frame.Data()[y * 40 + x] == t) {
                tx = x, ty = y;
                break;
            }
    ASSERT_GE(tx, 0);
    const QRgb mapColour = QColor::fromRgb(GetRValue(frame.ActiveColorMap().Color(t)), GetGValue(frame.ActiveColorMap().Color(t)),
                                           GetBValue(frame.ActiveColorMap().Color(t))).rgb();
    const QRgb green = qRgb(0, 255, 0);

    gif.SetRenderFlags(rfTransparent);
    QImage target = Canvas(40, 30, Qt::green);
    Draw(target, QRect(0, 0, 40, 30), gif);
    EXPECT_EQ(target.pixel(tx, ty), green);  // left unpainted
    EXPECT_NE(target.pixel(20, 15), green);  // the blue disc

    gif.SetRenderFlags(0);
    target = Canvas(40, 30, Qt::green);
    Draw(target, QRect(0, 0, 40, 30), gif);
    EXPECT_EQ(target.pixel(tx, ty), mapColour);

    gif.SetRenderFlags(rfTile);
    target = Canvas(100, 70, Qt::green);
    Draw(target, QRect(0, 0, 100, 70), gif);
    for (int y = 0; y < 30; y += 7)
        for (int x = 0; x < 40; x += 3) {
            EXPECT_EQ(target.pixel(x, y), target.pixel(x + 40, y + 30));
            if (x + 80 < 100) EXPECT_EQ(target.pixel(x, y), target.pixel(x + 80, y));
        }
}

// The first frame of animated_offsets.gif is 20 x 10 at (5, 7) on a 50 x 40 screen: drawn
// into a rectangle twice that size it covers (10, 14)-(50, 34), and nothing else is painted.
TEST(DrawGraphic, GIFFrameOffsetsAreScaledWithTheScreen) {
    TGIFImage gif;
    gif.LoadFromFile(kImaging + "gif/animated_offsets.gif");
    gif.SetRenderFlags(rfTransparent);  // not animated
    QImage target = Canvas(100, 80, Qt::green);
    Draw(target, QRect(0, 0, 100, 80), gif);
    const QRgb green = qRgb(0, 255, 0);
    EXPECT_EQ(target.pixel(9, 20), green);
    EXPECT_EQ(target.pixel(50, 20), green);
    EXPECT_EQ(target.pixel(20, 13), green);
    EXPECT_EQ(target.pixel(20, 34), green);
    for (int y = 14; y < 34; ++y)
        for (int x = 10; x < 50; ++x) ASSERT_NE(target.pixel(x, y), green) << x << "," << y;
}

// A JPEG shown small is decoded scaled: the smallest libjpeg scale that still covers the
// rectangle, and the picture looks like the full decode made small.
TEST(DrawGraphic, JPEGIsDecodedAtTheScaleItIsShownAt) {
    TJPEGImage jpeg;
    jpeg.LoadFromFile(kImaging + "jpeg/baseline.jpg");  // 67 x 45
    struct {
        QSize target;
        int scale;
    } cases[] = {{{67, 45}, 0}, {{40, 30}, 0}, {{34, 23}, 1}, {{33, 22}, 1}, {{17, 12}, 2}, {{9, 6}, 3}, {{1, 1}, 3}, {{200, 10}, 0}};
    for (const auto& c : cases) EXPECT_EQ(JpegScaleFor(jpeg, c.target), c.scale) << c.target.width() << "x" << c.target.height();

    QImage small = Canvas(17, 12, Qt::white);
    Draw(small, QRect(0, 0, 17, 12), jpeg);
    EXPECT_EQ(jpeg.Bitmap(), nullptr);  // the full-size picture was never decoded
    jpeg.DecodeToBitmap();
    QImage full(jpeg.Width(), jpeg.Height(), QImage::Format_RGB32);
    {
        QPainter p(&full);
        DrawGraphic(p, full.rect(), jpeg);
    }
    QImage reference = full.scaled(17, 12, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Different resampling paths: compare the average difference per channel.
    double sum = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 17; ++x) {
            QRgb a = small.pixel(x, y), b = reference.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    EXPECT_LT(sum / (17 * 12 * 3), 12.0);
}
