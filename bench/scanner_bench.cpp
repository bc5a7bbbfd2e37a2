// Scanner speed: our one-pass band builder against two references measured in the same run,
// in alternating rounds:
//   L       a loop that reads every pixel and compares it with the transparent colour;
//   pixman  the literal algorithm with its unions batched: every transparent run's rectangle
//           (grown for Erode) handed to pixman in one init_rects call, then the exclusive-or
//           with the picture as (picture - U) + (U - picture).
// "ours" is the scan into a region; "bands" (no goal, for reading) the same scan handed over
// band by band, as zelvora-rgn writes region files, with no region held; "single" (no goal,
// for reading) the scan into a region without its helper thread. Large pictures are scanned
// with a helper thread that reads the pixels, so the times are wall-clock times; each side
// runs alone, in turn.
// Pictures: 1024 and 4096 square (and 2048, for reading how time grows with size), 32 bits per
// pixel, of four kinds (a disc; blocky text-like shapes; 50 % noise; a smooth photo-like
// picture with scattered transparent spots).
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "ratio_reporter.h"
#include "zelvora/region/scanner.h"

using namespace zelvora;

namespace {

constexpr TColor kWhite = clWhite;

enum Kind { kDisc, kText, kNoise, kPhoto };
const char* kKindNames[] = {"disc", "text", "noise", "photo"};
const char* kFilterNames[] = {"dilate", "normal", "erode"};

void Put(uint8_t* row, int x, uint32_t rgb) {
    row[4 * x] = uint8_t(rgb);
    row[4 * x + 1] = uint8_t(rgb >> 8);
    row[4 * x + 2] = uint8_t(rgb >> 16);
    row[4 * x + 3] = 0;
}

std::unique_ptr<TBitmap> MakePicture(Kind kind, int n) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf32bit);
    b->SetSize(n, n);  // white
    std::mt19937 rng(uint32_t(kind * 7919 + n));
    if (kind == kDisc) {
        double r = 0.45 * n, c = n / 2.0;
        for (int y = 0; y < n; ++y) {
            uint8_t* row = b->ScanLine(y);
            for (int x = 0; x < n; ++x)
                if ((x - c) * (x - c) + (y - c) * (y - c) < r * r) Put(row, x, 0x202020);
        }
    } else if (kind == kText) {
        // Lines of glyphs: each 12 x 16 cell gets a few strokes.
        for (int cy = 0; cy + 16 <= n; cy += 20)
            for (int cx = 0; cx + 12 <= n; cx += 12) {
                if (rng() % 8 == 0) continue;  // a space
                int strokes = 2 + int(rng() % 3);
                for (int s = 0; s < strokes; ++s) {
                    bool vertical = rng() % 2;
                    int x0 = cx + 1 + int(rng() % 8), y0 = cy + 1 + int(rng() % 12);
                    int w = vertical ? 2 : 3 + int(rng() % 6), h = vertical ? 4 + int(rng() % 10) : 2;
                    for (int y = y0; y < std::min(y0 + h, cy + 16); ++y)
                        for (int x = x0; x < std::min(x0 + w, cx + 12); ++x) Put(b->ScanLine(y), x, 0x000000);
                }
            }
    } else if (kind == kNoise) {
        for (int y = 0; y < n; ++y) {
            uint8_t* row = b->ScanLine(y);
            for (int x = 0; x < n; x += 32) {
                uint32_t bits = rng();
                for (int k = 0; k < 32 && x + k < n; ++k)
                    if (bits >> k & 1) Put(row, x + k, 0x000000);
            }
        }
    } else {
        // Smooth colours that never hit white, and about one transparent spot per 4096 pixels.
        for (int y = 0; y < n; ++y) {
            uint8_t* row = b->ScanLine(y);
            for (int x = 0; x < n; ++x) {
                uint32_t r = uint32_t(120 + 100 * std::sin(x * 0.01)), g = uint32_t(120 + 100 * std::cos(y * 0.013)),
                         bl = uint32_t((x + y) * 200 / (2 * n));
                Put(row, x, (r << 16) | (g << 8) | bl);
            }
        }
        for (long i = 0; i < long(n) * n / 4096; ++i) {
            int x = int(rng() % uint32_t(n)), y = int(rng() % uint32_t(n)), s = 1 + int(rng() % 3);
            for (int yy = y; yy < std::min(y + s, n); ++yy)
                for (int xx = x; xx < std::min(x + s, n); ++xx) Put(b->ScanLine(yy), xx, 0xFFFFFF);
        }
        Put(b->ScanLine(0), 0, 0xFFFFFF);  // the corner colour is the transparent one
    }
    return b;
}

// One picture at a time stays in memory.
const TBitmap& Picture(Kind kind, int n) {
    static std::unique_ptr<TBitmap> current;
    static int currentKind = -1, currentSize = -1;
    if (currentKind != kind || currentSize != n) {
        current.reset();
        current = MakePicture(kind, n);
        currentKind = kind;
        currentSize = n;
    }
    return *current;
}

void Loop(Kind kind, int n) {
    const TBitmap& b = Picture(kind, n);
    long count = 0;
    for (int y = 0; y < n; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(b.ScanLine(y));
        for (int x = 0; x < n; ++x) count += (row[x] & 0xFFFFFF) == kWhite;
    }
    benchmark::DoNotOptimize(count);
}

void Ours(Kind kind, int n, int filter, bool helper = true) {
    TRegionScanner scanner;
    scanner.FilterIndex = filter;
    scanner.UseHelperThread = helper;
    Region r = scanner.Scan(Picture(kind, n));
    benchmark::DoNotOptimize(r);
}

// The scan band by band, as zelvora-rgn writes a region file: each band is handed over once
// complete and its spans let go, so no region is held (counted only, here).
void OursBands(Kind kind, int n, int filter) {
    struct Count final : BandReceiver {
        size_t rects = 0;
        void Band(int32_t, int32_t, const int32_t*, size_t pairs) override { rects += pairs; }
    } count;
    TRegionScanner scanner;
    scanner.FilterIndex = filter;
    scanner.Scan(Picture(kind, n), count);
    benchmark::DoNotOptimize(count.rects);
}

void Pixman(Kind kind, int n, int filter) {
    const TBitmap& b = Picture(kind, n);
    auto pixel = [&](int x, int y) { return reinterpret_cast<const uint32_t*>(b.ScanLine(y))[x] & 0xFFFFFF; };
    const uint32_t c = pixel(0, 0);
    auto transparent = [&](int x, int y) {
        if (pixel(x, y) != c) return false;
        if (filter != sfDilate || x < 1 || x >= n - 1 || y < 1 || y >= n - 1) return true;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((dx || dy) && pixel(x + dx, y + dy) != c) return false;
        return true;
    };
    static std::vector<pixman_box32_t> boxes;
    boxes.clear();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            if (!transparent(x, y)) continue;
            int x1 = x;
            while (x + 1 < n && transparent(x + 1, y)) ++x;
            if (filter == sfErode) boxes.push_back({x1 - 2, y - 2, x + 2, y + 2});
            else boxes.push_back({x1, y, x + 1, y + 1});
            ++x;
        }
    pixman_region32_t u, pic, a, d, result;
    pixman_region32_init_rects(&u, boxes.data(), int(boxes.size()));
    pixman_region32_init_rect(&pic, 0, 0, unsigned(n), unsigned(n));
    pixman_region32_init(&a);
    pixman_region32_init(&d);
    pixman_region32_init(&result);
    pixman_region32_subtract(&a, &pic, &u);
    pixman_region32_subtract(&d, &u, &pic);
    pixman_region32_union(&result, &a, &d);
    benchmark::DoNotOptimize(result);
    for (auto* r : {&u, &pic, &a, &d, &result}) pixman_region32_fini(r);
}

std::string CaseName(int kind, int n, int filter) {
    return std::string("scanner/") + kKindNames[kind] + "/" + std::to_string(n) + "/" + kFilterNames[filter];
}

}  // namespace

int main(int argc, char** argv) {
    zelvora::bench::PairedRunner runner(argc, argv, zelvora::bench::PairedRunner::Clock::Wall);
    for (int kind = 0; kind < 4; ++kind)
        for (int n : {1024, 2048, 4096})
            for (int filter = 0; filter < 3; ++filter) {
                std::string name = CaseName(kind, n, filter);
                Kind k = Kind(kind);
                runner.Add(name, "L", [=] { Loop(k, n); });
                runner.Add(name, "ours", [=] { Ours(k, n, filter); });
                runner.Add(name, "bands", [=] { OursBands(k, n, filter); });
                runner.Add(name, "single", [=] { Ours(k, n, filter, false); });
                if (n == 2048) continue;  // 2048 only shows how time grows with the pixels
                runner.Add(name, "pixman", [=] { Pixman(k, n, filter); });
            }
    runner.Run();

    int missed = 0;
    std::printf("\n");
    for (int kind = 0; kind < 4; ++kind)
        for (int n : {1024, 4096})
            for (int filter = 0; filter < 3; ++filter) {
                // Goals: 50 % noise within 2 L, ordinary pictures within 0.8 L, never slower
                // than the pixman road.
                double goal = kind == kNoise ? 2.0 : 0.8;
                std::string name = CaseName(kind, n, filter);
                missed += !runner.PrintRatio(name, {"ours", "L", goal});
                missed += !runner.PrintRatio(name, {"ours", "pixman", 1.0});
                runner.PrintRatio(name, {"bands", "L", 0});   // the band-by-band road, for reading
                runner.PrintRatio(name, {"single", "L", 0});  // without the helper thread, for reading
            }
    // How time grows with the pixels, for reading: 4096 square against 2048 square, divided by
    // L's own growth between them. It was once a goal (at most 1.25) but cannot be one: a
    // 2048-square picture (16 MiB) mostly fits the processor's cache and a 4096-square one does
    // not, so the faster our scan gets where it is not bound by memory, the more it seems to
    // grow. The goals above hold both sizes against L in the same run instead.
    for (int kind = 0; kind < 4; ++kind)
        for (int filter = 0; filter < 3; ++filter) {
            std::string small = CaseName(kind, 2048, filter), large = CaseName(kind, 4096, filter);
            double a = runner.Time(small, "ours"), b = runner.Time(large, "ours");
            double la = runner.Time(small, "L"), lb = runner.Time(large, "L");
            if (a <= 0 || b <= 0) continue;
            double ours = b / a, loop = la > 0 && lb > 0 ? lb / la : 0.0;
            std::printf("growth %s/%s 4096 vs 2048: ours grows %.2f, L grows %.2f, ours/L growth %.2f\n",
                        kKindNames[kind], kFilterNames[filter], ours, loop, loop > 0 ? ours / loop : 0.0);
        }
    std::printf("%d goal(s) missed\n", missed);
    return 0;
}
