// Drawing pictures with QPainter: every graphic kind draws itself into a rectangle the way the
// picture layer describes it.
//
//   TBitmap     stretched into the rectangle
//   TIcon       at its own size at the rectangle's top-left corner, through its mask (mask-set
//               pixels of colour 0 leave the destination, other mask-set pixels invert it)
//   TJPEGImage  decoded on first draw and stretched; when it will be drawn at half its size or
//               less, libjpeg decodes it scaled down (1/2, 1/4 or 1/8) instead
//   TGIFImage   by its RenderFlags: stretched (each frame's offsets scaled from the logical
//               screen) or tiled (rfTile); transparent pixels unpainted with rfTransparent;
//               with several frames and rfAnimate, animated (TGraphicDrawer)
//   TMetafile   played (metafile_player.h)
//   any other kind that can become a bitmap (PNG): that bitmap, stretched
//
// Threads. A GIF animation's painter may run in a thread (rfAsync); it never touches a widget
// or the X connection. It hands each finished frame over and posts a call to the user-interface
// thread, which repaints the destination. With rfPaintDirect the handed frame is drawn straight
// into the destination rectangle; without it the painter puts the frame into the image's
// buffer (TGIFImage::Painters().Buffer()) and the destination is drawn from that buffer.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <memory>

#include "zelvora/imaging/bitmap.h"

class QPainter;
class QWidget;

namespace zelvora {

class TGIFImage;
class TGIFPainter;
class TIcon;
class TJPEGImage;

// Draws graphic into rect once (a GIF shows its first frame; nothing is kept).
void DrawGraphic(QPainter& painter, const QRect& rect, const TGraphic& graphic);

// The libjpeg scale (0 full size .. 3 one eighth) to decode a picture of size full with, so
// that it still covers target: the smallest output that is at least as large on both sides.
int JpegScaleFor(const TJPEGImage& jpeg, QSize target);

// Draws one graphic again and again into a destination widget, keeping what it made on the
// way: the picture converted for Qt, a JPEG decoded at the scale it is shown at, and a running
// GIF animation. Everything runs on the user-interface thread except the animation painters.
class TGraphicDrawer : public QObject {
public:
    // destination is repainted when a new animation frame is ready.
    explicit TGraphicDrawer(QWidget* destination);
    ~TGraphicDrawer() override;

    // The graphic to draw from now on (null for none); stops any animation and drops what was
    // kept. The graphic must outlive its use here, or be replaced first.
    void SetGraphic(const TGraphic* graphic);
    const TGraphic* Graphic() const { return graphic_; }
    // Draws the graphic into rect; the first draw of an animated GIF starts its painter.
    // Errors of the picture (a JPEG that cannot be decoded, a GIF without colour tables)
    // propagate.
    void Draw(QPainter& painter, const QRect& rect);
    // Stops the animation (the last frame stays shown).
    void Stop();

    bool Animating() const;
    // Animation frames that reached the destination (for tests and measurements).
    int FramesShown() const { return framesShown_; }

private:
    struct Mailbox;
    void DrawGIF(QPainter& painter, const QRect& rect, const TGIFImage& gif);
    void StartAnimation(const TGIFImage& gif, const QRect& rect);
    void FrameArrived();
    void ScheduleStep();

    QPointer<QWidget> destination_;
    const TGraphic* graphic_ = nullptr;
    QImage image_;      // the picture as Qt draws it (bitmap, icon, JPEG at its scale, GIF frame 0)
    int jpegScale_ = -1;
    std::shared_ptr<TGIFPainter> painter_;
    std::shared_ptr<Mailbox> mailbox_;
    QTimer stepTimer_;  // drives a painter without a thread of its own
    QRect animationRect_;
    int framesShown_ = 0;
};

// --- conversions at the edge ---------------------------------------------------------------

// An icon as an ARGB image of its size: opaque where the mask is clear, transparent where it
// is set and the colour is 0. invert receives the colours of the mask-set pixels that invert
// the destination (transparent elsewhere), or a null image when there are none.
QImage IconImage(const TIcon& icon, QImage* invert);

}  // namespace zelvora
