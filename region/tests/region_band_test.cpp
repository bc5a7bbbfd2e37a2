// The set operations on single bands of many spans, against a reference built from point
// membership: the merges take long bands in steps that keep the next spans in registers and
// finish the last few spans one by one, so every operand length around that change is tried,
// with edges the two operands share and with spans that reach the ends of the coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "zelvora/region/region.h"

using namespace zelvora;

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// `count` spans with edges drawn from `width` places, so two lists often share edges. With
// `atEnds` the places are the first and last width / 2 coordinates of the 32-bit range, so
// spans start at the smallest coordinate and end at the largest one.
std::vector<int32_t> RandomSpans(std::mt19937& rng, size_t count, int32_t width, bool atEnds) {
    std::set<int32_t> places;
    while (places.size() < 2 * count) places.insert(int32_t(rng() % uint32_t(width)));
    std::vector<int32_t> edges;
    for (int32_t p : places) {
        const int32_t half = width / 2;
        edges.push_back(!atEnds ? p : p < half ? kMin + p : kMax - (width - 1 - p));
    }
    if (atEnds && count > 0 && rng() % 2) {
        edges.front() = kMin;
        edges.back() = kMax;
    }
    return edges;
}

Region OneBand(const std::vector<int32_t>& edges) {
    Region::Builder builder;
    builder.AddRows(0, 1, edges.data(), edges.size() / 2);
    return builder.Finish();
}

// The band's spans of op(a, b), from membership at every place where either operand changes.
std::vector<int32_t> Reference(const Region& a, const Region& b, const std::vector<int32_t>& ea,
                               const std::vector<int32_t>& eb, bool (*keep)(bool, bool)) {
    std::vector<int32_t> places(ea);
    places.insert(places.end(), eb.begin(), eb.end());
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    std::vector<int32_t> out;
    bool inside = false;  // left of every edge nothing is inside
    for (int32_t x : places) {
        // x == kMax only closes spans: no pixel lies at it.
        const bool now = x != kMax && keep(a.Contains(x, 0), b.Contains(x, 0));
        if (now != inside) out.push_back(x);
        inside = now;
    }
    return out;
}

}  // namespace

TEST(RegionEngine, LongBandsMatchAReferenceFromPointMembership) {
    struct Op {
        const char* name;
        Region (*combine)(const Region&, const Region&);
        bool (*keep)(bool, bool);
    } const ops[] = {
        {"and", Region::Intersect, [](bool x, bool y) { return x && y; }},
        {"or", Region::Union, [](bool x, bool y) { return x || y; }},
        {"xor", Region::Xor, [](bool x, bool y) { return x != y; }},
        {"diff", Region::Subtract, [](bool x, bool y) { return x && !y; }},
    };
    // Operand lengths: all short pairs (the merges change method at three spans), one long
    // operand against a short one, and both long.
    std::vector<std::pair<size_t, size_t>> lengths;
    for (size_t n = 0; n <= 6; ++n)
        for (size_t m = 0; m <= 6; ++m) lengths.push_back({n, m});
    for (size_t n : {1, 3, 4}) {
        lengths.push_back({n, 300});
        lengths.push_back({300, n});
    }
    lengths.push_back({257, 300});
    lengths.push_back({1000, 999});

    std::mt19937 rng(1412);
    for (bool atEnds : {false, true}) {
        for (auto [n, m] : lengths) {
            for (int round = 0; round < 12; ++round) {
                // Room for the spans, dense enough that the operands share edges.
                const int32_t width = int32_t(3 * (n + m) + 8);
                const auto ea = RandomSpans(rng, n, width, atEnds);
                const auto eb = RandomSpans(rng, m, width, atEnds);
                const Region a = OneBand(ea), b = OneBand(eb);
                for (const Op& op : ops) {
                    const Region got = op.combine(a, b);
                    const auto want = Reference(a, b, ea, eb, op.keep);
                    ASSERT_TRUE(got.IsCanonical()) << op.name << " " << n << "x" << m << " ends " << atEnds;
                    const std::vector<int32_t> spans(got.Spans().begin(), got.Spans().end());
                    ASSERT_EQ(spans, want) << op.name << " " << n << "x" << m << " ends " << atEnds << " round " << round;
                }
            }
        }
    }
}

TEST(RegionEngine, SpansAtTheEndsOfTheCoordinates) {
    struct Case {
        const char* story;
        std::vector<int32_t> a, b;
        Region (*combine)(const Region&, const Region&);
        std::vector<int32_t> want;
    } const cases[] = {
        {"union of everything from the smallest coordinate and everything to the largest",
         {kMin, 0}, {0, kMax}, Region::Union, {kMin, kMax}},
        {"union leaves the gap between the two ends", {kMin, -5}, {5, kMax}, Region::Union, {kMin, -5, 5, kMax}},
        {"union of spans that both start at the smallest coordinate", {kMin, -5, 0, 3}, {kMin, -7, 1, 9},
         Region::Union, {kMin, -5, 0, 9}},
        {"union of spans that both end at the largest coordinate", {-3, 2, 7, kMax}, {4, 6, 9, kMax},
         Region::Union, {-3, 2, 4, 6, 7, kMax}},
        {"difference from the whole range", {kMin, kMax}, {-1, 1, 5, 6}, Region::Subtract, {kMin, -1, 1, 5, 6, kMax}},
        {"difference of the whole range is nothing", {-4, 0, 8, 9}, {kMin, kMax}, Region::Subtract, {}},
        {"difference where the second operand covers both ends", {kMin, -2, 3, kMax}, {kMin, -9, 7, kMax},
         Region::Subtract, {-9, -2, 3, 7}},
        {"exclusive-or cancels the shared ends", {kMin, 0, 4, kMax}, {kMin, 2, 3, kMax}, Region::Xor,
         {0, 2, 3, 4}},
        {"intersection at both ends", {kMin, 0, 4, kMax}, {kMin, -10, 10, kMax}, Region::Intersect,
         {kMin, -10, 10, kMax}},
    };
    for (const Case& c : cases) {
        const Region got = c.combine(OneBand(c.a), OneBand(c.b));
        ASSERT_TRUE(got.IsCanonical()) << c.story;
        EXPECT_EQ(std::vector<int32_t>(got.Spans().begin(), got.Spans().end()), c.want) << c.story;
    }
}
