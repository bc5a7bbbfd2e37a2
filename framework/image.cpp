#include "zelvora/framework/image.h"

#include <QPainter>
#include <vector>

#include "zelvora/framework/formstream.h"
#include "zelvora/framework/properties.h"
#include "zelvora/stream.h"

namespace zelvora {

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

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 105, 105);
}

void TImage::SetPicture(const TBitmap& bitmap) {
    picture_.Assign(bitmap);
    pictureData_.clear();
    PictureChanged();
}

void TImage::PictureChanged() {
    shown_ = ToQImage(picture_);
    FitToPicture();
    Invalidate();
}

void TImage::SetAutoSize(bool value) {
    autoSize_ = value;
    FitToPicture();
}

void TImage::FitToPicture() {
    if (autoSize_ && !picture_.Empty()) SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
}

void TImage::Paint(QPainter& painter) {
    if (!shown_.isNull()) painter.drawImage(0, 0, shown_);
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
