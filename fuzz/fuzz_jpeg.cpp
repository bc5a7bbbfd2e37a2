// Feeds arbitrary bytes to the JPEG reader: loading (header) and decoding, once with the
// default settings and once through progressive display into 8-bit output, and the quick
// preview decoding at 1/8 (a progressive file's first scans only). Any outcome but a picture or
// EJPEG is a find.
#include <cstddef>
#include <cstdint>

#include "zelvora/imaging/bitmap.h"
#include "zelvora/imaging/jpeg.h"

using namespace zelvora;

namespace {

void Decode(const uint8_t* data, size_t size, TJPEGSettings settings) {
    TJPEGImage image;
    image.SetSettings(settings);
    TBytesStream stream(data, int64_t(size));
    try {
        image.LoadFromStream(stream);
        // Iterations must stay short: big pictures decode at 1/8, huge ones (mostly made of
        // missing data) only load. The size limits have their own tests.
        int64_t pixels = int64_t(image.Width()) * image.Height();
        if (pixels > 4'000'000) return;
        if (pixels > 300'000) {
            settings.Scale = jsEighth;
            image.SetSettings(settings);
        }
        TBitmap bitmap;
        image.AssignToBitmap(bitmap);
    } catch (const EJPEG&) {
    }
}

void Preview(const uint8_t* data, size_t size) {
    TJPEGImage image;
    TBytesStream stream(data, int64_t(size));
    try {
        image.LoadFromStream(stream);
        if (int64_t(image.Width()) * image.Height() > 64'000'000) return;  // at most 1 M output pixels
        TBitmap bitmap;
        image.DecodePreview(jsEighth, bitmap);
    } catch (const EJPEG&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Decode(data, size, TJPEGSettings());
    TJPEGSettings display;
    display.ProgressiveDisplay = true;
    display.PixelFormat = jf8Bit;
    Decode(data, size, display);
    Preview(data, size);
    return 0;
}
