// Set operations on two large complex regions (about 208 000 rectangles each): ours against
// pixman in the same run, in alternating rounds. pixman has no exclusive-or; its road is (A - B) + (B - A).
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
    // This draws 1536 * 1536 / 5 = 471 859 squares. Each gets a random corner and a side of 1 to 4
    // pixels.
    for (long i = 0; i < long(n) * n / 5; ++i) {
        int x = int(rng() % n), y = int(rng() % n), s = 1 + int(rng() % 4);
        // The min clips squares that start near the right or bottom edge to the bitmap.
        for (int yy = y; yy < std::min(y + s, n); ++yy)
            for (int xx = x; xx < std::min(x + s, n); ++xx) b.SetPixel(xx, yy, clBlack);
    }
    // Pixel (0, 0) ends up white whatever the squares drew there.
    b.SetPixel(0, 0, clWhite);
    TRegionScanner s;
    return s.Scan(b);
}

struct Operands {
    Region a, b, below;  // below: b moved under a, so that no row has both
    pixman_region32_t pa, pb, pbelow;
    Operands() : a(MakeRegion(1)), b(MakeRegion(2)) {
        // Shifting b by (3, 1) keeps its span edges from lining up with a's edges.
        b.Offset(3, 1);
        below = b;
        // b covers rows 1 to 1536, so below starts at row 2001. That is past a's last row, 1535.
        below.Offset(0, 2000);
        ToPixman(a, &pa);
        ToPixman(b, &pb);
        ToPixman(below, &pbelow);
    }
    // Each band lists x pairs between begin and end. Every pair becomes one pixman box (x1, top,
    // x2, bottom), which is why k steps by 2.
    static void ToPixman(const Region& r, pixman_region32_t* out) {
        std::vector<pixman_box32_t> boxes;
        for (const auto& band : r.Bands())
            for (uint32_t k = band.begin; k < band.end; k += 2)
                boxes.push_back({r.Spans()[k], band.top, r.Spans()[k + 1], band.bottom});
        pixman_region32_init_rects(out, boxes.data(), int(boxes.size()));
    }
};

// The operands are built on the first call. The printf in main makes that call before Run, so
// building them is not timed.
Operands& Ops() {
    static Operands ops;
    return ops;
}

// This computes xor as two subtractions and one union. The temporaries are finalized so each
// iteration releases their storage.
void PixmanXor(pixman_region32_t* r, const pixman_region32_t* a, const pixman_region32_t* b) {
    pixman_region32_t ab, ba;
    pixman_region32_init(&ab);
    pixman_region32_init(&ba);
    pixman_region32_subtract(&ab, a, b);
    pixman_region32_subtract(&ba, b, a);
    pixman_region32_union(r, &ab, &ba);
    pixman_region32_fini(&ab);
    pixman_region32_fini(&ba);
}

}  // namespace

int main(int argc, char** argv) {
    using PixmanOp = pixman_bool_t (*)(pixman_region32_t*, const pixman_region32_t*, const pixman_region32_t*);
    struct {
        const char* name;
        Region (*ours)(const Region&, const Region&);
        PixmanOp pixman;
        double goal;
    } const ops[] = {
        {"ops/union", Region::Union, pixman_region32_union, 0.7},
        {"ops/intersect", Region::Intersect, pixman_region32_intersect, 0.6},
        {"ops/difference", Region::Subtract, pixman_region32_subtract, 0.6},
        {"ops/xor", Region::Xor, [](pixman_region32_t* r, const pixman_region32_t* a, const pixman_region32_t* b) -> pixman_bool_t {
             // A lambda with no captures converts to PixmanOp. It returns 1 because PixmanXor
             // returns nothing.
             PixmanXor(r, a, b);
             return 1;
         }, 0.3},
    };
    zelvora::bench::PairedRunner runner(argc, argv);
    for (const auto& op : ops) {
        // The bodies capture op by reference. ops lives in main until Run returns, so the
        // references stay valid.
        runner.Add(op.name, "ours", [&op] {
            Region r = op.ours(Ops().a, Ops().b);
            benchmark::DoNotOptimize(r);
        });
        runner.Add(op.name, "pixman", [&op] {
            pixman_region32_t r;
            pixman_region32_init(&r);
            op.pixman(&r, &Ops().pa, &Ops().pb);
            benchmark::DoNotOptimize(r);
            // Calling fini inside the body means releasing the result is part of pixman's measured
            // time, matching the destruction of ours' Region.
            pixman_region32_fini(&r);
        });
    }
    // Regions one above the other: the operations copy (or pass over) whole runs of bands.
    for (const auto& op : ops) {
        // The -apart cases pair a with below, so no row holds spans from both operands.
        const std::string name = std::string(op.name) + "-apart";
        runner.Add(name, "ours", [&op] {
            Region r = op.ours(Ops().a, Ops().below);
            benchmark::DoNotOptimize(r);
        });
        runner.Add(name, "pixman", [&op] {
            pixman_region32_t r;
            pixman_region32_init(&r);
            op.pixman(&r, &Ops().pa, &Ops().pbelow);
            benchmark::DoNotOptimize(r);
            pixman_region32_fini(&r);
        });
    }
    std::printf("operands: %zu and %zu rectangles\n", Ops().a.RectCount(), Ops().b.RectCount());
    runner.Run();
    std::printf("\n");
    // PrintRatio runs per case so each operation is checked against its own goal. Goal 0 prints
    // the -apart ratios without a goal, and main returns 0 whatever they show.
    for (const auto& op : ops) runner.PrintRatio(op.name, {"ours", "pixman", op.goal});
    for (const auto& op : ops) runner.PrintRatio(std::string(op.name) + "-apart", {"ours", "pixman", 0});
    std::printf("(pixman has no exclusive-or: its xor is (A - B) + (B - A), three operations)\n");
    return 0;
}
