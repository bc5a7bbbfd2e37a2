// Outlines traced from regions, checked by filling them again (even-odd and non-zero) pixel
// by pixel, and the exported texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "zelvora/region/region_export.h"

using namespace zelvora;

namespace {

// A region from a picture of '#' (inside) and '.' (outside), top-left at (dx, dy).
Region FromPicture(const std::vector<std::string>& rows, int dx = 0, int dy = 0) {
    // Each '#' becomes its own one-pixel rectangle, and FromRects merges them; for example, row
    // "##" at dy 0 gives {0, 0, 1, 1} and {1, 0, 2, 1}.
    std::vector<RECT> rects;
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') rects.push_back({int32_t(x) + dx, int32_t(y) + dy, int32_t(x) + dx + 1, int32_t(y) + dy + 1});
    return Region::FromRects(rects);
}

// Each pixel of the w by h grid is inside when the next draw mod 100 is below percent, so a seed
// always yields the same region.
Region Noise(int w, int h, unsigned seed, int percent) {
    std::mt19937 rng(seed);
    std::vector<RECT> rects;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (int(rng() % 100) < percent) rects.push_back({x, y, x + 1, y + 1});
    return Region::FromRects(rects);
}

// Fills the outlines again at every pixel centre of the region's bounds and a margin, with
// both rules, and compares with the region. Also checks the outlines' shape: closed, sides
// alternately horizontal and vertical, no point on a straight side.
::testing::AssertionResult FillsExactly(const Region& region) {
    // Sides alternate between horizontal and vertical, so a closed outline needs an even count of
    // points and at least four.
    std::vector<Outline> outlines = TraceOutlines(region);
    for (const Outline& o : outlines) {
        if (o.size() < 4 || o.size() % 2 != 0) return ::testing::AssertionFailure() << "outline of " << o.size() << " points";
        for (size_t i = 0; i < o.size(); ++i) {
            OutlinePoint a = o[i], b = o[(i + 1) % o.size()], c = o[(i + 2) % o.size()];
            bool ab = a.y == b.y, bc = b.x == c.x;
            // Each corner b must join a nonzero horizontal side to a nonzero vertical one, in
            // either order, which rules out zero-length sides and points in the middle of a
            // straight side.
            if (!((ab && bc && a.x != b.x && b.y != c.y) || (a.x == b.x && b.y == c.y && a.y != b.y && b.x != c.x)))
                return ::testing::AssertionFailure() << "sides at (" << b.x << ", " << b.y << ") do not turn";
        }
    }
    // The scan runs two pixels past the bounds on every side, so the empty margin is checked under
    // both fill rules too.
    RECT b = region.Bounds();
    // Pixel row y has its centre line at y + 0.5.
    for (int32_t y = b.top - 2; y < b.bottom + 2; ++y) {
        // Vertical sides crossing the row's centre line: x and direction (down +1).
        std::map<int32_t, int> crossings;
        for (const Outline& o : outlines)
            for (size_t i = 0; i < o.size(); ++i) {
                OutlinePoint p = o[i], q = o[(i + 1) % o.size()];
                if (p.x != q.x) continue;
                // A vertical side from p.y to q.y crosses rows min through max - 1. For example,
                // (3, 1) to (3, 4) crosses rows 1, 2 and 3. Sides at the same x add their
                // directions into one entry.
                if (std::min(p.y, q.y) <= y && y < std::max(p.y, q.y)) crossings[p.x] += q.y > p.y ? 1 : -1;
            }
        for (int32_t x = b.left - 2; x < b.right + 2; ++x) {
            int winding = 0, parity = 0;
            for (const auto& [cx, dir] : crossings) {
                // The map is ordered by x, so the loop stops at the first side right of the pixel
                // centre x + 0.5.
                if (cx > x) break;
                winding += dir;
                // A summed direction has the same parity as the count of sides it adds up, and -1
                // & 1 is 1, so the even-odd count stays right.
                parity ^= dir & 1;
            }
            bool inside = region.Contains(x, y);
            // Both the even-odd rule and the non-zero rule must agree with the region at every
            // pixel.
            if (bool(parity) != inside || (winding != 0) != inside)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): region " << inside << ", even-odd "
                                                     << parity << ", winding " << winding;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(RegionOutlines, FillExactlyTheRegion) {
    struct Case {
        const char* story;
        Region region;
        size_t outlines;  // 0: not checked
    } cases[] = {
        {"empty", Region(), 0},
        {"one rectangle", Region(2, 3, 7, 5), 1},
        {"a hole inside, with an island in it: three outlines, not one per rectangle",
         FromPicture({"#######", "#.....#", "#.###.#", "#.#.#.#", "#.###.#", "#.....#", "#######"}), 4},
        {"a hole hidden between bands of different runs",
         FromPicture({"..####..", "########", "###..###", "##....##", "###..###", "########", "..####.."}), 2},
        {"a diagonal: pixels touching only at corners", FromPicture({"#...", ".#..", "..#.", "...#"}), 4},
        {"a checkerboard", FromPicture({"#.#.#", ".#.#.", "#.#.#", ".#.#."}), 10},
        {"two parts touching at two corners around a hole", FromPicture({"##.", "#.#", ".##"}), 2},
        {"negative coordinates", FromPicture({"###.", "#.#.", "####", "..##"}, -5, -3), 2},
        {"a disk: one outline around many rectangles",
         FromPicture({"...###...", ".#######.", "#########", "#########", ".#######.", "...###..."}), 1},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(FillsExactly(c.region)) << c.story;
        if (c.outlines) {
            EXPECT_EQ(TraceOutlines(c.region).size(), c.outlines) << c.story;
        }
    }
    // The percent goes 5, 10, …, 95, and is then 0 at seed 20, so the last case is an empty
    // region.
    for (unsigned seed = 1; seed <= 20; ++seed)
        EXPECT_TRUE(FillsExactly(Noise(37, 23, seed, int(seed * 5 % 100)))) << "noise, seed " << seed;
}

TEST(RegionOutlines, PathDataUsesAbsoluteSidesOnly) {
    EXPECT_EQ(OutlinePathData(Region()), "");
    // The rectangle is traced from its top-left corner along the top first, and Z closes the left
    // side.
    EXPECT_EQ(OutlinePathData(Region(1, 2, 4, 6)), "M1 2H4V6H1Z");
    // A square ring: outside clockwise, the hole counter-clockwise.
    EXPECT_EQ(OutlinePathData(FromPicture({"###", "#.#", "###"})), "M0 0H3V3H0Z M1 1V2H2V1Z");
}

TEST(RegionExports, SvgCssAndHeaderTexts) {
    Region region = FromPicture({".#", "##"}, 0, 0);
    std::string svg = RegionToSvg(region, "logo<1>.png");
    EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"2\" viewBox=\"0 0 2 2\">"), std::string::npos) << svg;
    // The L-shaped region is traced from (1, 0) as one outline of six corners.
    EXPECT_NE(svg.find("fill-rule=\"evenodd\" d=\"M1 0H2V2H0V1H1Z\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("Region of logo_1_.png: 2 rectangles"), std::string::npos) << svg;
    // Pixels left of and above the origin widen the view.
    EXPECT_NE(RegionToSvg(Region(-2, -1, 3, 4), "x").find("width=\"5\" height=\"5\" viewBox=\"-2 -1 5 5\""), std::string::npos);

    std::string css = RegionToCss(region, ".logo", "logo.png");
    EXPECT_NE(css.find(".logo {\n  width: 2px;\n  height: 2px;\n  clip-path: path(evenodd, \"M1 0H2V2H0V1H1Z\");\n}\n"),
              std::string::npos) << css;

    std::string h = RegionToCHeader(region, "logo", "logo.png");
    EXPECT_NE(h.find("#define LOGO_COUNT 2\n"), std::string::npos) << h;
    // Each R entry is x, y, width, height: the single pixel at (1, 0), then both pixels of row 1.
    EXPECT_NE(h.find("#define LOGO_RECTS(R) \\\n    R(1, 0, 1, 1) \\\n    R(0, 1, 2, 1)\n"), std::string::npos) << h;
    EXPECT_NE(h.find("static const int logo_rects[LOGO_COUNT][4] = {LOGO_RECTS(ZELVORA_INTS)};"), std::string::npos) << h;
    EXPECT_EQ(RegionToCHeader(Region(), "none", "x").find("none_rects"), std::string::npos);  // no empty array

    // The expected names show the folders and everything from the first dot being dropped, '-'
    // turning into '_', and a leading digit getting a "region_" prefix.
    EXPECT_EQ(CIdentifierFor("/a/b/my-logo.v2.png"), "my_logo");
    EXPECT_EQ(CIdentifierFor("3d.bmp"), "region_3d");
}
