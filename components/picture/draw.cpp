// Drawing every graphic kind with QPainter (see draw.h).
#include "zelvora/picture/draw.h"

#include <QPaintEngine>
#include <QPainter>
#include <QWidget>
#include <mutex>

#include "zelvora/framework/image.h"
#include "zelvora/imaging/gifimage.h"
#include "zelvora/imaging/icon.h"
#include "zelvora/imaging/jpeg.h"
#include "zelvora/imaging/metafile.h"
#include "zelvora/picture/metafile_player.h"

namespace zelvora {

namespace {

QImage FrameImage(const TGIFFrame& frame) {
    // Shares the frame's pixels; the caller keeps the frame alive while the image is used.
    return QImage(reinterpret_cast<const uchar*>(frame.Pixels.data()), frame.Width, frame.Height, frame.Width * 4,
                  QImage::Format_ARGB32);
}

// The first frame of a GIF on its transparent logical screen.
QImage FirstFrame(const TGIFImage& gif) {
    // A frame without any colour table raises "No global or local color table defined" here,
    // as the conversion does.
    (void)gif.Palette();
    TGIFAnimator animator(gif, (gif.RenderFlags() & rfTransparent) != 0);
    animator.Advance();
    return FrameImage(animator.Canvas()).copy();
}

void DrawScreenImage(QPainter& painter, const QRect& rect, const QImage& image, bool tile) {
    if (image.isNull() || rect.isEmpty()) return;
    if (tile) {
        painter.save();
        painter.setBrushOrigin(rect.topLeft());
        painter.fillRect(rect, QBrush(image));
        painter.restore();
    } else {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, rect.width() < image.width() || rect.height() < image.height());
        painter.drawImage(rect, image);
        painter.restore();
    }
}

void DrawIcon(QPainter& painter, const QRect& rect, const TIcon& icon) {
    QImage invert;
    QImage image = IconImage(icon, &invert);
    painter.drawImage(rect.topLeft(), image);
    if (!invert.isNull() && painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster) {
        painter.save();
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.drawImage(rect.topLeft(), invert);
        painter.restore();
    }
}

QImage JpegImage(const TJPEGImage& jpeg, int scale) {
    if (scale == 0 || !jpeg.Data()) {
        jpeg.DecodeToBitmap();
        return jpeg.Bitmap() ? ToQImage(*jpeg.Bitmap()) : QImage();
    }
    // Drawn smaller than 1/2 of its size: the reader's quick scaled decoding is good enough.
    TBitmap bitmap;
    jpeg.DecodePreview(TJPEGScale(scale), bitmap);
    return bitmap.Empty() ? QImage() : ToQImage(bitmap);
}

}  // namespace

QImage IconImage(const TIcon& icon, QImage* invert) {
    const TBitmap& color = icon.ColorImage();
    const std::vector<uint8_t>& mask = icon.MaskImage();
    const int w = color.Width(), h = color.Height();
    QImage image(w, h, QImage::Format_ARGB32);
    QImage inverted;
    std::vector<TColor> row(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        color.ReadRow(y, 0, w, row.data());
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            TColor c = row[size_t(x)];
            QRgb rgb = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
            if (!mask[size_t(y * w + x)]) {
                out[x] = rgb;
                continue;
            }
            out[x] = 0;
            if ((c & 0xFFFFFF) != 0) {
                if (inverted.isNull()) {
                    inverted = QImage(w, h, QImage::Format_ARGB32);
                    inverted.fill(0);
                }
                reinterpret_cast<QRgb*>(inverted.scanLine(y))[x] = rgb;
            }
        }
    }
    if (invert) *invert = inverted;
    return image;
}

int JpegScaleFor(const TJPEGImage& jpeg, QSize target) {
    const TJPEGData* data = jpeg.Data();
    if (!data || target.isEmpty()) return 0;
    int scale = 0;
    for (int s = 1; s <= 3; ++s) {
        const auto& size = data->ScaledSizes[size_t(s)];
        if (size[0] >= target.width() && size[1] >= target.height() && size[0] > 0 && size[1] > 0) scale = s;
    }
    return scale;
}

void DrawGraphic(QPainter& painter, const QRect& rect, const TGraphic& graphic) {
    TGraphicDrawer drawer(nullptr);
    drawer.SetGraphic(&graphic);
    drawer.Draw(painter, rect);
}

// --- TGraphicDrawer ----------------------------------------------------------------------

// Where a painter thread leaves its latest frame for the user-interface thread.
struct TGraphicDrawer::Mailbox {
    std::mutex lock;
    std::shared_ptr<const TGIFFrame> frame;  // the frame handed over last
    bool posted = false;                     // a call to FrameArrived is on its way
};

TGraphicDrawer::TGraphicDrawer(QWidget* destination) : destination_(destination) {
    stepTimer_.setSingleShot(true);
    connect(&stepTimer_, &QTimer::timeout, this, [this] {
        if (!painter_) return;
        painter_->Step();
        ScheduleStep();
    });
}

TGraphicDrawer::~TGraphicDrawer() { Stop(); }

void TGraphicDrawer::SetGraphic(const TGraphic* graphic) {
    Stop();
    graphic_ = graphic;
    image_ = QImage();
    jpegScale_ = -1;
    framesShown_ = 0;
}

void TGraphicDrawer::Stop() {
    stepTimer_.stop();
    if (!painter_) return;
    // The painter is stopped and joined before anything it refers to can go away.
    painter_->Stop();
    if (auto* gif = dynamic_cast<const TGIFImage*>(graphic_)) gif->Painters().Remove(painter_.get());
    painter_.reset();
}

bool TGraphicDrawer::Animating() const { return painter_ && painter_->Running(); }

void TGraphicDrawer::Draw(QPainter& painter, const QRect& rect) {
    if (!graphic_ || rect.isEmpty()) return;
    if (auto* bitmap = dynamic_cast<const TBitmap*>(graphic_)) {
        if (image_.isNull()) image_ = ToQImage(*bitmap);
        DrawScreenImage(painter, rect, image_, false);
    } else if (auto* icon = dynamic_cast<const TIcon*>(graphic_)) {
        DrawIcon(painter, rect, *icon);
    } else if (auto* jpeg = dynamic_cast<const TJPEGImage*>(graphic_)) {
        const int scale = JpegScaleFor(*jpeg, rect.size());
        if (image_.isNull() || scale != jpegScale_) {
            image_ = JpegImage(*jpeg, scale);
            jpegScale_ = scale;
        }
        DrawScreenImage(painter, rect, image_, false);
    } else if (auto* gif = dynamic_cast<const TGIFImage*>(graphic_)) {
        DrawGIF(painter, rect, *gif);
    } else if (auto* metafile = dynamic_cast<const TMetafile*>(graphic_)) {
        PlayMetafile(painter, rect, *metafile);
    } else {
        // Any other kind that can become a bitmap (PNG) is drawn as that bitmap, stretched.
        if (image_.isNull()) {
            TBitmap bitmap;
            graphic_->AssignToBitmap(bitmap);
            image_ = ToQImage(bitmap);
        }
        DrawScreenImage(painter, rect, image_, false);
    }
}

void TGraphicDrawer::DrawGIF(QPainter& painter, const QRect& rect, const TGIFImage& gif) {
    if (gif.Empty() || gif.Width() == 0 || gif.Height() == 0) return;
    const TGIFRenderFlags flags = gif.RenderFlags();
    const bool tile = (flags & rfTile) != 0;
    const bool animate = (flags & rfAnimate) && gif.Images().size() > 1 && destination_;
    if (!animate) {
        if (image_.isNull()) image_ = FirstFrame(gif);
        DrawScreenImage(painter, rect, image_, tile);
        return;
    }
    if (!painter_ || rect != animationRect_) StartAnimation(gif, rect);
    std::shared_ptr<const TGIFFrame> frame;
    if (flags & rfPaintDirect) {
        std::lock_guard guard(mailbox_->lock);
        frame = mailbox_->frame;
    } else {
        frame = gif.Painters().Buffer();
    }
    if (frame) DrawScreenImage(painter, rect, FrameImage(*frame), tile);
}

void TGraphicDrawer::StartAnimation(const TGIFImage& gif, const QRect& rect) {
    Stop();
    (void)gif.Palette();  // "No global or local color table defined" before anything runs
    animationRect_ = rect;
    mailbox_ = std::make_shared<Mailbox>();
    const bool direct = (gif.RenderFlags() & rfPaintDirect) != 0;
    const bool threaded = (gif.RenderFlags() & rfAsync) != 0;
    // Runs on the painter's thread: no widget is touched there. The receiver (this) outlives
    // every call, since the painter is joined before this drawer goes.
    auto handler = [mailbox = mailbox_, image = &gif, direct, receiver = this](std::shared_ptr<const TGIFFrame> frame) {
        if (!direct) image->Painters().SetBuffer(frame);
        std::lock_guard guard(mailbox->lock);
        mailbox->frame = std::move(frame);
        if (mailbox->posted) return;
        mailbox->posted = true;
        QMetaObject::invokeMethod(receiver, [receiver, mailbox] {
            {
                std::lock_guard guard(mailbox->lock);
                mailbox->posted = false;
            }
            if (mailbox == receiver->mailbox_) receiver->FrameArrived();
        }, Qt::QueuedConnection);
    };
    painter_ = std::make_shared<TGIFPainter>(gif, (gif.RenderFlags() & rfTransparent) != 0, handler);
    gif.Painters().Add(painter_);
    // The first frame is drawn before Start returns, so this paint already shows it.
    painter_->Start(threaded);
    if (!threaded) ScheduleStep();
}

void TGraphicDrawer::ScheduleStep() {
    if (!painter_) return;
    const int due = painter_->StepDue();
    if (due >= 0) stepTimer_.start(due);
}

void TGraphicDrawer::FrameArrived() {
    ++framesShown_;
    if (destination_) destination_->update(animationRect_);
}

}  // namespace zelvora
