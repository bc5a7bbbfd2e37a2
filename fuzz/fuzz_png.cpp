// Feeds arbitrary bytes to the PNG reader: loading (the whole decode) and composing onto
// white. Any outcome but a picture or EInvalidGraphic is a find.
// Every whole chunk gets its right CRC before the reader sees it: libpng refuses a critical
// chunk whose CRC is wrong, so without this nearly every mutation of a header (colour type,
// bit depth, interlace) or of a palette dies there, and the conversions behind it go untried.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zelvora/imaging/bitmap.h"
#include "zelvora/imaging/png.h"

using namespace zelvora;

namespace {

uint32_t Crc32(const uint8_t* p, size_t n) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Rewrites the CRC of every chunk that lies whole in the bytes after the signature.
void FixChunkCrcs(std::vector<uint8_t>& bytes) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return;
    size_t at = 8;
    while (bytes.size() - at >= 12) {
        const uint64_t length = uint64_t(bytes[at]) << 24 | uint64_t(bytes[at + 1]) << 16 |
                                uint64_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length > bytes.size() - at - 12) return;
        const uint32_t crc = Crc32(bytes.data() + at + 4, size_t(length) + 4);
        uint8_t* out = bytes.data() + at + 8 + length;
        out[0] = uint8_t(crc >> 24);
        out[1] = uint8_t(crc >> 16);
        out[2] = uint8_t(crc >> 8);
        out[3] = uint8_t(crc);
        at += 12 + size_t(length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Iterations must stay short: pictures the header declares larger than 4 million pixels
    // are left to the size tests (the reader would decode them, up to its 1 GiB cap).
    if (size >= 24) {
        uint64_t w = uint64_t(data[16]) << 24 | data[17] << 16 | data[18] << 8 | data[19];
        uint64_t h = uint64_t(data[20]) << 24 | data[21] << 16 | data[22] << 8 | data[23];
        if (w * h > 4'000'000) return 0;
    }
    std::vector<uint8_t> bytes(data, data + size);
    FixChunkCrcs(bytes);
    TPNGImage image;
    TBytesStream stream(bytes.data(), int64_t(bytes.size()));
    try {
        image.LoadFromStream(stream);
        TBitmap bitmap;
        image.AssignToBitmap(bitmap);
    } catch (const EInvalidGraphic&) {
    }
    return 0;
}
