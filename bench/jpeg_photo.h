// The JPEG benchmarks' picture: a photograph-like 24-bit image (smooth gradients, a few rings
// and some fine noise) encoded with libjpeg at start-up, never committed; and the two decodings
// they measure against each other: ours into a bitmap, and libjpeg alone.
#pragma once

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "jpeg_encode.h"
#include "zelvora/imaging/bitmap.h"
#include "zelvora/imaging/jpeg.h"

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

// Ours: the file's bytes read into a TJPEGImage and converted to a bitmap at full size (as the
// main window's Open does).
inline void DecodeOurs(const std::vector<uint8_t>& bytes) {
    TJPEGImage image;
    TBytesStream stream(bytes.data(), int64_t(bytes.size()));
    image.LoadFromStream(stream);
    TBitmap bitmap;
    image.AssignToBitmap(bitmap);
    benchmark::DoNotOptimize(bitmap.Image()->Bits.get());
}

// Plain libjpeg: memory source, default settings, rows straight into a fresh buffer; with
// eighth, at 1/8 with the fast settings (fast inverse DCT, plain upsampling, no smoothing).
inline void DecodePlain(const std::vector<uint8_t>& bytes, bool eighth = false) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (eighth) {
        cinfo.scale_denom = 8;
        cinfo.dct_method = JDCT_IFAST;
        cinfo.do_fancy_upsampling = FALSE;
        cinfo.do_block_smoothing = FALSE;
    }
    jpeg_start_decompress(&cinfo);
    size_t stride = size_t(cinfo.output_width) * size_t(cinfo.output_components);
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[stride * cinfo.output_height]);
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        JDIMENSION first = cinfo.output_scanline;
        JDIMENSION count = std::min<JDIMENSION>(JDIMENSION(std::min(cinfo.rec_outbuf_height, 16)), cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels.get() + (first + i) * stride;
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels.get());
}

}  // namespace zelvora::bench
