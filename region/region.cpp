// The region engine.
//
// A region is a list of bands, top to bottom; each band covers the rows [top, bottom) and
// holds its spans [left, right) as a sorted list of (left, right) pairs in one shared array:
//
//        x:  0   2   4   6   8
//   y 0  +---+       +-------+      band 0: rows [0, 2), spans (0,2) (6,10)
//        |   |       |       |
//   y 2  +---+---+---+       |      band 1: rows [2, 3), spans (0,10)
//        |                   |
//   y 3  +-------------------+
//
// The canonical rules (checked by IsCanonical, around every public operation when
// ZELVORA_SELF_CHECK is on):
//   1. every band has top < bottom and at least one span; every span has left < right;
//   2. spans of a band are sorted and apart: right < next left (touching spans are one);
//   3. bands are sorted and do not overlap: bottom <= next top;
//   4. two touching bands (bottom == next top) differ in their spans (else they are one).
// So a set of pixels has exactly one representation, and the region data it reads out as is
// unique. Not promised: how much capacity the vectors hold.
//
// Set operations sweep both band lists once, top to bottom (Combine): every stretch of rows
// where the bands of both operands are constant is one output band, whose spans come from
// one merge of the two span lists (CombineSpans). A new band
// equal to the touching band above it is folded into that band as it is appended, so the
// result is canonical without a second pass. Linear in the rectangles of the operands and of
// the result.
#include "zelvora/region/region.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace zelvora {

namespace {

// The largest region the engine builds (rectangles). A result beyond it is an error (no
// region), as on a system that runs out of region memory. Reading region data raises the
// bound to the number of rectangles the data holds, so whatever was written reads back: the
// memory a read may take stays proportional to the bytes given.
constexpr size_t kMaxRegionRects = size_t(1) << 25;
size_t gMaxRegionRects = kMaxRegionRects;
thread_local size_t tMaxRegionRects = 0;  // raised for one read; 0: the shared bound

inline size_t MaxRegionRects() { return std::max(gMaxRegionRects, tMaxRegionRects); }

class RectLimitRaised {
public:
    explicit RectLimitRaised(size_t atLeast) : previous_(tMaxRegionRects) {
        tMaxRegionRects = std::max(previous_, atLeast);
    }
    RectLimitRaised(const RectLimitRaised&) = delete;
    RectLimitRaised& operator=(const RectLimitRaised&) = delete;
    ~RectLimitRaised() { tMaxRegionRects = previous_; }

private:
    size_t previous_;
};

struct RegionTooLarge {};

#ifdef ZELVORA_SELF_CHECK
#define REGION_CHECK(r) assert((r).IsCanonical())
#else
#define REGION_CHECK(r) ((void)0)
#endif

inline void PutLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline uint32_t GetLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Which pixels an operation keeps, by membership in the first and second operand.
enum class Op { And, Or, Xor, Diff };

template <Op op>
constexpr bool Keeps(bool inA, bool inB) {
    if constexpr (op == Op::And) return inA && inB;
    if constexpr (op == Op::Or) return inA || inB;
    if constexpr (op == Op::Xor) return inA != inB;
    return inA && !inB;
}

// The merges below take their operands' next elements from registers instead of memory: the
// element after the next one is loaded a step ahead, so choosing the next element waits on a
// compare and never on a load, and every choice is a select, not a jump that the random order
// of two lists would mispredict half the time.

// A span (left, right) in one register, so taking a list's next span is one move.
using SpanPair = uint64_t;

inline SpanPair LoadSpan(const int32_t* s) {
    SpanPair v;
    std::memcpy(&v, s, sizeof v);
    return v;
}
inline int32_t LeftOf(SpanPair v) {
    return int32_t(uint32_t(std::endian::native == std::endian::little ? v : v >> 32));
}
inline int32_t RightOf(SpanPair v) {
    return int32_t(uint32_t(std::endian::native == std::endian::little ? v >> 32 : v));
}
// c ? x : y without a jump: a compiler turns a ?: of this kind back into a branch, so on
// x86-64 these are conditional moves and elsewhere masks.
template <class T>
inline T Select(bool c, T x, T y) {
#if defined(__x86_64__) && defined(__GNUC__)
    const uint32_t flag = c;
    asm("test %1, %1\n\tcmovnz %2, %0" : "+r"(y) : "r"(flag), "r"(x) : "cc");
    return y;
#else
    return y ^ ((x ^ y) & (T(0) - T(c)));
#endif
}

// When c, moves a list's two waiting elements on by one: (v0, v1) becomes (v1, v2).
template <class T>
inline void MoveOn(bool c, T& v0, T& v1, T v2) {
#if defined(__x86_64__) && defined(__GNUC__)
    const uint32_t flag = c;
    asm("test %2, %2\n\tcmovnz %1, %0\n\tcmovnz %3, %1" : "+&r"(v0), "+&r"(v1) : "r"(flag), "r"(v2) : "cc");
#else
    v0 = Select(c, v1, v0);
    v1 = Select(c, v2, v1);
#endif
}

// Moves list x on by one element when c, list y otherwise.
template <class T>
inline void MoveOnEither(bool c, T& x0, T& x1, T x2, T& y0, T& y1, T y2) {
#if defined(__x86_64__) && defined(__GNUC__)
    const uint32_t flag = c;
    asm("test %4, %4\n\tcmovnz %1, %0\n\tcmovnz %5, %1\n\tcmovz %3, %2\n\tcmovz %6, %3"
        : "+&r"(x0), "+&r"(x1), "+&r"(y0), "+&r"(y1)
        : "r"(flag), "r"(x2), "r"(y2)
        : "cc");
#else
    MoveOn(c, x0, x1, x2);
    MoveOn(!c, y0, y1, y2);
#endif
}

// Whether span x ends before span y; of two that end together, either may count as first
// (the one with the smaller left edge here).
inline bool EndsFirst(SpanPair x, SpanPair y) {
    if constexpr (std::endian::native == std::endian::little) {
        return int64_t(x) < int64_t(y);  // the right edge is the high half
    } else {
        return RightOf(x) < RightOf(y) || (RightOf(x) == RightOf(y) && LeftOf(x) < LeftOf(y));
    }
}

// Moves list x on by one span when x0 ends first (EndsFirst), list y otherwise: the three
// waiting spans (v0, v1, v2) become (v1, v2, v3).
inline void MoveOnEndsFirst(SpanPair& x0, SpanPair& x1, SpanPair& x2, SpanPair x3, SpanPair& y0, SpanPair& y1,
                            SpanPair& y2, SpanPair y3) {
#if defined(__x86_64__) && defined(__GNUC__)
    // The compare sets the flags the moves read: the next step's spans wait on one compare.
    asm("cmp %[y0], %[x0]\n\t"
        "cmovl %[x1], %[x0]\n\tcmovl %[x2], %[x1]\n\tcmovl %[x3], %[x2]\n\t"
        "cmovge %[y1], %[y0]\n\tcmovge %[y2], %[y1]\n\tcmovge %[y3], %[y2]"
        : [x0] "+&r"(x0), [x1] "+&r"(x1), [x2] "+&r"(x2), [y0] "+&r"(y0), [y1] "+&r"(y1), [y2] "+&r"(y2)
        : [x3] "r"(x3), [y3] "r"(y3)
        : "cc");
#else
    const bool c = EndsFirst(x0, y0);
    MoveOn(c, x0, x1, x2);
    x2 = Select(c, x3, x2);
    MoveOn(!c, y0, y1, y2);
    y2 = Select(!c, y3, y2);
#endif
}

// Takes the span with the smaller left edge (x0 of two equal ones) and moves its list on by
// one span, as MoveOnEndsFirst does.
inline SpanPair TakeLeftmost(SpanPair& x0, SpanPair& x1, SpanPair& x2, SpanPair x3, SpanPair& y0, SpanPair& y1,
                             SpanPair& y2, SpanPair y3) {
#if defined(__x86_64__) && defined(__GNUC__)
    SpanPair taken;
    asm("mov %[y0], %[taken]\n\t"
        "cmp %k[y0], %k[x0]\n\t"
        "cmovle %[x0], %[taken]\n\t"
        "cmovle %[x1], %[x0]\n\tcmovle %[x2], %[x1]\n\tcmovle %[x3], %[x2]\n\t"
        "cmovg %[y1], %[y0]\n\tcmovg %[y2], %[y1]\n\tcmovg %[y3], %[y2]"
        : [taken] "=&r"(taken), [x0] "+&r"(x0), [x1] "+&r"(x1), [x2] "+&r"(x2), [y0] "+&r"(y0), [y1] "+&r"(y1),
          [y2] "+&r"(y2)
        : [x3] "r"(x3), [y3] "r"(y3)
        : "cc");
    return taken;
#else
    const bool c = LeftOf(x0) <= LeftOf(y0);
    const SpanPair taken = Select(c, x0, y0);
    MoveOn(c, x0, x1, x2);
    x2 = Select(c, x3, x2);
    MoveOn(!c, y0, y1, y2);
    y2 = Select(!c, y3, y2);
    return taken;
#endif
}

// The spans of a and b (sorted lists of n and m disjoint spans, empty spans allowed) that both
// cover, canonical when the operands are. Writes at most 2 * (n + m) values to out and returns
// the end of what it kept. Two pointers: keep each overlap, advance the span that ends first;
// every overlap is stored and kept when it is not empty.
int32_t* IntersectSpans(const int32_t* a, size_t n, const int32_t* b, size_t m, int32_t* out) {
    const int32_t* aEnd = a + 2 * n;
    const int32_t* bEnd = b + 2 * m;
    if (n > 3 && m > 3) {
        // Three spans of each list wait in registers: a span loaded now is compared two steps
        // later, by when the load is done.
        SpanPair x0 = LoadSpan(a), x1 = LoadSpan(a + 2), x2 = LoadSpan(a + 4);
        SpanPair y0 = LoadSpan(b), y1 = LoadSpan(b + 2), y2 = LoadSpan(b + 4);
        // Each step takes one span, so this many steps keep the third span ahead within both.
        for (size_t steps; (steps = std::min(aEnd - a, bEnd - b) / 2 - 3) != 0;) {
            for (; steps != 0; --steps) {
                const SpanPair x3 = LoadSpan(a + 6), y3 = LoadSpan(b + 6);
                const int32_t l = std::max(LeftOf(x0), LeftOf(y0));
                const int32_t r = std::min(RightOf(x0), RightOf(y0));
                out[0] = l;
                out[1] = r;
                out += 2 * (l < r);
                const bool aFirst = EndsFirst(x0, y0);
                const size_t stepA = 2 * size_t(aFirst);
                a += stepA;
                b += 2 - stepA;
                MoveOnEndsFirst(x0, x1, x2, x3, y0, y1, y2, y3);
            }
        }
    }
    while (a != aEnd && b != bEnd) {
        const int32_t l = std::max(a[0], b[0]);
        const int32_t r = std::min(a[1], b[1]);
        out[0] = l;
        out[1] = r;
        out += 2 * (l < r);
        const bool aFirst = a[1] < b[1];
        a += 2 * aFirst;
        b += 2 * !aFirst;
    }
    return out;
}

// The pixels between the spans of a list (n spans at s): n + 1 spans at gaps, the first from
// the smallest coordinate and the last to the largest, either of them empty when a span
// reaches that end.
void GapsOf(const int32_t* s, size_t n, int32_t* gaps) {
    gaps[0] = std::numeric_limits<int32_t>::min();
    std::memcpy(gaps + 1, s, 2 * n * sizeof(int32_t));
    gaps[2 * n + 1] = std::numeric_limits<int32_t>::max();
}

// The values CombineSpans may write beyond 2 * (n + m) (a - b merges with the n + 1 gaps of
// b), and the scratch values it needs for those gaps.
constexpr size_t kCombineSlack = 2;
inline size_t ScratchFor(size_t m) { return 2 * (m + 1); }

// Writes the spans of a op b (two canonical span lists of n and m pairs) to out, which has
// room for 2 * (n + m) + kCombineSlack values, and returns the end of what was written.
// scratch has room for ScratchFor(m) values.
//
// Intersection is the merge above, and a - b is a intersected with the gaps of b. Union
// takes the spans of both in order of their left edges and joins those that overlap or touch.
// Exclusive-or merges the edges of both lists: inside flips at every edge of either, so the
// result's edges are both lists' edges in order, where an edge the two share flips twice and
// drops out.
template <Op op>
int32_t* CombineSpans(const int32_t* a, size_t n, const int32_t* b, size_t m, int32_t* out, int32_t* scratch) {
    if constexpr (op == Op::And) {
        return IntersectSpans(a, n, b, m, out);
    } else if constexpr (op == Op::Diff) {
        GapsOf(b, m, scratch);
        return IntersectSpans(a, n, scratch, m + 1, out);
    } else if constexpr (op == Op::Or) {
        if (n == 0) return std::copy(b, b + 2 * m, out);
        if (m == 0) return std::copy(a, a + 2 * n, out);
        // Take spans in order of their left edge; extend the current span while the next one
        // overlaps or touches it. The current span is stored always and kept only when the
        // next one lies apart; a span that lies apart from the current one (nl > r) ends
        // further right, so the current right edge is the larger of the two either way.
        size_t i = 0, j = 0;
        int32_t l, r;
        if (a[0] <= b[0]) { l = a[0]; r = a[1]; i = 1; } else { l = b[0]; r = b[1]; j = 1; }
        auto absorb = [&](int32_t nl, int32_t nr) {
            const bool apart = nl > r;
            out[0] = l;
            out[1] = r;
            out += 2 * apart;
            l = Select(apart, nl, l);
            r = std::max(r, nr);
        };
        if (n - i > 3 && m - j > 3) {
            const int32_t* pa = a + 2 * i;
            const int32_t* pb = b + 2 * j;
            SpanPair x0 = LoadSpan(pa), x1 = LoadSpan(pa + 2), x2 = LoadSpan(pa + 4);
            SpanPair y0 = LoadSpan(pb), y1 = LoadSpan(pb + 2), y2 = LoadSpan(pb + 4);
            for (size_t steps; (steps = std::min(n - i, m - j) - 3) != 0;) {
                for (; steps != 0; --steps) {
                    const SpanPair x3 = LoadSpan(pa + 6), y3 = LoadSpan(pb + 6);
                    const size_t takeA = LeftOf(x0) <= LeftOf(y0);
                    pa += 2 * takeA;
                    pb += 2 - 2 * takeA;
                    const SpanPair next = TakeLeftmost(x0, x1, x2, x3, y0, y1, y2, y3);
                    absorb(LeftOf(next), RightOf(next));
                }
                i = size_t(pa - a) / 2;
                j = size_t(pb - b) / 2;
            }
        }
        while (i != n && j != m) {
            const bool takeA = a[2 * i] <= b[2 * j];
            const int32_t* next = takeA ? a + 2 * i : b + 2 * j;
            i += takeA;
            j += !takeA;
            absorb(next[0], next[1]);
        }
        for (; i != n; ++i) absorb(a[2 * i], a[2 * i + 1]);
        for (; j != m; ++j) absorb(b[2 * j], b[2 * j + 1]);
        out[0] = l;
        out[1] = r;
        return out + 2;
    } else {
        const size_t na = 2 * n, nb = 2 * m;
        size_t i = 0, j = 0;
        if (na > 2 && nb > 2) {
            int32_t x0 = a[0], x1 = a[1], y0 = b[0], y1 = b[1];
            // Each step takes at least one edge from one list, so this many steps keep the
            // edge after next within both.
            for (size_t steps; (steps = std::min(na - i, nb - j) - 2) != 0;) {
                for (; steps != 0; --steps) {
                    const int32_t x2 = a[i + 2], y2 = b[j + 2];
                    const bool takeA = x0 <= y0, takeB = y0 <= x0;
                    *out = std::min(x0, y0);
                    out += takeA != takeB;  // an edge both share drops out
                    i += takeA;
                    j += takeB;
                    MoveOn(takeA, x0, x1, x2);
                    MoveOn(takeB, y0, y1, y2);
                }
            }
        }
        while (i != na && j != nb) {
            const int32_t x = a[i], y = b[j];
            const bool takeA = x <= y, takeB = y <= x;
            *out = std::min(x, y);
            out += takeA != takeB;
            i += takeA;
            j += takeB;
        }
        out = std::copy(a + i, a + na, out);
        return std::copy(b + j, b + nb, out);
    }
}

// Output of a sweep: bands and spans, folding equal touching bands as they come.
struct BandWriter {
    std::vector<Region::Band>& bands;
    Region::SpanList& spans;

    // The spans of the new band have been appended to `spans` from index `begin`.
    void Close(int32_t top, int32_t bottom, size_t begin) {
        size_t end = spans.size();
        if (begin == end) return;  // an empty band ends the current one and leaves nothing
        if (!bands.empty()) {
            Region::Band& last = bands.back();
            if (last.bottom == top && last.end - last.begin == end - begin &&
                std::memcmp(&spans[last.begin], &spans[begin], (end - begin) * sizeof(int32_t)) == 0) {
                last.bottom = bottom;
                spans.resize(begin);
                return;
            }
        }
        if (end / 2 > MaxRegionRects()) throw RegionTooLarge{};
        bands.push_back(Region::Band{top, bottom, uint32_t(begin), uint32_t(end)});
    }
    void Copy(int32_t top, int32_t bottom, const int32_t* s, size_t count) {
        size_t begin = spans.size();
        Append(s, count);
        Close(top, bottom, begin);
    }
    // The library's copy of a block of values (an insert of the list's kind copies them one by
    // one).
    void Append(const int32_t* s, size_t count) {
        if (count == 0) return;  // s may be null then (an empty list's data)
        const size_t begin = spans.size();
        spans.resize(begin + count);
        std::memcpy(spans.data() + begin, s, count * sizeof(int32_t));
    }
    // Copies the bands [first, last) of a region whose spans are at s, the first of them from
    // row `from` down. Only the first may fold into the band above; the others are canonical
    // among themselves already, so their spans go over in one piece.
    void CopyRun(const Region::Band* first, const Region::Band* last, const int32_t* s, int64_t from) {
        Copy(int32_t(std::max<int64_t>(first->top, from)), first->bottom, s + first->begin, first->end - first->begin);
        if (++first == last) return;
        const size_t begin = spans.size();
        Append(s + first->begin, last[-1].end - first->begin);
        if (spans.size() / 2 > MaxRegionRects()) throw RegionTooLarge{};
        const uint32_t shift = uint32_t(begin) - first->begin;  // modulo 2^32, as the offsets are
        for (; first != last; ++first)
            bands.push_back(Region::Band{first->top, first->bottom, first->begin + shift, first->end + shift});
    }
};

template <Op op>
Region Combine(const Region& A, const Region& B) {
    constexpr bool keepA = Keeps<op>(true, false);
    constexpr bool keepB = Keeps<op>(false, true);
    if constexpr (!keepB) {
        // Operands without a common row: the result is a, or nothing.
        if (A.Empty() || B.Empty() || A.Bands().back().bottom <= B.Bands().front().top ||
            B.Bands().back().bottom <= A.Bands().front().top)
            return keepA ? A : Region();
    }
    std::vector<Region::Band> bands;
    Region::SpanList spans;
    size_t hintBands = (keepA ? A.Bands().size() : 0) + (keepB ? B.Bands().size() : 0);
    size_t hintSpans = (keepA ? A.Spans().size() : 0) + (keepB ? B.Spans().size() : 0);
    if constexpr (op == Op::And) {
        // Two scattered regions cut each other's spans: their intersection may hold more spans
        // than either (half as many again for two random halves), never more than both.
        hintBands = std::min(A.Bands().size(), B.Bands().size());
        hintSpans = std::min(2 * std::min(A.Spans().size(), B.Spans().size()), A.Spans().size() + B.Spans().size());
    }
    bands.reserve(hintBands);
    spans.reserve(hintSpans);
    BandWriter out{bands, spans};
    Region::SpanList scratch;

    const auto& ab = A.Bands();
    const auto& bb = B.Bands();
    const int32_t* as = A.Spans().data();
    const int32_t* bs = B.Spans().data();
    size_t i = 0, j = 0;
    int64_t done = std::numeric_limits<int64_t>::min();  // rows above this are swept
    while (i < ab.size() && j < bb.size()) {
        const Region::Band& a = ab[i];
        const Region::Band& b = bb[j];
        int64_t aTop = std::max<int64_t>(a.top, done);
        int64_t bTop = std::max<int64_t>(b.top, done);
        int64_t bottom;
        if (aTop < bTop) {
            if (a.bottom <= bTop) {
                // A run of a's bands above b's band: copied (or passed over) as a whole.
                size_t k = i + 1;
                while (k < ab.size() && ab[k].bottom <= bTop) ++k;
                if (keepA) out.CopyRun(&ab[i], ab.data() + k, as, aTop);
                done = ab[k - 1].bottom;
                i = k;
                continue;
            }
            bottom = bTop;
            if (keepA) out.Copy(int32_t(aTop), int32_t(bottom), as + a.begin, a.end - a.begin);
        } else if (bTop < aTop) {
            if (b.bottom <= aTop) {
                size_t k = j + 1;
                while (k < bb.size() && bb[k].bottom <= aTop) ++k;
                if (keepB) out.CopyRun(&bb[j], bb.data() + k, bs, bTop);
                done = bb[k - 1].bottom;
                j = k;
                continue;
            }
            bottom = aTop;
            if (keepB) out.Copy(int32_t(bTop), int32_t(bottom), bs + b.begin, b.end - b.begin);
        } else {
            bottom = std::min<int64_t>(a.bottom, b.bottom);
            size_t begin = spans.size();
            size_t na = (a.end - a.begin) / 2, nb = (b.end - b.begin) / 2;
            spans.resize(begin + 2 * (na + nb) + kCombineSlack);
            if (scratch.size() < ScratchFor(nb)) scratch.resize(ScratchFor(nb));
            int32_t* end = CombineSpans<op>(as + a.begin, na, bs + b.begin, nb, spans.data() + begin, scratch.data());
            spans.resize(size_t(end - spans.data()));
            out.Close(int32_t(aTop), int32_t(bottom), begin);
        }
        done = bottom;
        if (a.bottom <= done) ++i;
        if (b.bottom <= done) ++j;
    }
    if (keepA && i < ab.size()) out.CopyRun(ab.data() + i, ab.data() + ab.size(), as, done);
    if (keepB && j < bb.size()) out.CopyRun(bb.data() + j, bb.data() + bb.size(), bs, done);
    return Region::FromCanonical(std::move(bands), std::move(spans));
}

}  // namespace

// --- large blocks ------------------------------------------------------------------------

#if defined(__linux__) && defined(MADV_HUGEPAGE)
namespace {

constexpr size_t kHugePage = size_t(2) << 20;

size_t WholeHugePages(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// One large block that was let go is kept for the next large list: a program that makes large
// regions one after another (scanning pictures in turn) then writes into pages that are in
// place, instead of having the system clear fresh ones for every region (clearing 32 MiB of
// spans cost about as long as reading a 64 MiB picture). Only blocks up to kSpareLimit are
// kept, and a kept block serves a request of at least half its size.
class SpareBlock {
public:
    static constexpr size_t kSpareLimit = size_t(64) << 20;

    // The kept block when it suits a request of `bytes` (whole huge pages), else null.
    void* Take(size_t bytes) {
        std::lock_guard<std::mutex> hold(lock_);
        if (!block_ || bytes_ < bytes || bytes_ / 2 > bytes) return nullptr;
        void* block = block_;
        block_ = nullptr;
        return block;
    }

    // Keeps the block (whole huge pages of at least `bytes`) when it is the larger, and lets
    // the other go.
    void Give(void* block, size_t bytes) {
        if (bytes <= kSpareLimit) {
            std::lock_guard<std::mutex> hold(lock_);
            if (!block_ || bytes_ < bytes) {
                std::swap(block, block_);
                bytes_ = bytes;
            }
        }
        std::free(block);
    }

private:
    std::mutex lock_;
    void* block_ = nullptr;
    size_t bytes_ = 0;
};

SpareBlock& Spare() {
    static SpareBlock* spare = new SpareBlock;  // never destroyed: regions may outlive statics
    return *spare;
}

}  // namespace
#endif

void* AllocateLargeBlock(size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Whole huge pages, so the advice covers every byte; pages never touched take no memory.
    const size_t rounded = WholeHugePages(bytes);
    if (void* kept = Spare().Take(rounded)) return kept;
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (!block) throw std::bad_alloc();
    ::madvise(block, rounded, MADV_HUGEPAGE);
    return block;
#else
    return ::operator new(bytes);
#endif
}

void FreeLargeBlock(void* block, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A kept block taken for a smaller request is given back with that request's size: the
    // size noted is never more than the block has.
    Spare().Give(block, WholeHugePages(bytes));
#else
    ::operator delete(block);
#endif
}

// --- Region ------------------------------------------------------------------------------

Region::Region(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (left < right && top < bottom) {
        bands_.push_back(Band{top, bottom, 0, 2});
        spans_ = {left, right};
    }
}

Region Region::FromCanonical(std::vector<Band>&& bands, SpanList&& spans) {
    Region r;
    r.bands_ = std::move(bands);
    r.spans_ = std::move(spans);
    REGION_CHECK(r);
    return r;
}

RECT Region::Bounds() const {
    if (bands_.empty()) return RECT{};
    RECT box{std::numeric_limits<int32_t>::max(), bands_.front().top, std::numeric_limits<int32_t>::min(),
             bands_.back().bottom};
    for (const Band& b : bands_) {
        box.left = std::min(box.left, spans_[b.begin]);
        box.right = std::max(box.right, spans_[b.end - 1]);
    }
    return box;
}

bool Region::Contains(int32_t x, int32_t y) const {
    auto band = std::upper_bound(bands_.begin(), bands_.end(), y,
                                 [](int32_t v, const Band& b) { return v < b.bottom; });
    if (band == bands_.end() || y < band->top) return false;
    const int32_t* first = spans_.data() + band->begin;
    const int32_t* last = spans_.data() + band->end;
    // The first edge beyond x: x is inside when that edge closes a span (odd position).
    const int32_t* edge = std::upper_bound(first, last, x);
    return ((edge - first) & 1) == 1;
}

bool Region::operator==(const Region& other) const {
    if (spans_ != other.spans_ || bands_.size() != other.bands_.size()) return false;
    for (size_t i = 0; i < bands_.size(); ++i)
        if (bands_[i].top != other.bands_[i].top || bands_[i].bottom != other.bands_[i].bottom ||
            bands_[i].begin != other.bands_[i].begin)
            return false;
    return true;
}

Region Region::Union(const Region& a, const Region& b) { return Combine<Op::Or>(a, b); }
Region Region::Intersect(const Region& a, const Region& b) { return Combine<Op::And>(a, b); }
Region Region::Subtract(const Region& a, const Region& b) { return Combine<Op::Diff>(a, b); }
Region Region::Xor(const Region& a, const Region& b) { return Combine<Op::Xor>(a, b); }

bool Region::Offset(int32_t dx, int32_t dy) {
    if (bands_.empty() || (dx == 0 && dy == 0)) return true;
    RECT box = Bounds();
    auto fits = [](int64_t v) { return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max(); };
    if (!fits(int64_t(box.left) + dx) || !fits(int64_t(box.right) + dx) || !fits(int64_t(box.top) + dy) ||
        !fits(int64_t(box.bottom) + dy))
        return false;
    if (dx != 0)
        for (int32_t& x : spans_) x += dx;
    if (dy != 0)
        for (Band& b : bands_) {
            b.top += dy;
            b.bottom += dy;
        }
    REGION_CHECK(*this);
    return true;
}

uint8_t* WriteRegionDataHeader(uint8_t* out, size_t count, const RECT& bounds) {
    PutLE32(out, kRegionHeaderSize);
    PutLE32(out + 4, RDH_RECTANGLES);
    PutLE32(out + 8, uint32_t(count));
    PutLE32(out + 12, uint32_t(count * 16));
    PutLE32(out + 16, uint32_t(bounds.left));
    PutLE32(out + 20, uint32_t(bounds.top));
    PutLE32(out + 24, uint32_t(bounds.right));
    PutLE32(out + 28, uint32_t(bounds.bottom));
    return out + kRegionHeaderSize;
}

uint8_t* WriteBandRects(uint8_t* out, int32_t top, int32_t bottom, const int32_t* spans, size_t pairs) {
    const int32_t* s = spans;
    const int32_t* end = spans + 2 * pairs;
    if constexpr (std::endian::native == std::endian::little) {
        // Each rectangle is its span's two values with the band's top and bottom between and
        // after them: stored as 32-bit values as they are.
#ifdef __SSE2__
        const __m128i rows = _mm_set_epi32(bottom, top, bottom, top);
        for (; end - s >= 4; s += 4, out += 32) {
            __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));  // l0 r0 l1 r1
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(two, rows));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi32(two, rows));
        }
#endif
        for (; s != end; s += 2, out += 16) {
            const int32_t rect[4] = {s[0], top, s[1], bottom};
            std::memcpy(out, rect, sizeof rect);
        }
        return out;
    }
    for (; s != end; s += 2, out += 16) {
        PutLE32(out, uint32_t(s[0]));
        PutLE32(out + 4, uint32_t(top));
        PutLE32(out + 8, uint32_t(s[1]));
        PutLE32(out + 12, uint32_t(bottom));
    }
    return out;
}

void Region::WriteData(uint8_t* out) const {
    out = WriteRegionDataHeader(out, RectCount(), Bounds());
    for (const Band& b : bands_) out = WriteBandRects(out, b.top, b.bottom, spans_.data() + b.begin, (b.end - b.begin) / 2);
}

std::vector<uint8_t> Region::ToBytes() const {
    std::vector<uint8_t> bytes(DataSize());
    WriteData(bytes.data());
    return bytes;
}

bool Region::IsCanonical() const {
    if (spans_.size() % 2 != 0) return false;
    uint32_t expectBegin = 0;
    for (size_t i = 0; i < bands_.size(); ++i) {
        const Band& b = bands_[i];
        if (b.top >= b.bottom || b.begin != expectBegin || b.end <= b.begin || b.end > spans_.size() ||
            (b.end - b.begin) % 2 != 0)
            return false;
        for (uint32_t k = b.begin; k < b.end; k += 2) {
            if (spans_[k] >= spans_[k + 1]) return false;
            if (k > b.begin && spans_[k - 1] >= spans_[k]) return false;
        }
        if (i > 0) {
            const Band& p = bands_[i - 1];
            if (p.bottom > b.top) return false;
            if (p.bottom == b.top && p.end - p.begin == b.end - b.begin &&
                std::equal(spans_.begin() + p.begin, spans_.begin() + p.end, spans_.begin() + b.begin))
                return false;
        }
        expectBegin = b.end;
    }
    return expectBegin == spans_.size();
}

// --- Builder -----------------------------------------------------------------------------

void Region::Builder::Reserve(size_t bands, size_t spans) {
    bands_.reserve(bands);
    spans_.reserve(spans * 2);
}

void Region::Builder::AddRows(int32_t top, int32_t bottom, const int32_t* spans, size_t spanCount) {
    if (top >= bottom) return;
    BandWriter out{bands_, spans_};
    out.Copy(top, bottom, spans, spanCount * 2);
}

Region Region::Builder::Finish() {
    return FromCanonical(std::move(bands_), std::move(spans_));
}

// --- FromRects ---------------------------------------------------------------------------

namespace {

// Whether rectangle b may follow rectangle a (both non-empty) in band order: the same band
// further right (touching allowed), or a band that starts at or below a's band.
inline bool FollowsInBandOrder(const RECT& a, const RECT& b) {
    if (b.top == a.top && b.bottom == a.bottom) return b.left >= a.right;
    return b.top >= a.bottom;
}

inline bool IsEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// Rectangles of region data, read where they lie.
class RectBytes {
public:
    RectBytes(const uint8_t* data, size_t count) : data_(data), count_(count) {}
    size_t size() const { return count_; }
    RECT operator[](size_t i) const {
        const uint8_t* r = data_ + 16 * i;
        return RECT{int32_t(GetLE32(r)), int32_t(GetLE32(r + 4)), int32_t(GetLE32(r + 8)), int32_t(GetLE32(r + 12))};
    }

private:
    const uint8_t* data_;
    size_t count_;
};

// True when the non-empty rectangles, in the given order, already form bands: equal
// (top, bottom) runs, sorted and non-overlapping bands, sorted spans that do not overlap.
// Region data written by this engine always does; it is then built in one pass.
template <class Rects>
bool InBandOrder(const Rects& rects) {
    RECT prev{};
    bool any = false;
    for (size_t i = 0; i < rects.size(); ++i) {
        RECT r = rects[i];
        if (IsEmpty(r)) continue;
        if (any && !FollowsInBandOrder(prev, r)) return false;
        prev = r;
        any = true;
    }
    return true;
}

template <class Rects>
Region BuildInBandOrder(const Rects& rects) {
    Region::Builder builder;
    std::vector<int32_t> spans;
    int32_t top = 0, bottom = 0;
    auto flush = [&] {
        if (!spans.empty()) builder.AddRows(top, bottom, spans.data(), spans.size() / 2);
        spans.clear();
    };
    for (size_t i = 0; i < rects.size(); ++i) {
        RECT r = rects[i];
        if (IsEmpty(r)) continue;
        if (spans.empty() || r.top != top || r.bottom != bottom) {
            flush();
            top = r.top;
            bottom = r.bottom;
        }
        if (!spans.empty() && spans.back() == r.left) spans.back() = r.right;  // touching spans are one
        else {
            spans.push_back(r.left);
            spans.push_back(r.right);
        }
    }
    flush();
    return builder.Finish();
}

}  // namespace

Region Region::FromRects(const std::vector<RECT>& rects) {
    if (InBandOrder(rects)) return BuildInBandOrder(rects);
    // Any other list: sort by top, then unite runs that are in band order, pairwise in a
    // balanced tree (each level is linear in the sizes it unites).
    std::vector<RECT> sorted;
    sorted.reserve(rects.size());
    for (const RECT& r : rects)
        if (r.left < r.right && r.top < r.bottom) sorted.push_back(r);
    std::sort(sorted.begin(), sorted.end(), [](const RECT& a, const RECT& b) {
        return a.top != b.top ? a.top < b.top : a.bottom != b.bottom ? a.bottom < b.bottom : a.left < b.left;
    });
    struct Level {
        Region region;
        int height;
    };
    std::vector<Level> stack;
    std::vector<RECT> run;
    auto push = [&](Region r) {
        Level item{std::move(r), 0};
        while (!stack.empty() && stack.back().height == item.height) {
            item.region = Union(stack.back().region, item.region);
            item.height++;
            stack.pop_back();
        }
        stack.push_back(std::move(item));
    };
    for (const RECT& r : sorted) {
        if (!run.empty() && !FollowsInBandOrder(run.back(), r)) {
            push(BuildInBandOrder(run));
            run.clear();
        }
        run.push_back(r);
    }
    if (!run.empty()) push(BuildInBandOrder(run));
    Region result;
    while (!stack.empty()) {
        result = Union(stack.back().region, result);
        stack.pop_back();
    }
    return result;
}

// --- the platform calls ------------------------------------------------------------------

HRGN CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Reversed coordinates are put in order, as the platform does.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    return new (std::nothrow) Region(left, top, right, bottom);
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
    if (!dest || !src1 || (mode != RGN_COPY && !src2)) return RGN_ERROR;
    try {
        switch (mode) {
            case RGN_AND: *dest = Region::Intersect(*src1, *src2); break;
            case RGN_OR: *dest = Region::Union(*src1, *src2); break;
            case RGN_XOR: *dest = Region::Xor(*src1, *src2); break;
            case RGN_DIFF: *dest = Region::Subtract(*src1, *src2); break;
            case RGN_COPY: if (dest != src1) *dest = *src1; break;
            default: return RGN_ERROR;
        }
    } catch (const RegionTooLarge&) {
        return RGN_ERROR;
    } catch (const std::bad_alloc&) {
        return RGN_ERROR;
    }
    return dest->Kind();
}

int OffsetRgn(HRGN rgn, int32_t dx, int32_t dy) {
    if (!rgn || !rgn->Offset(dx, dy)) return RGN_ERROR;
    return rgn->Kind();
}

uint32_t GetRegionData(HRGN rgn, uint32_t size, void* buffer) {
    if (!rgn) return 0;
    size_t needed = rgn->DataSize();
    if (needed > std::numeric_limits<uint32_t>::max()) return 0;
    if (!buffer) return uint32_t(needed);
    if (size < needed) return 0;
    rgn->WriteData(static_cast<uint8_t*>(buffer));
    return uint32_t(needed);
}

HRGN ExtCreateRegion(const XFORM* transform, uint32_t size, const void* data) {
    if (transform || !data || size < kRegionHeaderSize) return nullptr;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (GetLE32(p) != kRegionHeaderSize || GetLE32(p + 4) != RDH_RECTANGLES) return nullptr;
    uint64_t count = GetLE32(p + 8);
    if (kRegionHeaderSize + 16 * count > size) return nullptr;
    try {
        RectLimitRaised limit{static_cast<size_t>(count)};
        RectBytes rects(p + kRegionHeaderSize, size_t(count));
        if (InBandOrder(rects)) return new Region(BuildInBandOrder(rects));
        std::vector<RECT> list(rects.size());
        for (size_t i = 0; i < rects.size(); ++i) list[i] = rects[i];
        return new Region(Region::FromRects(list));
    } catch (const RegionTooLarge&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

size_t SetRegionRectLimit(size_t rects) { return std::exchange(gMaxRegionRects, rects); }

bool DeleteObject(HRGN rgn) {
    if (!rgn) return false;
    delete rgn;
    return true;
}

int GetRgnBox(HRGN rgn, RECT* box) {
    if (!rgn) return RGN_ERROR;
    if (box) *box = rgn->Bounds();
    return rgn->Kind();
}

bool PtInRegion(HRGN rgn, int32_t x, int32_t y) { return rgn && rgn->Contains(x, y); }

bool EqualRgn(HRGN a, HRGN b) { return a && b && *a == *b; }

}  // namespace zelvora
