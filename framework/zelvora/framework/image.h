// TImage: a windowless control that shows a bitmap at its natural size, from its top-left
// corner. A paint reads only the exposed part of the bitmap; no copy of the picture is kept
// for display. With AutoSize (on by default here) it takes the size of a non-empty picture whenever
// the picture changes. In a form file the picture is stored as the bytes of a bitmap file
// ("Picture.Data"), kept as they were read; a picture given from code is not stored.
#pragma once

#include <QImage>
#include <vector>

#include "zelvora/framework/control.h"
#include "zelvora/imaging/bitmap.h"

namespace zelvora {

class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* owner);
    const char* ClassName() const override { return "TImage"; }

    const TBitmap& Picture() const { return picture_; }
    void SetPicture(const TBitmap& bitmap);
    // Edits through here are shown after PictureChanged.
    TBitmap& EditPicture() { return picture_; }
    void PictureChanged();

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);

    void PublishProperties(TPropertyList& properties) override;
    void DefineProperties(TFiler& filer) override;

protected:
    void Paint(QPainter& painter) override;

private:
    void FitToPicture();

    TBitmap picture_;
    QImage band_;  // rows of the exposed part on their way to the screen (a few hundred KiB)
    std::vector<uint8_t> pictureData_;  // the bitmap file the form file gave
    bool autoSize_ = true;
};

// The bitmap's pixels as a 32-bit Qt image (the edge between the picture layer and Qt).
QImage ToQImage(const TBitmap& bitmap);

// Draws part (in the bitmap's own coordinates, clipped to it) at the same place. Only that part
// is read: onto a 32-bit image drawn 1:1 (a window's backing store) its rows are converted
// straight into the image inside the painter's clip; otherwise band by band through band (a
// buffer the caller keeps between calls; it grows to about 256 KiB, one row at least). Nothing of
// the whole picture's size is made.
void DrawBitmapPart(QPainter& painter, const TBitmap& bitmap, const QRect& part, QImage& band);

}  // namespace zelvora
