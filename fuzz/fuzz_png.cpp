// Feeds arbitrary bytes to the PNG reader: loading (the whole decode) and composing onto
// white. Any outcome but a picture or EInvalidGraphic is a find.
#include <cstddef>
#include <cstdint>

#include "zelvora/imaging/bitmap.h"
#include "zelvora/imaging/png.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Iterations must stay short: pictures the header declares larger than 4 million pixels
    // are left to the size tests (the reader would decode them, up to its 1 GiB cap).
    if (size >= 24) {
        uint64_t w = uint64_t(data[16]) << 24 | data[17] << 16 | data[18] << 8 | data[19];
        uint64_t h = uint64_t(data[20]) << 24 | data[21] << 16 | data[22] << 8 | data[23];
        if (w * h > 4'000'000) return 0;
    }
    TPNGImage image;
    TBytesStream stream(data, int64_t(size));
    try {
        image.LoadFromStream(stream);
        TBitmap bitmap;
        image.AssignToBitmap(bitmap);
    } catch (const EInvalidGraphic&) {
    }
    return 0;
}
