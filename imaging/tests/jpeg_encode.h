// Encodes pictures with libjpeg for the JPEG tests and benchmarks (files too large to commit,
// or colour layouts the command-line encoders cannot write).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace zelvora::testing {

struct JpegEncodeOptions {
    int Width = 0;
    int Height = 0;
    int Components = 3;        // 3: RGB input; 4: CMYK input
    bool Ycck = false;         // 4 components stored as YCCK instead of CMYK
    bool AdobeMarker = true;   // 4 components: write Adobe's marker (inverted CMYK)
    bool Progressive = false;
    int Quality = 90;
};

// Fills one input row (Width * Components samples) for row y.
using JpegRowSource = std::function<void(int y, uint8_t* row)>;

std::vector<uint8_t> EncodeJpeg(const JpegEncodeOptions& options, const JpegRowSource& rows);

}  // namespace zelvora::testing
