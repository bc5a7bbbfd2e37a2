// zelvora-rgn as a whole program on 4096 x 4096 32-bit pictures (a disc and 50 % noise):
//   peak memory: the child's maximum resident set (from the kernel), against the picture's
//                pixel bytes (64 MiB);
//   whole process: the CPU time of "zelvora-rgn PICTURE -o OUT.rgn" against a reference
//                process that reads the same bitmap file into a bitmap and writes (and syncs)
//                a file of the region file's size, in alternating rounds.
// The reference is this program run with --reference PICTURE OUT BYTES.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bmp_file.h"
#include "child_process.h"
#include "ratio_reporter.h"
#include "zelvora/imaging/bitmap.h"

using namespace zelvora;
using zelvora::bench::RunQuietly;

namespace {

std::string MakeFile(const char* kind) {
    const int n = 4096;
    std::vector<uint8_t> d = zelvora::bench::BitmapFile(n, n, 32);
    std::fill(d.begin() + 54, d.end(), 0xFF);  // white
    std::mt19937 rng(3);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            bool opaque = std::string(kind) == "noise" ? (rng() & 1)
                                                       : (x - n / 2) * (x - n / 2) + (y - n / 2) * (y - n / 2) < n * n / 5;
            if (opaque && (x || y)) {
                uint8_t* p = &d[54 + 4 * (size_t(y) * n + x)];
                p[0] = 0x20, p[1] = 0x40, p[2] = 0x60;
            }
        }
    std::string path = "/tmp/zelvora-mem-" + std::to_string(::getpid()) + "-" + kind + ".bmp";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
    return path;
}

// The reference process: read the bitmap file as a bitmap, write a file of the given size.
int Reference(const char* picture, const char* out, long long bytes) {
    TBitmap b;
    b.LoadFromFile(picture);
    int fd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    std::vector<uint8_t> block(1 << 16, uint8_t(b.ScanLine(0)[0]));
    for (long long left = bytes; left > 0;) {
        ssize_t n = ::write(fd, block.data(), size_t(std::min<long long>(left, (long long)block.size())));
        if (n <= 0) return 1;
        left -= n;
    }
    return ::fsync(fd) == 0 && ::close(fd) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--reference") return Reference(argv[2], argv[3], std::atoll(argv[4]));
    const double pixelBytes = 4096.0 * 4096.0 * 4.0;
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/exe";
    char selfPath[4096] = {};
    if (::readlink(self.c_str(), selfPath, sizeof selfPath - 1) < 0) return 1;

    zelvora::bench::PairedRunner runner(argc, argv, zelvora::bench::PairedRunner::Clock::Children);
    std::vector<std::string> files;
    std::printf("peak memory of zelvora-rgn, 4096 x 4096 32-bit picture (pixel bytes 64 MiB):\n");
    for (const char* kind : {"disc", "noise"}) {
        std::string file = MakeFile(kind), out = file + ".rgn", copy = file + ".copy";
        files.insert(files.end(), {file, out, copy});
        long kib = RunQuietly({ZELVORA_RGN_TOOL, file, "-o", out});
        struct stat st {};
        ::stat(out.c_str(), &st);
        const double goal = std::string(kind) == "noise" ? 1.5 : 3.0;
        const double ratio = kib * 1024.0 / pixelBytes;
        std::printf("ratio rgn-memory/%s peak/pixel-bytes: %.2f (%ld KiB; region file %lld bytes) (goal <= %.2f%s)\n",
                    kind, ratio, kib, (long long)st.st_size, goal, kib > 0 && ratio <= goal ? "" : ", MISSED");
        const std::string size = std::to_string((long long)st.st_size);
        const std::string name = std::string("rgn-process/") + kind;
        runner.Add(name, "zelvora-rgn", [=] { RunQuietly({ZELVORA_RGN_TOOL, file, "-o", out}); });
        runner.Add(name, "read+write", [=] { RunQuietly({selfPath, "--reference", file, copy, size}); });
    }
    std::printf("\nwhole process, CPU time of the child (user + system):\n");
    runner.Run();
    runner.PrintRatios({{"zelvora-rgn", "read+write", 1.2}});
    for (const std::string& f : files) ::unlink(f.c_str());
    return 0;
}
