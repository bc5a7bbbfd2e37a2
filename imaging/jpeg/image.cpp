/*
 * Implements TJPEGImage as a cache over shared compressed bytes. LoadFromStream stores the file
 * and its header facts in a new TJPEGData, and DecodeToBitmap fills bitmap_ on first need, guarded
 * by decoded_ and decoding_. Assign and SetSettings use DecodesAlike to decide whether a decoded
 * bitmap can be kept or copied. Width and Height answer from the bitmap or the header without
 * decoding.
 */
#include "zelvora/imaging/jpeg.h"

#include "decoder.h"

namespace zelvora {

TJPEGSettings JpegReaderDefaults;

EJPEG::EJPEG(int messageCode)
    : EInvalidGraphic(Format("JPEG error #%d", {std::to_string(messageCode)})), MessageCode(messageCode) {}

TJPEGImage::TJPEGImage() : settings_(JpegReaderDefaults) {}

TJPEGImage::~TJPEGImage() = default;

namespace {

// Settings that change what decoding produces.
bool DecodesAlike(const TJPEGSettings& a, const TJPEGSettings& b) {
    // Compares the six fields that shape the output; CompressionQuality and ProgressiveEncoding,
    // used only when writing, never force a new decode.
    return a.Grayscale == b.Grayscale && a.Performance == b.Performance && a.PixelFormat == b.PixelFormat &&
           a.ProgressiveDisplay == b.ProgressiveDisplay && a.Scale == b.Scale && a.Smoothing == b.Smoothing;
}

}  // namespace

void TJPEGImage::FreeBitmap() {
    bitmap_.reset();
    decoded_ = false;
}

void TJPEGImage::Assign(const TGraphic& source) {
    auto* other = dynamic_cast<const TJPEGImage*>(&source);
    if (!other) {
        TGraphic::Assign(source);
        return;
    }
    // Without this, FreeBitmap would drop this bitmap and the copy below would dereference other's
    // bitmap, which is then null.
    if (other == this) return;
    data_ = other->data_;
    FreeBitmap();
    // A bitmap is taken only from a finished decode made with equivalent settings; otherwise this
    // image decodes its own later.
    if (other->decoded_ && DecodesAlike(settings_, other->settings_)) {
        bitmap_ = std::make_unique<TBitmap>();
        bitmap_->Assign(*other->bitmap_);
        decoded_ = true;
    }
    Changed();
}

void TJPEGImage::AssignToBitmap(TBitmap& bitmap) const {
    DecodeToBitmap();
    bitmap.Assign(*bitmap_);
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& rect) const {
    DecodeToBitmap();
    bitmap_->Draw(canvas, rect);
}

bool TJPEGImage::Empty() const { return !data_ && (!bitmap_ || bitmap_->Empty()); }

int TJPEGImage::Width() const {
    if (bitmap_) return bitmap_->Width();
    // Scale is clamped to jsEighth so it always indexes one of the four rows; for jsHalf the width
    // is ScaledSizes[1][0].
    return data_ ? data_->ScaledSizes[std::min<unsigned>(settings_.Scale, jsEighth)][0] : 0;
}

int TJPEGImage::Height() const {
    if (bitmap_) return bitmap_->Height();
    return data_ ? data_->ScaledSizes[std::min<unsigned>(settings_.Scale, jsEighth)][1] : 0;
}

void TJPEGImage::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }

void TJPEGImage::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }

const TPalette* TJPEGImage::Palette() const { return bitmap_ ? bitmap_->Palette() : nullptr; }

void TJPEGImage::SetSettings(const TJPEGSettings& settings) {
    // Compared before settings_ is overwritten; with no bitmap there is nothing to drop and no
    // change to report.
    bool redo = !DecodesAlike(settings_, settings);
    settings_ = settings;
    if (redo && bitmap_) {
        FreeBitmap();
        Changed();
    }
}

void TJPEGImage::LoadFromStream(TStream& stream) {
    auto data = std::make_shared<TJPEGData>();
    int64_t count = stream.Remaining();
    data->Data.SetSize(count);
    stream.ReadBuffer(data->Data.Memory(), count);
    if (count > 0) {
        jpeg::Header header = jpeg::ReadHeader(data->Data.Memory(), size_t(count));
        data->Width = header.Width;
        data->Height = header.Height;
        data->Grayscale = header.Grayscale;
        data->Progressive = header.Progressive;
        data->ScaledSizes = header.ScaledSizes;
    }
    data_ = std::move(data);
    FreeBitmap();
    Changed();
}

void TJPEGImage::DecodeToBitmap() const {
    // A progress listener that asks for the bitmap while it is being decoded gets it as far
    // as it has got.
    if (decoded_ || decoding_) return;
    // Read before the bitmap is made, so a missing bitmap gives the header's scaled size for the
    // progress rectangle.
    TRect rect{0, 0, Width(), Height()};
    if (!bitmap_) bitmap_ = std::make_unique<TBitmap>();
    // With no data the empty bitmap stays and decoded_ stays false, so callers still have a bitmap
    // to use.
    if (!data_) return;
    auto* self = const_cast<TJPEGImage*>(this);
    decoding_ = true;
    try {
        self->Progress(TProgressStage::psStarting, 0, false, rect, "");
        jpeg::Decode(data_->Data.Memory(), size_t(data_->Data.Size()), settings_, *bitmap_,
                     [&](int percent) { self->Progress(TProgressStage::psRunning, percent, false, rect, ""); });
    } catch (...) {
        // Cleared before rethrowing so a later call tries again instead of returning early.
        decoding_ = false;
        self->FreeBitmap();
        throw;
    }
    decoding_ = false;
    decoded_ = true;
    self->Progress(TProgressStage::psEnding, 100, false, rect, "");
    if (bitmap_->Palette()) self->Changed();
}

void TJPEGImage::DecodePreview(TJPEGScale scale, TBitmap& bitmap) const {
    if (!data_) return;
    jpeg::DecodePreview(data_->Data.Memory(), size_t(data_->Data.Size()), settings_, std::min(scale, jsEighth), bitmap);
}

}  // namespace zelvora
