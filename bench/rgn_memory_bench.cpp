// Peak memory of zelvora-rgn on 4096 x 4096 32-bit pictures, against the picture's pixel
// bytes (64 MiB). Measured by the kernel (the child's maximum resident set).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bmp_file.h"

extern char** environ;
using namespace zelvora;

namespace {

std::string MakeFile(const char* kind) {
    const int n = 4096;
    std::vector<uint8_t> d = zelvora::bench::BitmapFile(n, n, 32);
    std::fill(d.begin() + 54, d.end(), 0xFF);  // white
    const size_t size = d.size();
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
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), std::streamsize(size));
    return path;
}

long PeakKiB(const std::string& picture) {
    std::string tool = ZELVORA_RGN_TOOL, out = picture + ".rgn";
    std::vector<char*> argv{tool.data(), const_cast<char*>(picture.c_str()), const_cast<char*>("-o"), out.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    ::unlink(out.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

}  // namespace

int main() {
    const double pixelBytes = 4096.0 * 4096.0 * 4.0;
    for (const char* kind : {"disc", "noise"}) {
        std::string file = MakeFile(kind);
        long kib = PeakKiB(file);
        ::unlink(file.c_str());
        double ratio = kib * 1024.0 / pixelBytes;
        std::printf("ratio rgn-memory/%s peak/pixel-bytes: %.2f (%ld KiB)%s\n", kind, ratio, kib,
                    std::string(kind) == "noise" ? " (noise: region data is ~67 MB itself)" : " (goal < 3.00)");
    }
    return 0;
}
