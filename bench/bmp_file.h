// Writes the 54-byte header of an uncompressed bottom-up bitmap file, for benchmark inputs.
#pragma once

#include <cstdint>
#include <vector>

#include "zelvora/bytes.h"

namespace zelvora::bench {

// A file of width x height pixels of bitCount bits, header filled, pixels zero.
inline std::vector<uint8_t> BitmapFile(int width, int height, int bitCount) {
    const uint32_t stride = uint32_t((width * bitCount + 31) / 32 * 4);
    const uint32_t size = 54 + stride * uint32_t(height);
    std::vector<uint8_t> d(size, 0);
    d[0] = 'B';
    d[1] = 'M';
    PutLE32(&d[2], size);
    PutLE32(&d[10], 54);
    PutLE32(&d[14], 40);
    PutLE32(&d[18], uint32_t(width));
    PutLE32(&d[22], uint32_t(height));
    PutLE16(&d[26], 1);
    PutLE16(&d[28], uint16_t(bitCount));
    return d;
}

}  // namespace zelvora::bench
