// Set operations on two large complex regions (about 300 000 rectangles each): ours against
// pixman in the same run. pixman has no exclusive-or; its road is (A - B) + (B - A).
#include <pixman.h>

#include <cstdio>
#include <random>

#include "ratio_reporter.h"
#include "zelvora/region/scanner.h"

using namespace zelvora;

namespace {

// A region of blobs: random 1 to 4 pixel squares over a 1536 x 1536 area, about half covered.
Region MakeRegion(uint32_t seed) {
    const int n = 1536;
    TBitmap b;
    b.SetPixelFormat(pf32bit);
    b.SetSize(n, n);
    std::mt19937 rng(seed);
    for (long i = 0; i < long(n) * n / 5; ++i) {
        int x = int(rng() % n), y = int(rng() % n), s = 1 + int(rng() % 4);
        for (int yy = y; yy < std::min(y + s, n); ++yy)
            for (int xx = x; xx < std::min(x + s, n); ++xx) b.SetPixel(xx, yy, clBlack);
    }
    b.SetPixel(0, 0, clWhite);
    TRegionScanner s;
    return s.Scan(b);
}

struct Operands {
    Region a, b;
    pixman_region32_t pa, pb;
    Operands() : a(MakeRegion(1)), b(MakeRegion(2)) {
        b.Offset(3, 1);
        ToPixman(a, &pa);
        ToPixman(b, &pb);
    }
    static void ToPixman(const Region& r, pixman_region32_t* out) {
        std::vector<pixman_box32_t> boxes;
        for (const auto& band : r.Bands())
            for (uint32_t k = band.begin; k < band.end; k += 2)
                boxes.push_back({r.Spans()[k], band.top, r.Spans()[k + 1], band.bottom});
        pixman_region32_init_rects(out, boxes.data(), int(boxes.size()));
    }
};

Operands& Ops() {
    static Operands ops;
    return ops;
}

template <class F>
void Ours(benchmark::State& state, F op) {
    auto& o = Ops();
    for (auto _ : state) {
        Region r = op(o.a, o.b);
        benchmark::DoNotOptimize(r);
    }
}

template <class F>
void Pixman(benchmark::State& state, F op) {
    auto& o = Ops();
    for (auto _ : state) {
        pixman_region32_t r;
        pixman_region32_init(&r);
        op(&r, &o.pa, &o.pb);
        benchmark::DoNotOptimize(r);
        pixman_region32_fini(&r);
    }
}

}  // namespace

int main(int argc, char** argv) {
    using P = pixman_region32_t*;
    benchmark::RegisterBenchmark("ops/union/ours", [](benchmark::State& s) { Ours(s, Region::Union); });
    benchmark::RegisterBenchmark("ops/union/pixman", [](benchmark::State& s) { Pixman(s, [](P r, P a, P b) { pixman_region32_union(r, a, b); }); });
    benchmark::RegisterBenchmark("ops/intersect/ours", [](benchmark::State& s) { Ours(s, Region::Intersect); });
    benchmark::RegisterBenchmark("ops/intersect/pixman", [](benchmark::State& s) { Pixman(s, [](P r, P a, P b) { pixman_region32_intersect(r, a, b); }); });
    benchmark::RegisterBenchmark("ops/difference/ours", [](benchmark::State& s) { Ours(s, Region::Subtract); });
    benchmark::RegisterBenchmark("ops/difference/pixman", [](benchmark::State& s) { Pixman(s, [](P r, P a, P b) { pixman_region32_subtract(r, a, b); }); });
    benchmark::RegisterBenchmark("ops/xor/ours", [](benchmark::State& s) { Ours(s, Region::Xor); });
    benchmark::RegisterBenchmark("ops/xor/pixman", [](benchmark::State& s) {
        Pixman(s, [](P r, P a, P b) {
            pixman_region32_t ab, ba;
            pixman_region32_init(&ab);
            pixman_region32_init(&ba);
            pixman_region32_subtract(&ab, a, b);
            pixman_region32_subtract(&ba, b, a);
            pixman_region32_union(r, &ab, &ba);
            pixman_region32_fini(&ab);
            pixman_region32_fini(&ba);
        });
    });
    benchmark::Initialize(&argc, argv);
    std::printf("operands: %zu and %zu rectangles\n", Ops().a.RectCount(), Ops().b.RectCount());
    zelvora::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatios({{"ours", "pixman", 0}});
    std::printf("goals: union, intersect, difference <= 1.00; xor <= 0.50 (pixman's three operations)\n");
    return 0;
}
