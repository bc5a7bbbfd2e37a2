// The region engine against a pixel oracle: operands are rasterised on a small grid, every
// result is compared cell by cell with the boolean operation, and every result must be in
// canonical form (which makes its region data unique).
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <random>
#include <vector>

#include "zelvora/region/region.h"

using namespace zelvora;

namespace {

// The grid covers cells -4 to 19. RandomRegion draws corners from -3 to 18, and right and bottom
// edges are exclusive, so a random region only ever covers cells -3 to 17. The outermost cells
// stay empty and the raster sees the whole region.
constexpr int kGrid = 24;  // cells -4 .. 19 in both directions
constexpr int kOrigin = -4;

using Raster = std::vector<bool>;

// Cell (x, y) samples the point (x + kOrigin, y + kOrigin) and is stored row by row at y * kGrid +
// x, so index 0 is the point (-4, -4).
Raster Rasterise(const Region& r) {
    Raster cells(kGrid * kGrid);
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) cells[y * kGrid + x] = r.Contains(x + kOrigin, y + kOrigin);
    return cells;
}

// The canonical list built straight from pixels, as the region data must read out.
std::vector<RECT> CanonicalFromRaster(const Raster& cells) {
    std::vector<RECT> out;
    std::vector<std::pair<int, int>> prevRuns;
    size_t bandStart = 0;
    int bandTop = 0;
    for (int y = 0; y <= kGrid; ++y) {
        std::vector<std::pair<int, int>> runs;
        for (int x = 0; y < kGrid && x < kGrid;) {
            if (!cells[y * kGrid + x]) { ++x; continue; }
            int x0 = x;
            while (x < kGrid && cells[y * kGrid + x]) ++x;
            // Runs are half-open in region coordinates: cells 2..4 of grid row x give the run (-2,
            // 1).
            runs.push_back({x0 + kOrigin, x + kOrigin});
        }
        // A row whose runs equal the previous row's widens the open band instead of starting one,
        // by moving the bottom of every rectangle from bandStart on. Example: rows 0 and 1 both
        // {(-4, -2)} give one rectangle with top -4 and bottom 1 + 1 - 4 = -2. Empty rows never
        // merge, so a gap always ends a band.
        if (runs == prevRuns && !runs.empty()) {
            for (size_t i = bandStart; i < out.size(); ++i) out[i].bottom = y + 1 + kOrigin;
            continue;
        }
        bandStart = out.size();
        bandTop = y + kOrigin;
        for (auto [l, r] : runs) out.push_back(RECT{l, bandTop, r, bandTop + 1});
        prevRuns = runs;
    }
    return out;
}

// Each band's span entries from begin to end are left and right pairs, so k steps by two. The
// rectangles come out band by band and left to right, the same order CanonicalFromRaster builds,
// so the two vectors compare directly.
std::vector<RECT> RectsOf(const Region& r) {
    std::vector<RECT> out;
    for (const auto& b : r.Bands())
        for (uint32_t k = b.begin; k < b.end; k += 2) out.push_back(RECT{r.Spans()[k], b.top, r.Spans()[k + 1], b.bottom});
    return out;
}

// The count may be zero, which gives the empty region. Equal drawn coordinates give an empty
// rectangle. About one step in four subtracts, so holes and split bands occur.
Region RandomRegion(std::mt19937& rng, int maxRects) {
    std::uniform_int_distribution<int> coord(kOrigin + 1, kOrigin + kGrid - 2);
    std::uniform_int_distribution<int> count(0, maxRects);
    Region r;
    int n = count(rng);
    for (int i = 0; i < n; ++i) {
        int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
        Region rect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
        r = (rng() % 4 == 0) ? Region::Subtract(r, rect) : Region::Union(r, rect);
    }
    return r;
}

// Reads word i as little-endian from the bytes, whatever the host order.
uint32_t U32(const std::vector<uint8_t>& b, size_t i) {
    return uint32_t(b[4 * i]) | uint32_t(b[4 * i + 1]) << 8 | uint32_t(b[4 * i + 2]) << 16 | uint32_t(b[4 * i + 3]) << 24;
}

// The first call with size 0 and no buffer asks for the size. The second call must write exactly
// that many bytes.
std::vector<uint8_t> DataOf(HRGN rgn) {
    std::vector<uint8_t> bytes(GetRegionData(rgn, 0, nullptr));
    EXPECT_EQ(GetRegionData(rgn, uint32_t(bytes.size()), bytes.data()), bytes.size());
    return bytes;
}

}  // namespace

TEST(RegionEngine, SetOperationsMatchThePixelOracle) {
    // A fixed seed makes every round, and any failing round number, reproducible.
    std::mt19937 rng(20261212);
    for (int round = 0; round < 4000; ++round) {
        Region a = RandomRegion(rng, 6), b = RandomRegion(rng, 6);
        Raster ra = Rasterise(a), rb = Rasterise(b);
        struct Case {
            const char* name;
            Region result;
            bool (*keep)(bool, bool);
        } cases[] = {
            {"and", Region::Intersect(a, b), [](bool x, bool y) { return x && y; }},
            {"or", Region::Union(a, b), [](bool x, bool y) { return x || y; }},
            {"xor", Region::Xor(a, b), [](bool x, bool y) { return x != y; }},
            {"diff", Region::Subtract(a, b), [](bool x, bool y) { return x && !y; }},
        };
        for (auto& c : cases) {
            ASSERT_TRUE(c.result.IsCanonical()) << c.name << " round " << round;
            Raster got = Rasterise(c.result);
            Raster want(ra.size());
            // The expected raster comes from the operand rasters alone, so it does not depend on
            // the engine's result.
            for (size_t i = 0; i < ra.size(); ++i) want[i] = c.keep(ra[i], rb[i]);
            ASSERT_EQ(got, want) << c.name << " round " << round;
            // Canonical form is unique: the rectangle list is the one built from pixels.
            ASSERT_EQ(RectsOf(c.result), CanonicalFromRaster(want)) << c.name << " round " << round;
        }
    }
}

TEST(RegionEngine, CombineRgnAcceptsTheDestinationAsEitherSource) {
    HRGN a = CreateRectRgn(0, 0, 4, 4);
    HRGN b = CreateRectRgn(2, 2, 6, 6);
    // Each source is also the destination here. Step one leaves a as the two squares minus their
    // overlap [2,4) x [2,4).
    EXPECT_EQ(CombineRgn(a, a, b, RGN_XOR), COMPLEXREGION);
    HRGN c = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(c, a, b, RGN_OR), COMPLEXREGION);  // xor of the two, united with b: both squares
    // a now holds the xor, so its intersection with b is b without the overlap. That is why (3,3)
    // is out and (5,5) is in.
    EXPECT_EQ(CombineRgn(b, a, b, RGN_AND), COMPLEXREGION);  // destination is source 2: b minus the overlap
    EXPECT_FALSE(PtInRegion(b, 3, 3));
    EXPECT_TRUE(PtInRegion(b, 5, 5));
    // A null source or an unknown mode gives RGN_ERROR. The box check below shows c still holds
    // both squares afterwards.
    EXPECT_EQ(CombineRgn(c, c, nullptr, RGN_OR), RGN_ERROR);
    EXPECT_EQ(CombineRgn(c, c, a, 99), RGN_ERROR);
    RECT box;
    EXPECT_EQ(GetRgnBox(c, &box), COMPLEXREGION);
    EXPECT_EQ(box, (RECT{0, 0, 6, 6}));
    for (HRGN r : {a, b, c}) EXPECT_TRUE(DeleteObject(r));
    EXPECT_FALSE(DeleteObject(nullptr));
}

// A large span list that is let go is kept for the next large one: it may serve only a list
// that fits in it, and only one list at a time.
TEST(RegionEngine, LargeSpanListsNeverShareOrOverrunABlock) {
    // 262144 int32 values make one mebibyte.
    constexpr size_t kMiB = (size_t(1) << 20) / sizeof(int32_t);  // values in a mebibyte
    const struct {
        size_t first, next;  // mebibytes
    } cases[] = {{8, 8}, {8, 12}, {12, 8}, {40, 9}};
    // The pairs try equal sizes, a larger list after a smaller one, a smaller after a larger, and
    // a much smaller after a much larger one.
    for (auto [first, next] : cases) {
        {
            // The list is released when this scope closes, before b and c are made. Its fill of 1
            // would show through if either read its memory unchanged.
            Region::SpanList dropped(first * kMiB);
            std::fill(dropped.begin(), dropped.end(), 1);
        }
        Region::SpanList b(next * kMiB), c(next * kMiB);
        std::fill(b.begin(), b.end(), 2);
        std::fill(c.begin(), c.end(), 3);
        // b and c are filled before either is checked. If they shared a block, c's 3s would have
        // overwritten b's 2s.
        EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](int32_t v) { return v == 2; })) << first << " then " << next;
        EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](int32_t v) { return v == 3; })) << first << " then " << next;
    }
}

TEST(RegionData, KnownLayouts) {
    // The empty region: 32 bytes, count 0, bounds all zero.
    HRGN empty = CreateRectRgn(0, 0, 0, 0);
    auto bytes = DataOf(empty);
    ASSERT_EQ(bytes.size(), 32u);
    // The header words are its size, type, rectangle count, rectangle bytes and four bounds.
    // Rectangles follow the header.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(U32(bytes, i), (std::vector<uint32_t>{32, 1, 0, 0, 0, 0, 0, 0}[i]));

    // One rectangle W x H at the origin: 48 bytes.
    HRGN one = CreateRectRgn(0, 0, 7, 5);
    bytes = DataOf(one);
    ASSERT_EQ(bytes.size(), 48u);
    // The bounds and the one rectangle are both 0, 0, 7, 5, after a count of 1 and 16 bytes.
    std::vector<uint32_t> want1{32, 1, 1, 16, 0, 0, 7, 5, 0, 0, 7, 5};
    for (size_t i = 0; i < want1.size(); ++i) EXPECT_EQ(U32(bytes, i), want1[i]) << i;

    // A 3x3 picture: rows 0 and 1 whole, row 2 columns 0 and 2.
    HRGN r = CreateRectRgn(0, 0, 3, 2);
    HRGN p = CreateRectRgn(0, 2, 1, 3);
    CombineRgn(r, r, p, RGN_OR);
    DeleteObject(p);
    p = CreateRectRgn(2, 2, 3, 3);
    CombineRgn(r, r, p, RGN_OR);
    bytes = DataOf(r);
    ASSERT_EQ(bytes.size(), 80u);
    // There are two bands: [0,3) over rows 0 to 2, then [0,1) and [2,3) over row 2. That makes
    // three rectangles and 48 bytes.
    std::vector<uint32_t> want3{32, 1, 3, 48, 0, 0, 3, 3, 0, 0, 3, 2, 0, 2, 1, 3, 2, 2, 3, 3};
    for (size_t i = 0; i < want3.size(); ++i) EXPECT_EQ(U32(bytes, i), want3[i]) << i;
    // The same header as raw little-endian bytes, where 0x20 is 32 and 0x30 is 48.
    const uint8_t head[16] = {0x20, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0x30, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), head, 16), 0);

    // Touching spans are one rectangle; rows with equal runs are one band.
    HRGN t = CreateRectRgn(0, 0, 2, 1);
    HRGN u = CreateRectRgn(2, 0, 4, 1);
    CombineRgn(t, t, u, RGN_OR);
    DeleteObject(u);
    u = CreateRectRgn(0, 1, 4, 2);
    CombineRgn(t, t, u, RGN_OR);
    bytes = DataOf(t);
    ASSERT_EQ(bytes.size(), 48u);
    // Word 8 is the first rectangle's left and word 11 its bottom. The two touching halves and the
    // full second row read as the single rectangle [0,4) x [0,2).
    EXPECT_EQ(U32(bytes, 8), 0u);
    EXPECT_EQ(U32(bytes, 11), 2u);

    // Negative coordinates are two's complement.
    OffsetRgn(t, -2, -3);
    bytes = DataOf(t);
    // After the offset the left edge is -2, whose low byte is 0xFE, and byte 35 is that word's top
    // byte.
    EXPECT_EQ(bytes[32], 0xFE);
    EXPECT_EQ(bytes[35], 0xFF);
    EXPECT_EQ(int32_t(U32(bytes, 9)), -3);

    // A buffer too small gets nothing.
    std::vector<uint8_t> small(47);
    // One byte short of the 48 needed, so the call writes nothing and returns 0.
    EXPECT_EQ(GetRegionData(t, 47, small.data()), 0u);
    for (HRGN h : {empty, one, r, p, t, u}) DeleteObject(h);
}

TEST(RegionData, ReadingBackGivesTheSameBytes) {
    std::mt19937 rng(7);
    for (int round = 0; round < 500; ++round) {
        Region region = RandomRegion(rng, 10);
        auto bytes = region.ToBytes();
        // Bytes written by ToBytes must read back through ExtCreateRegion and write out unchanged.
        HRGN back = ExtCreateRegion(nullptr, uint32_t(bytes.size()), bytes.data());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(DataOf(back), bytes);
        DeleteObject(back);
    }
}

TEST(RegionData, AnyRectangleListReadsAsTheUnionOfItsNonEmptyRectangles) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> coord(kOrigin, kOrigin + kGrid - 1);
    for (int round = 0; round < 2000; ++round) {
        int n = int(rng() % 12);
        std::vector<uint8_t> data(32 + 16 * n);
        auto put = [&](size_t i, int32_t v) { std::memcpy(&data[4 * i], &v, 4); };  // host is little-endian
        put(0, 32); put(1, 1); put(2, n); put(3, 16 * n);
        Raster want(kGrid * kGrid);
        for (int i = 0; i < n; ++i) {
            int l = coord(rng), t = coord(rng), r = coord(rng), b = coord(rng);  // often reversed or empty
            put(8 + 4 * i, l); put(9 + 4 * i, t); put(10 + 4 * i, r); put(11 + 4 * i, b);
            // When t >= b or l >= r the loops do not run, so reversed or empty rectangles mark no
            // cell. This is what the reader must ignore.
            for (int y = t; y < b; ++y)
                for (int x = l; x < r; ++x) want[(y - kOrigin) * kGrid + (x - kOrigin)] = true;
        }
        HRGN rgn = ExtCreateRegion(nullptr, uint32_t(data.size()), data.data());
        ASSERT_NE(rgn, nullptr);
        // The reader must give canonical form whatever the order of the listed rectangles.
        ASSERT_TRUE(rgn->IsCanonical());
        ASSERT_EQ(Rasterise(*rgn), want) << "round " << round;
        DeleteObject(rgn);
    }
}

TEST(RegionData, MalformedDataGivesNoRegion) {
    auto header = [](uint32_t size, uint32_t type, uint32_t count) {
        std::vector<uint8_t> d(32);
        // The byte-size word is count * 16 in 32 bits. For 0x10000001 it wraps to 16, while the
        // count itself promises far more.
        uint32_t v[8] = {size, type, count, count * 16, 0, 0, 0, 0};
        std::memcpy(d.data(), v, 32);
        return d;
    };
    struct Case {
        const char* story;
        std::vector<uint8_t> data;
        uint32_t size;
    } cases[] = {
        {"header size not 32", header(40, 1, 0), 32},
        {"type not rectangles", header(32, 2, 0), 32},
        {"count promises more rectangles than given", header(32, 1, 1), 32},
        {"count whose byte size overflows 32 bits", header(32, 1, 0x10000001), 32},
        {"shorter than a header", header(32, 1, 0), 31},
        {"the text a corrupt resource leaves", std::vector<uint8_t>{'C', 'o', 'r', 'r', 'u', 'p', 't', ' ', 'r', 'e', 's', 'o', 'u', 'r', 'c', 'e', ' ', 'd', 'a', 't', 'a', '.'}, 22},
    };
    for (auto& c : cases) EXPECT_EQ(ExtCreateRegion(nullptr, c.size, c.data.data()), nullptr) << c.story;
    EXPECT_EQ(ExtCreateRegion(nullptr, 32, nullptr), nullptr);
    auto ok = header(32, 1, 0);
    // A valid header with count 0 gives an empty region, not null.
    HRGN empty = ExtCreateRegion(nullptr, 32, ok.data());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->Empty());
    DeleteObject(empty);
}

TEST(RegionEngine, OffsetThatLeavesTheCoordinateRangeIsRefused) {
    HRGN r = CreateRectRgn(0, 0, 10, 10);
    // 10 + INT32_MAX - 5 would pass INT32_MAX, so the call refuses. The box below shows the region
    // was left unmoved.
    EXPECT_EQ(OffsetRgn(r, INT32_MAX - 5, 0), RGN_ERROR);
    EXPECT_EQ(OffsetRgn(r, -3, 4), SIMPLEREGION);
    RECT box;
    GetRgnBox(r, &box);
    EXPECT_EQ(box, (RECT{-3, 4, 7, 14}));
    EXPECT_TRUE(PtInRegion(r, -3, 4));
    // Right edges are exclusive, so x = 7 lies outside [-3, 7).
    EXPECT_FALSE(PtInRegion(r, 7, 4));
    DeleteObject(r);
}

TEST(RegionData, LongUnsortedListsAreReadInLinearithmicTime) {
    // 200 000 one-pixel rectangles on a diagonal, listed bottom to top. Sorted, they are in
    // band order: a reader that re-checked its whole run for every rectangle took hours here.
    const int n = 200000;
    std::vector<uint8_t> data(32 + 16 * size_t(n));
    auto put = [&](size_t i, int32_t v) { std::memcpy(&data[4 * i], &v, 4); };
    put(0, 32); put(1, 1); put(2, n); put(3, 16 * n);
    for (int i = 0; i < n; ++i) {
        // The rectangles are listed from k = n - 1 down to 0. Each covers [k, k+1) in both
        // directions, and no two share a row, so each is its own band and the count stays n.
        int k = n - 1 - i;
        put(8 + 4 * size_t(i), k); put(9 + 4 * size_t(i), k); put(10 + 4 * size_t(i), k + 1); put(11 + 4 * size_t(i), k + 1);
    }
    HRGN rgn = ExtCreateRegion(nullptr, uint32_t(data.size()), data.data());
    ASSERT_NE(rgn, nullptr);
    EXPECT_EQ(rgn->RectCount(), size_t(n));
    EXPECT_TRUE(rgn->IsCanonical());
    DeleteObject(rgn);
}
