// TImage: a windowless control that shows a bitmap at its natural size, from its top-left
// corner. With AutoSize (on by default here) it takes the size of a non-empty picture whenever
// the picture changes.
#pragma once

#include <QImage>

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

protected:
    void Paint(QPainter& painter) override;

private:
    void FitToPicture();

    TBitmap picture_;
    QImage shown_;  // the picture as Qt paints it; made again when the picture changes
    bool autoSize_ = true;
};

// The bitmap's pixels as a 32-bit Qt image (the edge between the picture layer and Qt).
QImage ToQImage(const TBitmap& bitmap);

}  // namespace zelvora
