// The region engine: sets of pixels held as canonical bands of rectangles, with the region
// operations under their platform names and argument orders.
//
// A region handle (HRGN) is a pointer to a region object; nullptr is "no region". Whoever
// creates a region releases it with DeleteObject, except a region handed to a window as its
// shape (the window owns it from then on).
//
// Region data (GetRegionData / ExtCreateRegion) is the platform's byte layout, little-endian:
// a 32-byte header (dwSize 32, iType 1, nCount n, nRgnSize 16*n, bounding rectangle left, top,
// right, bottom) followed by n rectangles (left, top, right, bottom), 32 + 16*n bytes in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace zelvora {

class Region;
using HRGN = Region*;

// Blocks of at least this many bytes are placed on huge pages where the system offers them:
// a list of millions of spans then costs a few page faults instead of thousands.
constexpr size_t kLargeBlock = size_t(8) << 20;
void* AllocateLargeBlock(size_t bytes);  // raises std::bad_alloc
void FreeLargeBlock(void* block, size_t bytes);

// An allocator that leaves new elements of trivial types uninitialised on resize, so a
// span list can be sized for the most a merge may write and trimmed afterwards. Large blocks
// come from AllocateLargeBlock.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() = default;
    template <class U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        if (n * sizeof(T) >= kLargeBlock) return static_cast<T*>(AllocateLargeBlock(n * sizeof(T)));
        return std::allocator<T>::allocate(n);
    }
    void deallocate(T* p, size_t n) noexcept {
        if (n * sizeof(T) >= kLargeBlock) FreeLargeBlock(p, n * sizeof(T));
        else std::allocator<T>::deallocate(p, n);
    }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// CombineRgn modes.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// Result codes of CombineRgn, OffsetRgn and GetRgnBox.
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

constexpr uint32_t RDH_RECTANGLES = 1;
constexpr uint32_t kRegionHeaderSize = 32;

struct RECT {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const RECT&) const = default;
};

// Region data piece by piece, for writers that produce it band by band (the bytes are those of
// GetRegionData): the header of a region of `count` rectangles within `bounds`, and the
// rectangles of one band. Each returns the end of what it wrote (32 bytes, 16 per span).
uint8_t* WriteRegionDataHeader(uint8_t* out, size_t count, const RECT& bounds);
uint8_t* WriteBandRects(uint8_t* out, int32_t top, int32_t bottom, const int32_t* spans, size_t pairs);

// Receives a region band by band, top to bottom, each band once it is complete: rows
// [top, bottom) and the band's spans as (left, right) pairs, in canonical form (see Region).
class BandReceiver {
public:
    virtual void Band(int32_t top, int32_t bottom, const int32_t* spans, size_t pairs) = 0;

protected:
    ~BandReceiver() = default;
};

// The transform argument of ExtCreateRegion; only "no transform" (nullptr) is supported.
struct XFORM {
    float eM11, eM12, eM21, eM22, eDx, eDy;
};

// The pixels of the rectangle; an empty region when left >= right or top >= bottom.
HRGN CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Replaces dest's pixels with src1 combined with src2 (src2 is unused for RGN_COPY). dest may
// be src1 or src2. Returns NULLREGION, SIMPLEREGION or COMPLEXREGION, or RGN_ERROR for a
// missing region or an unknown mode (dest is then unchanged).
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
// Moves every pixel by (dx, dy). Coordinates that would leave the 32-bit range give RGN_ERROR
// and leave the region unchanged.
int OffsetRgn(HRGN rgn, int32_t dx, int32_t dy);
// With size 0 (or a size smaller than needed) and no buffer: the byte size of the region data.
// With a buffer of at least that size: writes the region data and returns the bytes written.
// A buffer that is too small: 0.
uint32_t GetRegionData(HRGN rgn, uint32_t size, void* buffer);
// A region that is the union of the rectangles of the region data; nullptr when dwSize is not
// 32, iType is not 1, the count's byte size overflows, or fewer than 32 + 16*nCount bytes are
// given, or a transform is passed. Rectangles may be in any order, overlap, be empty or
// reversed (empty ones are skipped).
HRGN ExtCreateRegion(const XFORM* transform, uint32_t size, const void* data);
// The most rectangles an operation that builds a region may produce (2^25 unless changed);
// beyond it the operation fails as when memory runs out. ExtCreateRegion accepts at least as
// many as its data holds, so region data that was written always reads back. Returns the
// previous bound (tests lower it to reach it quickly).
size_t SetRegionRectLimit(size_t rects);
// Releases a region; false for nullptr.
bool DeleteObject(HRGN rgn);
// The bounding rectangle; returns the region's kind (or RGN_ERROR).
int GetRgnBox(HRGN rgn, RECT* box);
bool PtInRegion(HRGN rgn, int32_t x, int32_t y);
bool EqualRgn(HRGN a, HRGN b);

// A region in canonical form, the value type behind HRGN.
//
// Canonical form: the region is a list of bands, top to bottom. A band is a stretch of rows
// [top, bottom) with a non-empty list of spans [left, right) sorted left to right, each span
// non-empty and strictly apart from the next (right < next left: touching spans are one).
// Bands do not overlap (bottom <= next top), and two bands that touch (bottom == next top)
// never have the same spans (they would be one band). These rules make the representation
// unique for a set of pixels, so equality of regions is equality of their lists.
//
// Not promised: anything about capacity, or that a moved-from region is empty.
class Region {
public:
    struct Band {
        int32_t top, bottom;
        uint32_t begin, end;  // spans [begin, end) of the span list, as (left, right) pairs
    };

    using SpanList = std::vector<int32_t, DefaultInitAllocator<int32_t>>;

    Region() = default;
    Region(int32_t left, int32_t top, int32_t right, int32_t bottom);

    bool Empty() const { return bands_.empty(); }
    size_t RectCount() const { return spans_.size() / 2; }
    RECT Bounds() const;
    int Kind() const { return Empty() ? NULLREGION : RectCount() == 1 ? SIMPLEREGION : COMPLEXREGION; }
    bool Contains(int32_t x, int32_t y) const;
    bool operator==(const Region& other) const;

    const std::vector<Band>& Bands() const { return bands_; }
    const SpanList& Spans() const { return spans_; }

    static Region Union(const Region& a, const Region& b);
    static Region Intersect(const Region& a, const Region& b);
    static Region Subtract(const Region& a, const Region& b);
    static Region Xor(const Region& a, const Region& b);
    // False (and no change) when a coordinate would leave the 32-bit range.
    bool Offset(int32_t dx, int32_t dy);

    // Region data bytes.
    size_t DataSize() const { return kRegionHeaderSize + 16 * RectCount(); }
    void WriteData(uint8_t* out) const;
    std::vector<uint8_t> ToBytes() const;

    // The union of any list of rectangles (left, top, right, bottom), in any order; empty and
    // reversed rectangles contribute nothing.
    static Region FromRects(const std::vector<RECT>& rects);

    // Builds a region band by band, top to bottom: give each row (or stretch of rows) its
    // sorted, non-touching spans; equal neighbouring stretches are merged into one band.
    class Builder {
    public:
        // Adds rows [top, bottom) with spans given as (left, right) pairs. top must not be
        // above the previous call's bottom. Empty spans lists only end the current band.
        void AddRows(int32_t top, int32_t bottom, const int32_t* spans, size_t spanCount);
        Region Finish();
        void Reserve(size_t bands, size_t spans);

    private:
        std::vector<Band> bands_;
        SpanList spans_;
    };

    // Takes band and span lists that are canonical already (the self-checks verify it).
    static Region FromCanonical(std::vector<Band>&& bands, SpanList&& spans);

    // Checks the canonical form; used by the self-checks and the tests.
    bool IsCanonical() const;

private:
    std::vector<Band> bands_;
    SpanList spans_;  // left0, right0, left1, right1, ...
};

}  // namespace zelvora
