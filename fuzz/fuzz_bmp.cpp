// Bitmap files: any bytes must load or fail with an error, never crash; a loaded bitmap's
// every pixel must be readable.
#include <vector>

#include "zelvora/imaging/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelvora::TBytesStream stream(data, int64_t(size));
    zelvora::TBitmap bitmap;
    try {
        bitmap.LoadFromStream(stream);
    } catch (const zelvora::Exception&) {
        return 0;
    }
    // Every row of small pictures; the first, middle and last rows of huge ones.
    std::vector<zelvora::TColor> row(size_t(bitmap.Width()));
    const int h = bitmap.Height();
    const bool all = int64_t(bitmap.Width()) * h <= (1 << 22);
    if (all) {
        for (int y = 0; y < h; ++y) bitmap.ReadRow(y, 0, bitmap.Width(), row.data());
    } else {
        for (int y : {0, h / 2, h - 1}) bitmap.ReadRow(y, 0, bitmap.Width(), row.data());
    }
    return 0;
}
