// Converting a 24-megapixel JPEG (baseline and progressive) to the working bitmap, against a
// plain libjpeg decode loop into a buffer in the same run. The pictures are encoded here at
// start-up. Prints "ratio jpeg_<kind>_24mp ours/libjpeg: X" (medians of three repetitions).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "jpeg_photo.h"
#include "ratio_reporter.h"
#include "zelvora/imaging/bitmap.h"
#include "zelvora/imaging/jpeg.h"

using namespace zelvora;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

std::vector<uint8_t> Encode(bool progressive) { return bench::EncodePhotoJpeg(kWidth, kHeight, progressive); }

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

void Ours(benchmark::State& state, bool progressive) {
    for (auto _ : state) DecodeOurs(Picture(progressive));
}

void PlainLibjpeg(benchmark::State& state, bool progressive) {
    for (auto _ : state) DecodePlain(Picture(progressive));
}

// CPU time of this thread (user and system, page faults included), in seconds.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The machine is shared, so the table's wall-clock medians wander with the load. This pairs
// the two sides instead: they run alternately, and the least CPU time of each is compared.
double FastestPairRatio(bool progressive, int rounds) {
    double ours = 1e30, plain = 1e30;
    for (int i = 0; i < rounds; ++i) {
        for (int side = 0; side < 2; ++side) {
            double start = ThreadSeconds();
            if (side == 0)
                DecodeOurs(Picture(progressive));
            else
                DecodePlain(Picture(progressive));
            double t = ThreadSeconds() - start;
            (side == 0 ? ours : plain) = std::min(side == 0 ? ours : plain, t);
        }
    }
    return ours / plain;
}

}  // namespace

int main(int argc, char** argv) {
    for (bool progressive : {false, true}) {
        std::string name = progressive ? "jpeg_progressive_24mp" : "jpeg_baseline_24mp";
        benchmark::RegisterBenchmark((name + "/ours").c_str(), Ours, progressive)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(3);
        benchmark::RegisterBenchmark((name + "/libjpeg").c_str(), PlainLibjpeg, progressive)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(3);
    }
    benchmark::Initialize(&argc, argv);
    Picture(false);  // encode before timing
    Picture(true);
    zelvora::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatios({{"ours", "libjpeg", 1.05}});
    constexpr int kRounds = 15;
    for (bool progressive : {false, true})
        std::printf("ratio %s ours/libjpeg, least CPU time of %d alternating runs: %.3f (goal <= 1.05)\n",
                    progressive ? "jpeg_progressive_24mp" : "jpeg_baseline_24mp", kRounds,
                    FastestPairRatio(progressive, kRounds));
    return 0;
}
