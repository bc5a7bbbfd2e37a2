// Loading a 4096 x 4096 24-bit bitmap file: ours against Qt's QImage reader, same file, same
// run, the two warmed up and measured in alternating rounds.
#include <unistd.h>

#include <QImage>
#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

#include "ratio_reporter.h"
#include "bmp_file.h"
#include "zelvora/imaging/bitmap.h"

using namespace zelvora;

namespace {

std::string MakeFile() {
    const int n = 4096;
    std::vector<uint8_t> d = zelvora::bench::BitmapFile(n, n, 24);  // bottom-up, as files usually are
    const size_t size = d.size();
    std::mt19937 rng(1);
    for (size_t i = 54; i < size; i += 4) {
        uint32_t v = rng();
        for (size_t k = 0; k < 4 && i + k < size; ++k) d[i + k] = uint8_t(v >> (8 * k));
    }
    std::string path = "/tmp/zelvora-bench-" + std::to_string(::getpid()) + ".bmp";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), std::streamsize(size));
    return path;
}

const std::string& File() {
    static std::string path = MakeFile();
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    zelvora::bench::PairedRunner runner(argc, argv);
    runner.Add("bmp/load4096x24", "ours", [] {
        TBitmap b;
        b.LoadFromFile(File());
        benchmark::DoNotOptimize(b.ScanLine(0));
    });
    runner.Add("bmp/load4096x24", "qimage", [] {
        QImage image(QString::fromStdString(File()));
        benchmark::DoNotOptimize(image.constBits());
    });
    runner.Run();
    runner.PrintRatios({{"ours", "qimage", 1.0}});
    ::unlink(File().c_str());
    return 0;
}
