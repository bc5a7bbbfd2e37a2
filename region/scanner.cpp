#include "zelvora/region/scanner.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <climits>
#include <cstring>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>

#ifdef __SSE2__
#include <immintrin.h>
#define ZELVORA_SCANNER_X86 1
#endif

namespace zelvora {

namespace {

using Word = uint64_t;
constexpr int kWordBits = 64;

// Words of a bit row of the given width (any int width, without overflow).
inline int WordsFor(int width) { return int((int64_t(width) + kWordBits - 1) / kWordBits); }

std::atomic<int> widestAllowed{512};

// Whether the processor runs 256-bit integer instructions (asked once) and they are allowed.
bool HasAvx2() {
#ifdef ZELVORA_SCANNER_X86
    static const bool yes = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return yes && widestAllowed.load(std::memory_order_relaxed) >= 256;
#else
    return false;
#endif
}

// The same for the 512-bit instructions (mask registers, byte compresses).
bool HasAvx512() {
#ifdef ZELVORA_SCANNER_X86
    static const bool yes = (__builtin_cpu_init(), __builtin_cpu_supports("avx512f") &&
                                                       __builtin_cpu_supports("avx512bw") &&
                                                       __builtin_cpu_supports("avx512vbmi2"));
    return yes && widestAllowed.load(std::memory_order_relaxed) >= 512;
#else
    return false;
#endif
}

// The opaque bits of 32-bit pixels x .. width-1 (fewer than 64), from bit 0 up.
inline Word OpaqueTail(const uint8_t* row, int x, int width, uint32_t native) {
    Word tail = 0;
    for (int i = 0; x + i < width; ++i) {
        const uint8_t* p = row + 4 * (x + i);
        const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        tail |= Word(v != native) << i;
    }
    return tail;
}

#ifdef ZELVORA_SCANNER_X86
// 64 32-bit pixels to a word of opaque bits with 256-bit compares: 32 pixels packed to one byte
// mask each. The packs work within 128-bit lanes, so the dwords are put back in pixel order
// before the mask is taken.
struct OpaqueAvx2 {
    __m256i mask, color, order;
    __attribute__((target("avx2"))) explicit OpaqueAvx2(uint32_t native)
        : mask(_mm256_set1_epi32(0x00FFFFFF)), color(_mm256_set1_epi32(int(native))),
          order(_mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)) {}
    __attribute__((target("avx2"), always_inline)) inline Word Word64(const uint8_t* pixels) const {
        Word equal = 0;
        for (int half = 0; half < 2; ++half) {
            const __m256i* p = reinterpret_cast<const __m256i*>(pixels + 128 * half);
            __m256i e0 = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_loadu_si256(p), mask), color);
            __m256i e1 = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_loadu_si256(p + 1), mask), color);
            __m256i e2 = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_loadu_si256(p + 2), mask), color);
            __m256i e3 = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_loadu_si256(p + 3), mask), color);
            __m256i packed = _mm256_packs_epi16(_mm256_packs_epi32(e0, e1), _mm256_packs_epi32(e2, e3));
            equal |= Word(uint32_t(_mm256_movemask_epi8(_mm256_permutevar8x32_epi32(packed, order)))) << (32 * half);
        }
        return ~equal;
    }
};

// Large pictures are read faster with help. The processor's prefetchers follow a stream of
// reads only within a 4 KiB page, and each new page starts with reads that wait the full
// memory latency (and a page-table walk). So the 32-bit row loops ask for the first line of
// the page kPrefetchDistance further on each time they enter a new 4 KiB of the row: pages
// are then in flight well before they are read. Measured on 4096 x 4096 pictures: distances
// of 64-256 KiB did best, 16 KiB gained little, and asking for more than a page's first line
// (each line, or every fourth) made scans slower, not faster. The loops are passed ahead, the
// bytes from a pixel to the one to ask for, or 0 near the picture's end. (PrefetchAt must be
// inlined: as a function of its own the compiler takes it for one without effect and drops
// its calls.)
constexpr int64_t kPrefetchDistance = 128 << 10;
constexpr int kPrefetchPixels = 1024;  // 4 KiB of 32-bit pixels
__attribute__((always_inline)) inline void PrefetchAt(const uint8_t* row, int x, int64_t ahead) {
    if (ahead != 0 && x % kPrefetchPixels == 0) __builtin_prefetch(row + 4 * int64_t(x) + ahead, 0, 3);
}
#endif

// Classifies the pixels of one row against the transparent colour: bit x of the output is
// set when pixel x is opaque (its colour differs). Bits past the width are clear.
class RowClassifier {
public:
    // c is a comparable colour (ComparableColor): pixels equal it as whole values.
    RowClassifier(const TBitmap& picture, TColor c) : picture_(picture), c_(c), width_(picture.Width()) {
        const int bits = picture.BitCount();
        if (c > 0x00FFFFFFu) kind_ = Kind::AllOpaque;  // no pixel has a high byte
        else if (bits == 32 && picture.PixelFormat() == pf32bit) kind_ = Kind::Bgrx;
        else if (bits == 24) kind_ = Kind::Bgr;
        else if (bits <= 8) {
            kind_ = Kind::Indexed;
            for (unsigned i = 0; i < 256; ++i) opaqueIndex_[i] = picture.IndexColor(i) != c;
        } else {
            kind_ = Kind::Generic;
            colors_.resize(size_t(width_));
        }
        if (kind_ == Kind::Bgrx && picture.Stride() > 0) {
            const int64_t stride = picture.Stride(), rows = (kPrefetchDistance + stride - 1) / stride;
            if (rows < picture.Height()) {
                prefetchAhead_ = rows * stride;
                prefetchUntil_ = picture.Height() - int(rows);
            }
        }
        // Native layout of the colour in memory: blue, green, red bytes.
        native_ = uint32_t(GetBValue(c)) | (uint32_t(GetGValue(c)) << 8) | (uint32_t(GetRValue(c)) << 16);
    }

    // Whether ClassifyWithRuns may be used (32-bit rows, and the instructions it needs).
    bool InOnePass() const {
#ifdef ZELVORA_SCANNER_X86
        return kind_ == Kind::Bgrx && avx2_ && avx512_;
#else
        return false;
#endif
    }

#ifdef ZELVORA_SCANNER_X86
    // Classifies row y into bits and appends its runs at out in the same pass (InOnePass only;
    // dense as the sink judges it); returns the runs' end, and in same whether the bits equal
    // previous (null: none).
    int32_t* ClassifyWithRuns(int y, bool dense, const Word* previous, Word* bits, int32_t* out, bool& same) const;
#endif

    // Writes every word of the bit row (the caller need not clear it).
    void Classify(int y, Word* out) const {
        const uint8_t* row = picture_.ScanLine(y);
        switch (kind_) {
            case Kind::AllOpaque: FromPredicate(out, [](int) { return true; }); break;
            case Kind::Bgrx: ClassifyBgrx(row, out, Ahead(y)); break;
            case Kind::Bgr:
                FromPredicate(out, [&](int x) {
                    const uint8_t* p = row + 3 * x;
                    return (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16)) != native_;
                });
                break;
            case Kind::Indexed: ClassifyIndexed(row, out); break;
            case Kind::Generic:
                picture_.ReadRow(y, 0, width_, colors_.data());
                FromPredicate(out, [&](int x) { return colors_[size_t(x)] != c_; });
                break;
        }
    }

private:
    enum class Kind { AllOpaque, Bgrx, Bgr, Indexed, Generic };

    template <class Pred>
    void FromPredicate(Word* out, Pred opaque) const {
        for (int64_t base = 0; base < width_; base += kWordBits) {
            int n = int(std::min<int64_t>(kWordBits, width_ - base));
            Word w = 0;
            for (int i = 0; i < n; ++i) w |= Word(opaque(int(base + i))) << i;
            out[base / kWordBits] = w;
        }
    }

    void ClassifyIndexed(const uint8_t* row, Word* out) const {
        const int bits = picture_.BitCount();
        FromPredicate(out, [&](int x) {
            unsigned index = bits == 8   ? row[x]
                             : bits == 4 ? unsigned((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F)
                                         : unsigned((row[x >> 3] >> (7 - (x & 7))) & 1);
            return opaqueIndex_[index];
        });
    }

    // The bytes from a pixel of row y to the pixel to prefetch (PrefetchAt).
    int64_t Ahead(int y) const { return y < prefetchUntil_ ? prefetchAhead_ : 0; }

    void ClassifyBgrx(const uint8_t* row, Word* out, int64_t ahead) const {
        int x = 0;
#ifdef ZELVORA_SCANNER_X86
        x = avx2_ ? ClassifyBgrxAvx2(row, width_, native_, out, ahead)
                  : ClassifyBgrxSse2(row, width_, native_, out, ahead);
#endif
        if (x < width_) out[x / kWordBits] = OpaqueTail(row, x, width_, native_);
    }

#ifdef ZELVORA_SCANNER_X86
    // The whole words of a 32-bit row, 64 pixels to a word; returns the pixels done.
    static int ClassifyBgrxSse2(const uint8_t* row, int width, uint32_t native, Word* out, int64_t ahead) {
        const __m128i mask = _mm_set1_epi32(0x00FFFFFF);
        const __m128i color = _mm_set1_epi32(int(native));
        auto equal16 = [&](const uint8_t* p) -> unsigned {
            __m128i e0 = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128((const __m128i*)p), mask), color);
            __m128i e1 = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128((const __m128i*)(p + 16)), mask), color);
            __m128i e2 = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128((const __m128i*)(p + 32)), mask), color);
            __m128i e3 = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128((const __m128i*)(p + 48)), mask), color);
            __m128i packed = _mm_packs_epi16(_mm_packs_epi32(e0, e1), _mm_packs_epi32(e2, e3));
            return unsigned(_mm_movemask_epi8(packed));
        };
        int x = 0;
        for (; x + kWordBits <= width; x += kWordBits) {
            PrefetchAt(row, x, ahead);
            const uint8_t* p = row + 4 * x;
            Word equal = Word(equal16(p)) | (Word(equal16(p + 64)) << 16) | (Word(equal16(p + 128)) << 32) |
                         (Word(equal16(p + 192)) << 48);
            out[x / kWordBits] = ~equal;
        }
        return x;
    }

    // The same with 256-bit compares.
    __attribute__((target("avx2"))) static int ClassifyBgrxAvx2(const uint8_t* row, int width, uint32_t native,
                                                                  Word* out, int64_t ahead) {
        const OpaqueAvx2 opaque(native);
        int x = 0;
        for (; x + kWordBits <= width; x += kWordBits) {
            PrefetchAt(row, x, ahead);
            out[x / kWordBits] = opaque.Word64(row + 4 * x);
        }
        return x;
    }
#endif

    const TBitmap& picture_;
    TColor c_;
    int width_;
    Kind kind_;
    uint32_t native_ = 0;
    int64_t prefetchAhead_ = 0;  // PrefetchAt's distance in whole rows, in bytes
    int prefetchUntil_ = 0;      // the first row with no row that far below it
    bool avx2_ = HasAvx2(), avx512_ = HasAvx512();
    bool opaqueIndex_[256] = {};
    mutable std::vector<TColor> colors_;
};

// The set bits of each byte value, as positions 0-7, and how many there are.
struct BytePositions {
    alignas(8) uint8_t at[256][8];
    uint8_t count[256];
};
constexpr BytePositions MakeBytePositions() {
    BytePositions t{};
    for (int b = 0; b < 256; ++b) {
        int n = 0;
        for (int i = 0; i < 8; ++i)
            if (b >> i & 1) t.at[b][n++] = uint8_t(i);
        t.count[b] = uint8_t(n);
    }
    return t;
}
constexpr BytePositions kBytePositions = MakeBytePositions();

// Room a list needs beyond the values the run makers add: they store up to 64 at a time.
constexpr int kRunsSlack = 64;

// The edges of word w of a bit row: every edge of a run is a bit that differs from the bit
// left of it, so the edges are the set bits of bits ^ (bits << 1). carry is the bit left of
// the word's first one, and becomes the word's last bit.
inline Word EdgesOf(Word w, Word& carry) {
    const Word edges = w ^ ((w << 1) | carry);
    carry = w >> (kWordBits - 1);
    return edges;
}

// The run makers append the runs of set bits of a bit row (width bits, clear beyond) as
// (left, right) pairs, from the row's edges, and return the new end of the list; the list must
// have room for width + 1 + kRunsSlack more values. A run reaching the last bit of the last
// word (width % 64 == 0) ends at width.
//
// A row with few edges takes them lowest first with count-trailing-zeros (one loop pass per
// edge).
int32_t* AppendSparseRuns(const Word* bits, int words, int width, int32_t* out) {
    Word carry = 0;
    for (int k = 0; k < words; ++k) {
        const int32_t base = k * kWordBits;
        for (Word edges = EdgesOf(bits[k], carry); edges != 0; edges &= edges - 1)
            *out++ = base + std::countr_zero(edges);
    }
    if (carry) *out++ = width;
    return out;
}

// A dense row (noise) takes each byte's edges from a table, eight values stored at once and
// the list advanced by the byte's count, with no branch per edge.
int32_t* AppendDenseRuns(const Word* bits, int words, int width, int32_t* out) {
    Word carry = 0;
    for (int k = 0; k < words; ++k) {
        Word edges = EdgesOf(bits[k], carry);
        if (edges == 0) continue;
        for (int32_t at = k * kWordBits; at < (k + 1) * kWordBits; at += 8, edges >>= 8) {
            const unsigned byte = unsigned(edges & 0xFF);
#ifdef ZELVORA_SCANNER_X86
            const __m128i zero = _mm_setzero_si128(), first = _mm_set1_epi32(at);
            const __m128i p16 =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kBytePositions.at[byte])), zero);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi32(_mm_unpacklo_epi16(p16, zero), first));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_add_epi32(_mm_unpackhi_epi16(p16, zero), first));
#else
            for (int i = 0; i < 8; ++i) out[i] = at + kBytePositions.at[byte][i];
#endif
            out += kBytePositions.count[byte];
        }
    }
    if (carry) *out++ = width;
    return out;
}

#ifdef ZELVORA_SCANNER_X86
// The same with one 256-bit widening load and store per byte.
__attribute__((target("avx2"))) int32_t* AppendDenseRunsAvx2(const Word* bits, int words, int width, int32_t* out) {
    Word carry = 0;
    for (int k = 0; k < words; ++k) {
        Word edges = EdgesOf(bits[k], carry);
        if (edges == 0) continue;
        for (int32_t at = k * kWordBits; at < (k + 1) * kWordBits; at += 8, edges >>= 8) {
            const unsigned byte = unsigned(edges & 0xFF);
            const __m256i positions =
                _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kBytePositions.at[byte])));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_add_epi32(positions, _mm256_set1_epi32(at)));
            out += kBytePositions.count[byte];
        }
    }
    if (carry) *out++ = width;
    return out;
}

// Sixteen byte positions from bytes 16 * kPart of packed, plus base, as values of the list.
template <int kPart>
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"), always_inline)) inline void StoreSixteen(
    int32_t* out, __m512i packed, __m512i base) {
    // The masked forms with every lane kept: GCC 12 warns about its own unmasked ones.
    const __m128i bytes = _mm512_maskz_extracti32x4_epi32(0xF, packed, kPart);
    _mm512_storeu_si512(out + 16 * kPart, _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(0xFFFF, bytes), base));
}

// The positions of word k's edges with a 512-bit byte compress: the positions 0-63 are packed
// to the front of a vector by the edges as a mask, widened sixteen at a time to values of the
// list and stored whole, and the list advanced by their count; no branch per edge. kDense
// rows (about 32 edges a word, noise) store all four sixteens without tests; the others store
// the first and test for more, which is then rare.
template <bool kDense>
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"), always_inline)) inline int32_t* CompressEdges(
    Word edges, int k, int32_t* out) {
    const __m512i positions = _mm512_set_epi8(
        63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36,
        35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7,
        6, 5, 4, 3, 2, 1, 0);
    const __m512i packed = _mm512_maskz_compress_epi8(edges, positions);
    const __m512i base = _mm512_set1_epi32(k * kWordBits);
    const int count = int(_mm_popcnt_u64(edges));
    StoreSixteen<0>(out, packed, base);
    if (kDense || count > 16) {
        StoreSixteen<1>(out, packed, base);
        if (kDense || count > 32) {
            StoreSixteen<2>(out, packed, base);
            if (kDense || count > 48) StoreSixteen<3>(out, packed, base);
        }
    }
    return out + count;
}

// Any row, with 512-bit compresses.
template <bool kDense>
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) int32_t* AppendRunsAvx512(const Word* bits, int words, int width, int32_t* out) {
    Word carry = 0;
    for (int k = 0; k < words; ++k)
        if (const Word edges = EdgesOf(bits[k], carry)) out = CompressEdges<kDense>(edges, k, out);
    if (carry) *out++ = width;
    return out;
}

// A 32-bit row classified and made into runs in one pass: each word's runs are taken as soon as
// the word is classified, so that work overlaps the reading of the pixels that follow instead
// of waiting for the whole row. The bits go to `bits`; same tells whether they equal previous
// (null: there is no previous row).
template <bool kDense>
__attribute__((target("avx2,avx512f,avx512bw,avx512vbmi2,popcnt"))) int32_t* ClassifyRunsAvx512(
    const uint8_t* row, int width, uint32_t native, int64_t ahead, const Word* previous, Word* bits, int32_t* out,
    bool& same) {
    const OpaqueAvx2 opaque(native);
    const Word* const before = previous ? previous : bits;  // any words, when there is none
    Word carry = 0, differ = 0;
    const int whole = width / kWordBits, words = WordsFor(width);
    for (int k = 0; k < words; ++k) {
        PrefetchAt(row, k * kWordBits, ahead);
        const Word w = k < whole ? opaque.Word64(row + 4 * k * kWordBits) : OpaqueTail(row, k * kWordBits, width, native);
        differ |= w ^ before[k];
        bits[k] = w;
        if (const Word edges = EdgesOf(w, carry)) out = CompressEdges<kDense>(edges, k, out);
    }
    if (carry) *out++ = width;
    same = previous && differ == 0;
    return out;
}

int32_t* RowClassifier::ClassifyWithRuns(int y, bool dense, const Word* previous, Word* bits, int32_t* out,
                                         bool& same) const {
    return (dense ? ClassifyRunsAvx512<true> : ClassifyRunsAvx512<false>)(picture_.ScanLine(y), width_, native_,
                                                                           Ahead(y), previous, bits, out, same);
}
#endif

// Dilate's row from the rows above, at and below it: the union of the three, grown one column
// left and right within the interior columns, added to the row. v is a row of words with a
// clear word on either side.
inline void DilateWords(const Word* up, const Word* o, const Word* down, const Word* interior, Word* v, Word* out,
                        int words) {
    for (int k = 0; k < words; ++k) v[k] = up[k] | o[k] | down[k];
    for (int k = 0; k < words; ++k) {
        const Word grown = v[k] | (v[k] << 1) | (v[k - 1] >> 63) | (v[k] >> 1) | (v[k + 1] << 63);
        out[k] = o[k] | (grown & interior[k]);
    }
}

#ifdef ZELVORA_SCANNER_X86
// The same compiled for 256-bit vectors.
__attribute__((target("avx2"))) void DilateWordsAvx2(const Word* up, const Word* o, const Word* down,
                                                     const Word* interior, Word* v, Word* out, int words) {
    DilateWords(up, o, down, interior, v, out, words);
}
#endif

// Erode's row from the four rows it looks at (r): their transparent pixels into v (a row of
// words with a clear word on either side), and those grown one column left and two right,
// flipped by flip, into out. Bits past the width (lastMask) stay clear.
inline void ErodeWords(const Word* const r[4], Word lastMask, Word flip, Word* v, Word* out, int words) {
    for (int k = 0; k < words; ++k) v[k] = ~(r[0][k] & r[1][k] & r[2][k] & r[3][k]);
    v[words - 1] &= lastMask;
    for (int k = 0; k < words; ++k) {
        const Word covered = v[k] | (v[k] << 1) | (v[k - 1] >> 63) | (v[k] >> 1) | (v[k + 1] << 63) | (v[k] >> 2) |
                             (v[k + 1] << 62);
        out[k] = covered ^ flip;
    }
    out[words - 1] &= lastMask;
}

#ifdef ZELVORA_SCANNER_X86
// The same compiled for 256-bit vectors.
__attribute__((target("avx2"))) void ErodeWordsAvx2(const Word* const r[4], Word lastMask, Word flip, Word* v,
                                                    Word* out, int words) {
    ErodeWords(r, lastMask, flip, v, out, words);
}
#endif

// The pixels just outside the picture's left and right edges that an Erode row holds:
// columns -2 and -1 (column -2 implies -1) and column W.
struct Outside {
    int8_t leftFrom = 0;  // 0 none, -1 column -1 only, -2 columns -2 and -1
    bool right = false;
    bool operator==(const Outside&) const = default;
};

// Band output: a row equal to the row above extends the band; any other non-empty row opens
// a band; an empty row ends the current band. The bands are kept as a region's lists, or each
// is handed to a receiver once it is complete (and its spans are then let go).
class BandSink {
public:
    BandSink(int words, int32_t firstRow, int32_t rows, BandReceiver* receiver)
        : words_(words), firstRow_(firstRow), rows_(rows), receiver_(receiver) {}

    // Same as the previous row (bits and outside pixels)?
    bool SameAsPrevious(const Word* bits, Outside outside) const {
        return hasPrevious_ && outside == previousOutside_ &&
               std::memcmp(bits, previous_, size_t(words_) * sizeof(Word)) == 0;
    }

    // The row's bits must stay as they are until the next row is given: they are compared
    // with it, not copied.
    void Row(int32_t y, const Word* bits, int width, Outside outside) {
        if (SameAsPrevious(bits, outside) && bandOpen_) {
            open_.bottom = y + 1;
            previous_ = bits;  // the same bits, where they stay
            return;
        }
        CloseBand();
        const size_t begin = Reserve(y, width);
        // Rows of a picture are much alike: a row is taken as dense when the one before had
        // more than six edges a word.
        const bool dense = lastEdges_ > 6 * size_t(words_);
        int32_t* const at = spans_.data() + begin;
        int32_t* end =
#ifdef ZELVORA_SCANNER_X86
            avx512_  ? (Dense() ? AppendRunsAvx512<true> : AppendRunsAvx512<false>)(bits, words_, width, at)
            : !dense ? AppendSparseRuns(bits, words_, width, at)
            : avx2_  ? AppendDenseRunsAvx2(bits, words_, width, at)
#else
            !dense ? AppendSparseRuns(bits, words_, width, at)
#endif
                     : AppendDenseRuns(bits, words_, width, at);
        lastEdges_ = size_t(end - (spans_.data() + begin));
        spans_.resize(size_t(end - spans_.data()));
        if (outside.leftFrom) {
            if (spans_.size() > begin && spans_[begin] == 0) spans_[begin] = outside.leftFrom;
            else {
                spans_.insert(spans_.begin() + std::ptrdiff_t(begin), {int32_t(outside.leftFrom), 0});
            }
        }
        if (outside.right) {
            if (spans_.size() > begin && spans_.back() == width) spans_.back() = width + 1;
            else {
                spans_.push_back(width);
                spans_.push_back(width + 1);
            }
        }
        Opened(y, begin, bits, outside);
    }

    // Edges of the last row made into runs.
    size_t LastEdges() const { return lastEdges_; }
    // Whether rows are taken as noise-like by the 512-bit run makers: the last row made into
    // runs had more than sixteen edges a word.
    bool Dense() const { return lastEdges_ > 16 * size_t(words_); }

    // Rows made in one pass with their runs (no outside pixels): the caller writes the row's
    // runs at RowRoom and then hands the row to EndRow with the runs' end and whether its bits
    // equal the previous row's. The bits stay as Row asks.
    int32_t* RowRoom(int32_t y, int width) {
        roomBegin_ = Reserve(y, width);
        return spans_.data() + roomBegin_;
    }
    void EndRow(int32_t y, const Word* bits, const int32_t* end, bool same) {
        size_t begin = roomBegin_;
        if (same && hasPrevious_ && bandOpen_) {
            spans_.resize(begin);  // the runs are the band's already
            open_.bottom = y + 1;
            previous_ = bits;
            return;
        }
        spans_.resize(size_t(end - spans_.data()));
        lastEdges_ = spans_.size() - begin;
        begin -= CloseBand();
        Opened(y, begin, bits, Outside{});
    }

    // A row with nothing in it (Erode's outside rows may be empty).
    void EmptyRow() {
        CloseBand();
        hasPrevious_ = false;
    }

    // The region, when no receiver took the bands.
    Region Finish() {
        CloseBand();
        if (receiver_) return Region();  // the list holds only spans let go
        return Region::FromCanonical(std::move(bands_), std::move(spans_));
    }

private:
    // Room for a row's runs at the end of the span list (resized to hold them, the values
    // unset); returns where they begin.
    size_t Reserve(int32_t y, int width) {
        const size_t begin = spans_.size(), room = begin + size_t(width) + 1 + kRunsSlack;
        if (spans_.capacity() < room) {
            // Grow to what the rows so far project for the whole picture (and at least by
            // half), so a large list moves once or twice and is not much larger than needed.
            const size_t done = size_t(std::max(y - firstRow_, 1)), rows = size_t(std::max(rows_, 1));
            // A receiver's list holds at most kLetGo values and a row or two.
            const size_t projected = receiver_ ? 0 : begin / done * rows + begin / done * rows / 8;
            spans_.reserve(std::max({projected, spans_.capacity() + spans_.capacity() / 2, room}));
        }
        spans_.resize(room);
        return begin;
    }

    // The row's runs, from begin to the end of the list, open a band (when there are any).
    void Opened(int32_t y, size_t begin, const Word* bits, Outside outside) {
        previous_ = bits;
        previousOutside_ = outside;
        hasPrevious_ = true;
        bandOpen_ = spans_.size() > begin;
        if (bandOpen_) open_ = Region::Band{y, y + 1, uint32_t(begin), uint32_t(spans_.size())};
    }

    // Ends the open band. A receiver takes it and its spans are let go: once the list holds
    // more than kLetGo values that were let go, they leave its front and anything after them
    // (a row's runs made in one pass) moves there. So a row's runs move once in many bands, not
    // after each, and the list stays small. Returns how many values the list lost at its front.
    size_t CloseBand() {
        if (!bandOpen_) return 0;
        bandOpen_ = false;
        if (!receiver_) {
            bands_.push_back(open_);
            return 0;
        }
        receiver_->Band(open_.top, open_.bottom, spans_.data() + open_.begin, (open_.end - open_.begin) / 2);
        if (open_.end <= kLetGo) return 0;
        spans_.erase(spans_.begin(), spans_.begin() + std::ptrdiff_t(open_.end));
        return open_.end;
    }

    static constexpr uint32_t kLetGo = uint32_t(1) << 16;

    std::vector<Region::Band> bands_;
    Region::SpanList spans_;
    Region::Band open_{};
    const Word* previous_ = nullptr;
    Outside previousOutside_;
    int words_;
    int32_t firstRow_, rows_;
    BandReceiver* receiver_;
    size_t lastEdges_ = 0;  // edges of the last row made into spans
    size_t roomBegin_ = 0;  // where RowRoom's room begins
    bool hasPrevious_ = false;
    bool bandOpen_ = false;
    const bool avx2_ = HasAvx2(), avx512_ = HasAvx512();
};

// Progress: reported at most once a row and only after more than 50 ms since the last report.
// Milliseconds of the steady clock in 64 bits: no wrap-around however long the machine runs.
// The clock is read once per 64 Ki pixels of rows (a few microseconds of scanning), not on
// every row, where reading it would cost as much as scanning a narrow row.
class ProgressClock {
public:
    explicit ProgressClock(int width) : rowsPerLook_(std::max(1, kPixelsPerLook / std::max(width, 1))), last_(Now()) {}
    bool Due() {
        if (++rows_ < rowsPerLook_) return false;
        rows_ = 0;
        return ProgressDue(last_, Now());
    }

private:
    static constexpr int kPixelsPerLook = 1 << 16;
    static int64_t Now() {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    int rowsPerLook_;
    int rows_ = 0;
    int64_t last_;
};

std::atomic<int64_t> pipelineMinimum{int64_t(1) << 21};

// Whether this process may run on more than one processor (asked once).
bool SeveralProcessors() {
    static const bool yes = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) > 1
                                                            : std::thread::hardware_concurrency() > 1;
    }();
    return yes;
}

// A count of rows the caller raises and the helper waits on. A waiter that cannot go on spins a
// while, then sleeps until the count has gone a batch of rows further than it needs: when the
// caller is the slower side, the helper then wakes once in many rows instead of on each (a
// wake-up costs the raiser a system call, more than a row) and does not spin the time away.
class RowCount {
public:
    int Load() const { return value_.load(std::memory_order_acquire); }
    // The count only grows.
    void Raise(int value) {
        value_.store(value, std::memory_order_seq_cst);
        if (sleeping_.load(std::memory_order_seq_cst) && value >= want_.load(std::memory_order_relaxed))
            value_.notify_one();
    }
    // Waits until the count is at least need, spinning up to spins times, or else asleep until
    // it is at least enough (which the count must reach in the end, and at least need);
    // returns it.
    int Await(int need, int enough, int spins) {
        for (int spin = 0; spin < spins; ++spin) {
            const int now = Load();
            if (now >= need) return now;
#ifdef ZELVORA_SCANNER_X86
            _mm_pause();
#endif
        }
        want_.store(enough, std::memory_order_relaxed);
        sleeping_.store(true, std::memory_order_seq_cst);
        for (;;) {
            const int now = value_.load(std::memory_order_seq_cst);
            if (now >= enough) {
                sleeping_.store(false, std::memory_order_relaxed);
                return now;
            }
            value_.wait(now, std::memory_order_seq_cst);
        }
    }

private:
    std::atomic<int> value_{0};
    std::atomic<bool> sleeping_{false};
    std::atomic<int> want_{0};
};

// Large pictures are classified on a second thread while the caller's thread filters the
// rows, makes them into runs and bands and reports progress: reading the pixels is bound by
// memory, the rest by the processor, and the two then overlap instead of taking turns. The
// helper writes the bit rows into a ring of kRows rows, in order, and the caller takes them
// and tells which it no longer needs. Only the caller's thread allocates, reports or calls
// out; a failure on the helper is raised again on the caller's thread.
class RowPipeline {
public:
    static constexpr int kRows = 128;  // a power of two
    static constexpr int kBatch = 32;  // rows a sleeping helper waits for beyond its need
    // The caller spins long for a row: the helper is at work on it, and a row takes about a
    // microsecond. So it only looks at the helper's count and never sleeps on it; past the
    // spins (the helper is not running) it looks again every 50 microseconds. The helper, which
    // waits only when the caller is the slower side, soon sleeps. (Pauses of a few dozen cycles
    // each.) Counts are told in fours.
    static constexpr int kCallerSpins = 8192, kHelperSpins = 64, kTell = 4;

    RowPipeline(const RowClassifier& classify, int height, Word* ring, int words)
        : classify_(classify), height_(height), ring_(ring), words_(words) {
        helper_ = std::thread([this] { Produce(); });
    }
    ~RowPipeline() {
        stop_.store(true, std::memory_order_relaxed);
        free_.Raise(INT_MAX);  // wakes a helper waiting for room
        helper_.join();
    }
    RowPipeline(const RowPipeline&) = delete;
    RowPipeline& operator=(const RowPipeline&) = delete;

    // Waits until row y is classified (y < height).
    void WaitFor(int y) {
        if (y < seen_) return;
        for (int spin = 0;; ++spin) {
            seen_ = done_.load(std::memory_order_acquire);
            if (seen_ > y) break;
            if (spin < kCallerSpins) {
#ifdef ZELVORA_SCANNER_X86
                _mm_pause();
#endif
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }
        if (seen_ == kFailed) std::rethrow_exception(failure_);
    }
    // Rows below y will not be looked at again.
    void Release(int y) {
        if (y < released_ + kTell) return;
        released_ = y;
        free_.Raise(y);
    }

private:
    static constexpr int kFailed = INT_MAX;

    void Produce() {
        int room = 0;  // rows below room + kRows may be written
        try {
            for (int y = 0; y < height_; ++y) {
                if (y - kRows >= room) {
                    done_.store(y, std::memory_order_release);  // every row so far, before waiting
                    room = free_.Await(y - kRows + 1, y - kRows + 1 + kBatch, kHelperSpins);
                }
                if (stop_.load(std::memory_order_relaxed)) return;
                classify_.Classify(y, ring_ + size_t(y & (kRows - 1)) * size_t(words_));
                // Told in fours: each telling takes the count's line from the caller, who reads it.
                if ((y + 1) % kTell == 0 || y + 1 == height_) done_.store(y + 1, std::memory_order_release);
            }
        } catch (...) {
            failure_ = std::current_exception();
            done_.store(kFailed, std::memory_order_release);
        }
    }

    const RowClassifier& classify_;
    const int height_;
    Word* const ring_;
    const int words_;
    std::exception_ptr failure_;
    alignas(64) std::atomic<int> done_{0};  // rows classified (kFailed after a failure), by the helper
    alignas(64) RowCount free_;  // the lowest row still needed, raised by the caller
    std::atomic<bool> stop_{false};
    // The caller's own copies.
    alignas(64) int seen_ = 0;
    int released_ = 0;
    std::thread helper_;
};

}  // namespace

void SetScanPipelineMinimum(int64_t pixels) { pipelineMinimum.store(pixels, std::memory_order_relaxed); }

void LimitScanInstructions(int widestBits) { widestAllowed.store(widestBits, std::memory_order_relaxed); }

bool ProgressDue(int64_t& noted, int64_t now) {
    if (now - noted > 50) {
        noted = now;
        return true;
    }
    return false;
}

bool TRegionScanner::NeighboursMatch(const TBitmap& picture, int x, int y, TColor c, int w, int h) {
    if (x < 1 || x >= w - 1 || y < 1 || y >= h - 1) return true;
    c = ComparableColor(c);
    static constexpr int kOrder[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {1, 0}};
    for (const auto& d : kOrder)
        if (picture.Pixel(x + d[0], y + d[1]) != c) return false;
    return true;
}

bool TRegionScanner::IsTransparentAt(const TBitmap& picture, int x, int y, TColor c) const {
    c = ComparableColor(c);
    if (picture.Pixel(x, y) != c) return false;
    if (FilterIndex == sfDilate) return NeighboursMatch(picture, x, y, c, picture.Width(), picture.Height());
    return true;
}

HRGN TRegionScanner::GenerateRegion(const TBitmap& picture) {
    try {
        return new Region(Scan(picture));
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();  // the user reads the system's words, not the library's
    } catch (const std::length_error&) {
        throw EOutOfResources();
    }
}

Region TRegionScanner::Scan(const TBitmap& picture) { return Run(picture, nullptr); }

void TRegionScanner::Scan(const TBitmap& picture, BandReceiver& out) { Run(picture, &out); }

Region TRegionScanner::Run(const TBitmap& picture, BandReceiver* receiver) {
    const int W = picture.Width(), H = picture.Height();
    ProgressPosition = 0;
    ProgressMax = H;
    auto report = [&](const std::string& text) {
        if (OnProgress) OnProgress(TScanProgress{text, ProgressPosition, ProgressMax});
    };
    if (W <= 0 || H <= 0) {
        report("");
        return Region();
    }
    const TColor c = ComparableColor(UseCornerPixel ? picture.Pixel(0, 0) : TransparentColor);
    const int filter = FilterIndex;
    const int words = WordsFor(W);
    const Word lastMask = (W % kWordBits) ? (Word(1) << (W % kWordBits)) - 1 : ~Word(0);

    RowClassifier classify(picture, c);
    // Opaque bit rows y-2 .. y+2 at least, in a ring: of four rows, or RowPipeline's when a
    // helper classifies them. (Not for Normal, whose rows take little work beyond reading
    // them: on one thread it does as well, with less to share.)
    const int64_t minimum = pipelineMinimum.load(std::memory_order_relaxed);
    const bool pipelined = UseHelperThread && filter != sfNormal && int64_t(W) * H >= minimum &&
                           (minimum == 0 || SeveralProcessors());
    const int ringRows = pipelined ? RowPipeline::kRows : 4;
    std::vector<Word> ring(size_t(ringRows) * size_t(words));
    auto opaqueRow = [&](int y) { return ring.data() + size_t(y & (ringRows - 1)) * size_t(words); };
    std::optional<RowPipeline> pipeline;
    if (pipelined) {
        try {
            pipeline.emplace(classify, H, ring.data(), words);
        } catch (const std::system_error&) {
            // No thread to be had: the rows are classified here.
        }
    }
    int classified = -1;
    auto classifyUpTo = [&](int y) {
        y = std::min(y, H - 1);
        if (pipeline) {
            pipeline->WaitFor(y);
            classified = std::max(classified, y);
            return;
        }
        while (classified < y) {
            ++classified;
            classify.Classify(classified, opaqueRow(classified));
        }
    };
    // Rows below y-2 are no longer looked at once output row y is being made (the filters
    // look one row up, and the sink compares with the row before).
    auto releaseBelow = [&](int y) {
        if (pipeline) pipeline->Release(y - 2);
    };

    // Filtered rows, made in turns: the sink compares each with the one before.
    std::vector<Word> outs(size_t(2 * words));
    // The rows' union (Dilate) or transparent pixels (Erode), with a clear word on either side
    // so the neighbours of every word are read without a test.
    std::vector<Word> padded(size_t(words) + 2, 0);
    Word* const v = padded.data() + 1;
    auto outRow = [&](int y) { return outs.data() + size_t(y & 1) * size_t(words); };
    BandSink sink(words, filter == sfErode ? -2 : 0, filter == sfErode ? H + 3 : H, receiver);
    ProgressClock clock(W);

    auto reportRow = [&](int y) {
        if (clock.Due()) {
            ProgressPosition = y;
            report("Generating...");
        }
    };

    const bool avx2Filter = HasAvx2();  // the filters' word loops
    if (filter == sfNormal) {
        // Rows with more than one edge a word on average (judged by the last row made into
        // runs) are classified and made into runs in one pass where the classifier can; sparser
        // rows, which often repeat, are compared first and only made into runs when they differ.
        const bool onePass = classify.InOnePass();
        for (int y = 0; y < H; ++y) {
            reportRow(y);
            Word* const bits = opaqueRow(y);
            if (onePass && sink.LastEdges() > size_t(words)) {
                bool same = false;
                const int32_t* end =
                    classify.ClassifyWithRuns(y, sink.Dense(), y > 0 ? opaqueRow(y - 1) : nullptr, bits,
                                              sink.RowRoom(y, W), same);
                sink.EndRow(y, bits, end, same);
            } else {
                classify.Classify(y, bits);
                sink.Row(y, bits, W, Outside{});
            }
        }
    } else if (filter != sfErode) {
        // Interior columns 1 .. W-2 for Dilate.
        std::vector<Word> interior(size_t(words), 0);
        for (int x = 1; x < W - 1; ++x) interior[size_t(x / kWordBits)] |= Word(1) << (x % kWordBits);
        for (int y = 0; y < H; ++y) {
            reportRow(y);
            releaseBelow(y);
            classifyUpTo(y + 1);
            const Word* o = opaqueRow(y);
            if (filter == sfDilate && y >= 1 && y < H - 1) {
                const Word* up = opaqueRow(y - 1);
                const Word* down = opaqueRow(y + 1);
                Word* out = outRow(y);
                if (avx2Filter) DilateWordsAvx2(up, o, down, interior.data(), v, out, words);
                else DilateWords(up, o, down, interior.data(), v, out, words);
                sink.Row(y, out, W, Outside{});
            } else {
                sink.Row(y, o, W, Outside{});
            }
        }
    } else {
        // Erode: rows -2 .. H. A pixel q is covered by the grown rectangles when a transparent
        // pixel lies in columns q.x-1 .. q.x+2 and rows q.y-1 .. q.y+2 (inside the picture).
        // Inside the picture the region keeps the uncovered pixels, outside the covered ones.
        for (int q = -2; q <= H; ++q) {
            if (q >= 0 && q < H) reportRow(q);
            releaseBelow(q);
            classifyUpTo(q + 2);
            // Rows q-1 .. q+2 that lie in the picture, in one pass (a row taken twice where
            // fewer lie inside changes nothing).
            const Word* r[4];
            for (int i = 0; i < 4; ++i) r[i] = opaqueRow(std::clamp(q - 1 + i, std::max(q - 1, 0), std::min(q + 2, H - 1)));
            const bool inside = q >= 0 && q < H;
            Word* out = outRow(q);
            const Word flip = inside ? ~Word(0) : 0;
            if (avx2Filter) ErodeWordsAvx2(r, lastMask, flip, v, out, words);
            else ErodeWords(r, lastMask, flip, v, out, words);
            auto bit = [&](int x) { return (v[x / kWordBits] >> (x % kWordBits)) & 1; };
            Outside outside;
            if (bit(0)) outside.leftFrom = -2;
            else if (W > 1 && bit(1)) outside.leftFrom = -1;
            outside.right = bit(W - 1);
            if (!inside && outside.leftFrom == 0 && !outside.right &&
                std::all_of(out, out + words, [](Word w) { return w == 0; })) {
                sink.EmptyRow();
                continue;
            }
            sink.Row(q, out, W, outside);
        }
    }

    Region region = sink.Finish();
    ProgressPosition = 0;
    report("");
    return region;
}

}  // namespace zelvora
