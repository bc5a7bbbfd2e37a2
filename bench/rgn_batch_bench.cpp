// zelvora-rgn's batch mode: 200 pictures of 1024 x 1024 (24-bit bitmaps: discs, rings and
// stripes of varying size, so the pictures do not all cost the same) converted into a folder with
// "-j 2" against the same batch with "-j 1". The clock is wall time: the point of -j is to finish
// sooner, not to use less CPU. Each round runs both batches whole, in alternating order.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bmp_file.h"
#include "child_process.h"
#include "ratio_reporter.h"

namespace {

constexpr int kPictures = 200;
constexpr int kSide = 1024;

// Picture i: a blue shape on white, its kind and size drawn from i.
void WritePicture(const std::string& path, int i) {
    std::vector<uint8_t> d = zelvora::bench::BitmapFile(kSide, kSide, 24);
    const size_t stride = size_t(kSide) * 3;
    const int r = 100 + (i * 37) % 400, r2 = r / 2 + (i % 7) * 10;
    for (int y = 0; y < kSide; ++y) {
        uint8_t* row = &d[54 + stride * size_t(y)];
        for (int x = 0; x < kSide; ++x) {
            const int dx = x - kSide / 2, dy = y - kSide / 2, q = dx * dx + dy * dy;
            bool opaque;
            switch (i % 3) {
            case 0: opaque = q < r * r; break;                               // disc
            case 1: opaque = q < r * r && q >= r2 * r2; break;               // ring
            default: opaque = ((x + y * (i % 5 + 1)) / (8 + i % 13)) % 2;  // stripes
            }
            uint8_t* p = row + 3 * x;
            if (opaque) p[0] = 0xC0, p[1] = 0x40, p[2] = 0x10;
            else p[0] = p[1] = p[2] = 0xFF;
        }
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("zelvora-batch-" + std::to_string(::getpid()));
    fs::create_directories(dir / "in");
    std::vector<std::string> pictures;
    for (int i = 0; i < kPictures; ++i) {
        pictures.push_back((dir / "in" / ("p" + std::to_string(i) + ".bmp")).string());
        WritePicture(pictures.back(), i);
    }
    auto batch = [&](const char* jobs, const fs::path& out) {
        std::vector<std::string> args{ZELVORA_RGN_TOOL, "-j", jobs};
        args.insert(args.end(), pictures.begin(), pictures.end());
        args.insert(args.end(), {"-o", out.string() + "/"});
        if (zelvora::bench::RunQuietly(args) < 0) {
            std::fprintf(stderr, "zelvora-rgn -j %s failed\n", jobs);
            std::exit(1);
        }
    };
    fs::create_directories(dir / "out1");
    fs::create_directories(dir / "out2");

    std::printf("zelvora-rgn batch of %d pictures of %d x %d, wall time; this machine has %u cores\n", kPictures,
                kSide, kSide, std::thread::hardware_concurrency());
    zelvora::bench::PairedRunner runner(argc, argv, zelvora::bench::PairedRunner::Clock::Wall);
    runner.Add("rgn-batch/200x1024", "-j2", [&] { batch("2", dir / "out2"); });
    runner.Add("rgn-batch/200x1024", "-j1", [&] { batch("1", dir / "out1"); });
    runner.Run();
    const bool missed = runner.PrintRatios({{"-j2", "-j1", 0.6}});
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return missed ? 1 : 0;
}
