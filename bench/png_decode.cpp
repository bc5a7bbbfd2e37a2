// Loading a 4096 x 4096 RGBA PNG into a TPNGImage, against libpng's simplified reading
// (png_image_begin_read_from_memory + png_image_finish_read) into an RGBA buffer, in the same
// run (bench/ratio_reporter.h's paired rounds). The picture is encoded before timing: smooth
// colour with an alpha ramp and some noise, so that every row filter is in use.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "ratio_reporter.h"
#include "zelvora/imaging/png.h"

using namespace zelvora;

namespace {

constexpr int kSize = 4096;

// Builds the RGBA pixels in memory and encodes them with libpng's simplified writer. If encoding
// fails, the process exits, so the loaders never see an empty file.
std::vector<uint8_t> Encode() {
    std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
    uint32_t seed = 2024;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // This is a linear congruential step. Later, seed >> 30 keeps only the top two bits,
            // which adds 0 to 3 of noise to red.
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = &rgba[(size_t(y) * kSize + size_t(x)) * 4];
            // The sine of the distance from (1800, 2100), taken in steps of 60 pixels and scaled
            // to ±50, makes concentric bands that raise and lower the colours.
            double ring = std::sin(std::hypot(x - 1800.0, y - 2100.0) / 60.0) * 50.0;
            p[0] = uint8_t(std::clamp(int(x / 20 + ring) + int(seed >> 30), 0, 255));
            p[1] = uint8_t(std::clamp(int(y / 20 - ring) + 40, 0, 255));
            p[2] = uint8_t(std::clamp(int((x + y) / 40 + ring) + 60, 0, 255));
            // Alpha drops by 1 for every 12 pixels away from (2048, 2048). A corner is about 2896
            // pixels away, so it gets 255 - 241 = 14.
            p[3] = uint8_t(std::clamp(255 - int(std::hypot(x - 2048.0, y - 2048.0) / 12), 0, 255));
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSize;
    image.height = kSize;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call has a null buffer and only reports the needed size. The second call writes
    // into a buffer of that size, and resize keeps only the bytes actually written.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> file(size);
    if (!png_image_write_to_memory(&image, file.data(), &size, 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "encoding failed: %s\n", image.message);
        std::exit(1);
    }
    file.resize(size);
    return file;
}

const std::vector<uint8_t>& Picture() {
    // The file is encoded once, on the first call. main's Around hook makes that call before
    // timing starts, and both loaders then decode these same bytes.
    static const std::vector<uint8_t> file = Encode();
    return file;
}

void LoadOurs() {
    TPNGImage image;
    TBytesStream stream(Picture().data(), int64_t(Picture().size()));
    image.LoadFromStream(stream);
    // Passing the pixel pointer to DoNotOptimize keeps the decode from being dropped as unused
    // work.
    benchmark::DoNotOptimize(image.Data()->Pixels.get());
}

void LoadLibpng() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, Picture().data(), Picture().size());
    // Setting the format after begin_read makes finish_read convert to 4 bytes per pixel.
    // PNG_IMAGE_SIZE is then 4096 * 4096 * 4 bytes, and stride 0 means rows are packed.
    image.format = PNG_FORMAT_RGBA;
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[PNG_IMAGE_SIZE(image)]);
    png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.get());
}

}  // namespace

int main(int argc, char** argv) {
    zelvora::bench::PairedRunner runner(argc, argv);
    runner.Around("png/rgba4096", [] { Picture(); });  // encode before timing
    runner.Add("png/rgba4096", "ours", LoadOurs);
    runner.Add("png/rgba4096", "libpng", LoadLibpng);
    runner.Run();
    // The exit code is 1 when ours has a median per-round time above 1.1 times libpng's.
    return runner.PrintRatios({{"ours", "libpng", 1.1}}) ? 1 : 0;
}
