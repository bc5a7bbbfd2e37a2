// Converting a 24-megapixel JPEG (baseline and progressive) to the working bitmap, against a
// plain libjpeg decode loop into a buffer in the same run. The pictures are encoded here at
// start-up. Prints "ratio jpeg_<kind>_24mp ours/libjpeg: X", the median of paired rounds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
    zelvora::bench::PairedRunner runner(argc, argv);
    for (bool progressive : {false, true}) {
        std::string name = progressive ? "jpeg_progressive_24mp" : "jpeg_baseline_24mp";
        runner.Add(name, "ours", [progressive] { bench::DecodeOurs(Picture(progressive)); });
        runner.Add(name, "libjpeg", [progressive] { bench::DecodePlain(Picture(progressive)); });
    }
    Picture(false);  // encode before timing
    Picture(true);
    runner.Run();
    runner.PrintRatios({{"ours", "libjpeg", 1.05}});
    return 0;
}
