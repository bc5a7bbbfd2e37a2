// Region data: ExtCreateRegion takes any bytes; a region it makes must be canonical, read out
// again as the same region, and combine with itself as a set should.
#include <cstdlib>
#include <vector>

#include "zelvora/region/region.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HRGN rgn = ExtCreateRegion(nullptr, uint32_t(size), data);
    if (!rgn) return 0;
    if (!rgn->IsCanonical()) std::abort();
    std::vector<uint8_t> bytes(GetRegionData(rgn, 0, nullptr));
    if (GetRegionData(rgn, uint32_t(bytes.size()), bytes.data()) != bytes.size()) std::abort();
    HRGN back = ExtCreateRegion(nullptr, uint32_t(bytes.size()), bytes.data());
    if (!back || !EqualRgn(rgn, back)) std::abort();
    HRGN x = CreateRectRgn(0, 0, 0, 0);
    if (CombineRgn(x, rgn, back, RGN_XOR) != NULLREGION) std::abort();
    if (CombineRgn(x, rgn, back, RGN_AND) == RGN_ERROR || !EqualRgn(x, rgn)) std::abort();
    OffsetRgn(back, 7, -3);
    CombineRgn(x, rgn, back, RGN_DIFF);
    if (!x->IsCanonical()) std::abort();
    for (HRGN r : {rgn, back, x}) DeleteObject(r);
    return 0;
}
