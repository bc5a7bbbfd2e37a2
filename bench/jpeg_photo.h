// The JPEG benchmarks' picture: a photograph-like 24-bit image (smooth gradients, a few rings
// and some fine noise) encoded with libjpeg at start-up, never committed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "jpeg_encode.h"

namespace zelvora::bench {

inline std::vector<uint8_t> EncodePhotoJpeg(int width, int height, bool progressive) {
    testing::JpegEncodeOptions options;
    options.Width = width;
    options.Height = height;
    options.Progressive = progressive;
    options.Quality = 90;
    uint32_t seed = 12345;
    return testing::EncodeJpeg(options, [&](int y, uint8_t* row) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int noise = int(seed >> 28) - 8;
            double ring = std::sin(std::hypot(x - 2400.0, y - 1700.0) / 40.0) * 40.0;
            row[3 * x + 0] = uint8_t(std::clamp(int(x * 200 / width + ring) + noise + 20, 0, 255));
            row[3 * x + 1] = uint8_t(std::clamp(int(y * 200 / height - ring) + noise + 30, 0, 255));
            row[3 * x + 2] = uint8_t(std::clamp(int((x + y) * 120 / (width + height) + ring) + noise + 60, 0, 255));
        }
    });
}

}  // namespace zelvora::bench
