// The JPEG reader's boundary to libjpeg. decoder.cpp is the only file that includes libjpeg's
// headers and owns its objects; everything here is plain C++ and throws EJPEG for every
// libjpeg failure.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "zelvora/imaging/bitmap.h"
#include "zelvora/imaging/jpeg.h"

namespace zelvora::jpeg {

struct Header {
    int Width = 0;
    int Height = 0;
    bool Grayscale = false;
    bool Progressive = false;
    std::array<std::array<int, 2>, 4> ScaledSizes{};  // output size for each TJPEGScale
};

// Reads the header of the compressed bytes (an image is required).
Header ReadHeader(const uint8_t* data, size_t size);

// Called with the percentage done while decoding, at most every 500 ms and only when it
// changed. It may throw: the decoder is left cleanly and the exception propagates.
using ProgressFunc = std::function<void(int percent)>;
// The least time between two progress reports: 500 ms (tests shorten it).
extern std::chrono::steady_clock::duration ProgressInterval;

// Decodes the compressed bytes into bitmap with the given settings: the bitmap gets its
// image (format, size, palette) as soon as the output is known and the rows are written
// straight into it, so a progress listener sees the coarse passes of a progressive display.
void Decode(const uint8_t* data, size_t size, const TJPEGSettings& settings, TBitmap& bitmap,
            const ProgressFunc& progress);

// Decodes a quick picture for showing the file small, at 1/2^scale of its size, with the
// settings' colour choices but the fast inverse DCT, plain upsampling, no block smoothing and
// no progressive display. A progressive file decoded at 1/8 stops as soon as every
// component's DC coefficients have arrived (its first scans), which is all a 1/8 picture is
// made of; their last refinement bits may still be missing.
void DecodePreview(const uint8_t* data, size_t size, const TJPEGSettings& settings, TJPEGScale scale,
                   TBitmap& bitmap);

}  // namespace zelvora::jpeg
