// Bitmap files: any bytes must load or fail with an error, never crash; a loaded bitmap's
// every pixel must be readable.
#include <algorithm>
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
    // Every pixel of small pictures; the ends of the first, middle and last rows of huge ones.
    const int w = bitmap.Width(), h = bitmap.Height();
    std::vector<zelvora::TColor> row(static_cast<size_t>(w));
    if (int64_t(w) * h <= (1 << 20)) {
        for (int y = 0; y < h; ++y) bitmap.ReadRow(y, 0, w, row.data());
    } else {
        const int n = std::min(w, 1024);
        for (int y : {0, h / 2, h - 1}) {
            bitmap.ReadRow(y, 0, n, row.data());
            bitmap.ReadRow(y, w - n, n, row.data());
        }
    }
    return 0;
}
