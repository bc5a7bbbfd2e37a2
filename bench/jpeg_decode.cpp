// Converting a 24-megapixel JPEG (baseline and progressive) to the working bitmap, against a
// plain libjpeg decode loop into a buffer in the same run. The pictures are encoded here at
// start-up. Prints "ratio jpeg_<kind>_24mp ours/libjpeg: X", the median of paired rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "jpeg_encode.h"
#include "ratio_reporter.h"
#include "zelvora/imaging/bitmap.h"
#include "zelvora/imaging/jpeg.h"

using namespace zelvora;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A photograph-like picture: smooth gradients, a few rings and some fine noise.
std::vector<uint8_t> Encode(bool progressive) {
    testing::JpegEncodeOptions options;
    options.Width = kWidth;
    options.Height = kHeight;
    options.Progressive = progressive;
    options.Quality = 90;
    uint32_t seed = 12345;
    return testing::EncodeJpeg(options, [&](int y, uint8_t* row) {
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int noise = int(seed >> 28) - 8;
            double ring = std::sin(std::hypot(x - 2400.0, y - 1700.0) / 40.0) * 40.0;
            row[3 * x + 0] = uint8_t(std::clamp(int(x * 200 / kWidth + ring) + noise + 20, 0, 255));
            row[3 * x + 1] = uint8_t(std::clamp(int(y * 200 / kHeight - ring) + noise + 30, 0, 255));
            row[3 * x + 2] = uint8_t(std::clamp(int((x + y) * 120 / (kWidth + kHeight) + ring) + noise + 60, 0, 255));
        }
    });
}

const std::vector<uint8_t>& Picture(bool progressive) {
    static const std::vector<uint8_t> baseline = Encode(false);
    static const std::vector<uint8_t> prog = Encode(true);
    return progressive ? prog : baseline;
}

// Ours: the file's bytes read into a TJPEGImage and converted to a bitmap.
void DecodeOurs(const std::vector<uint8_t>& bytes) {
    TJPEGImage image;
    TBytesStream stream(bytes.data(), int64_t(bytes.size()));
    image.LoadFromStream(stream);
    TBitmap bitmap;
    image.AssignToBitmap(bitmap);
    benchmark::DoNotOptimize(bitmap.Image()->Bits.get());
}

// Plain libjpeg: memory source, default settings, rows straight into a fresh buffer.
void DecodePlain(const std::vector<uint8_t>& bytes) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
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

}  // namespace

int main(int argc, char** argv) {
    zelvora::bench::PairedRunner runner(argc, argv);
    for (bool progressive : {false, true}) {
        std::string name = progressive ? "jpeg_progressive_24mp" : "jpeg_baseline_24mp";
        runner.Add(name, "ours", [progressive] { DecodeOurs(Picture(progressive)); });
        runner.Add(name, "libjpeg", [progressive] { DecodePlain(Picture(progressive)); });
    }
    Picture(false);  // encode before timing
    Picture(true);
    runner.Run();
    runner.PrintRatios({{"ours", "libjpeg", 1.05}});
    return 0;
}
