// TJPEGImage: the graphic kind for JPEG files ("jpeg", "jpg").
//
// Reading keeps the file's bytes and learns the size, greyscale flag and progressive flag from
// the header; the pixels are decoded by libjpeg the first time a bitmap is needed
// (DecodeToBitmap), with the settings the image copied from JpegReaderDefaults when it was
// made. Decoded bitmaps are 24 bits per pixel (blue, green, red), or 8 bits with a palette for
// greyscale output and for the 8-bit pixel format. CMYK and YCCK files are converted to colour
// (samples taken as inverted CMYK, as Adobe writes them, whether or not the file carries
// Adobe's marker) and are always 24-bit.
//
// Hostile files never crash or hang the reader: output needing more than kMaxPixelBytes, or
// more working memory than that, and files with an absurd number of scans are refused with
// EJPEG before anything of that size is allocated.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "zelvora/imaging/bitmap.h"
#include "zelvora/imaging/graphic.h"

namespace zelvora {

// A libjpeg failure: "JPEG error #%d" with the library's message code.
class EJPEG : public EInvalidGraphic {
public:
    explicit EJPEG(int messageCode);
    int MessageCode;
};

enum TJPEGPerformance : uint8_t { jpBestQuality, jpBestSpeed };
enum TJPEGPixelFormat : uint8_t { jf24Bit, jf8Bit };
// Output is 1/2^n of the full size.
enum TJPEGScale : uint8_t { jsFullSize, jsHalf, jsQuarter, jsEighth };

// The settings of one image; JpegReaderDefaults holds the module-wide defaults that every new
// TJPEGImage copies. Eight one-byte values, in this order.
struct TJPEGSettings {
    uint8_t CompressionQuality = 90;  // used only when writing
    bool Grayscale = false;           // decode to grey
    TJPEGPerformance Performance = jpBestQuality;
    // Our display is true-colour, so 24-bit is the default; 8-bit quantises to 236 colours.
    TJPEGPixelFormat PixelFormat = jf24Bit;
    bool ProgressiveDisplay = false;   // decode the coarse scans of a progressive file first
    bool ProgressiveEncoding = false;  // used only when writing
    TJPEGScale Scale = jsFullSize;
    bool Smoothing = true;  // block smoothing of progressive images

    bool operator==(const TJPEGSettings&) const = default;
};
static_assert(sizeof(TJPEGSettings) == 8);

extern TJPEGSettings JpegReaderDefaults;

// The compressed bytes and the header facts, shared by TJPEGImage objects assigned to each
// other. Never changed once loaded.
class TJPEGData {
public:
    TMemoryStream Data;  // the file's bytes from the reading position to the end
    int Width = 0;       // full-size width and height from the header
    int Height = 0;
    bool Grayscale = false;    // the header's colour space is greyscale
    bool Progressive = false;  // the file holds more than one scan
    // Output width and height for each TJPEGScale, as libjpeg works them out.
    std::array<std::array<int, 2>, 4> ScaledSizes{};
};

class TJPEGImage : public TGraphic {
public:
    TJPEGImage();
    ~TJPEGImage() override;
    const char* ClassName() const override { return "TJPEGImage"; }

    // Another TJPEGImage shares its data (and its decoded bitmap when both decode alike).
    void Assign(const TGraphic& source) override;
    // Decodes if needed; the target then shares the decoded bitmap.
    void AssignToBitmap(TBitmap& bitmap) const override;
    // Decodes if needed and stretches the decoded bitmap into rect.
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    bool Empty() const override;
    // The decoded bitmap's size, or the header's at the scale setting: never decodes.
    int Width() const override;
    int Height() const override;
    // Raise EInvalidGraphicOperation "Cannot change the size of a JPEG image".
    void SetWidth(int value) override;
    void SetHeight(int value) override;
    const TPalette* Palette() const override;
    // Keeps every byte from the stream's position to its end and reads the header (EJPEG when
    // it cannot be read). An empty stream loads; decoding it fails.
    void LoadFromStream(TStream& stream) override;

    // Decodes the held data into the bitmap unless that was done already. On failure the
    // bitmap is dropped and the error propagates.
    void DecodeToBitmap() const;
    // The decoded bitmap, or null before decoding.
    const TBitmap* Bitmap() const { return bitmap_.get(); }
    // A quick picture of the held data for showing it small, at 1/2^scale of its size, into
    // bitmap (left alone when there is no data), with the colour settings of the image; its own
    // bitmap and settings stay as they are. The fast inverse DCT, plain upsampling, no block
    // smoothing and no progressive display; a progressive file at 1/8 decodes only its first
    // scans, up to the last component's DC coefficients, whose final refinement bits may be
    // missing. Raises EJPEG as DecodeToBitmap does.
    void DecodePreview(TJPEGScale scale, TBitmap& bitmap) const;

    const TJPEGSettings& Settings() const { return settings_; }
    // A change that affects decoding drops the decoded bitmap.
    void SetSettings(const TJPEGSettings& settings);
    const TJPEGData* Data() const { return data_.get(); }
    bool Progressive() const { return data_ && data_->Progressive; }
    bool Grayscale() const { return data_ && data_->Grayscale; }

private:
    void FreeBitmap();

    std::shared_ptr<TJPEGData> data_;
    TJPEGSettings settings_;
    // Made on first need (decoding is a cache filled behind const operations).
    mutable std::unique_ptr<TBitmap> bitmap_;
    mutable bool decoded_ = false;
    mutable bool decoding_ = false;
};

}  // namespace zelvora
