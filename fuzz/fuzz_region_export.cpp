// Region data from arbitrary bytes, traced into outlines: filled again with the even-odd rule
// at every pixel of the bounds (small regions) they must give back exactly the region, and the
// exported texts must be made without failing.
#include <algorithm>
#include <cstdlib>
#include <map>

#include "zelvora/region/region.h"
#include "zelvora/region/region_export.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HRGN rgn = ExtCreateRegion(nullptr, uint32_t(size), data);
    if (!rgn) return 0;
    const Region& region = *rgn;
    std::vector<Outline> outlines = TraceOutlines(region);
    for (const Outline& o : outlines)
        if (o.size() < 4 || o.size() % 2) std::abort();
    RECT b = region.Bounds();
    // The fill check walks every pixel: only for small bounds, so iterations stay short.
    if (int64_t(b.right) - b.left <= 96 && int64_t(b.bottom) - b.top <= 96 && region.RectCount() <= 2048) {
        for (int32_t y = b.top; y < b.bottom; ++y) {
            std::map<int32_t, int> crossings;
            for (const Outline& o : outlines)
                for (size_t i = 0; i < o.size(); ++i) {
                    OutlinePoint p = o[i], q = o[(i + 1) % o.size()];
                    if (p.x == q.x && std::min(p.y, q.y) <= y && y < std::max(p.y, q.y)) crossings[p.x] ^= 1;
                }
            for (int32_t x = b.left; x < b.right; ++x) {
                int parity = 0;
                for (const auto& [cx, odd] : crossings) {
                    if (cx > x) break;
                    parity ^= odd;
                }
                if (bool(parity) != region.Contains(x, y)) std::abort();
            }
        }
    }
    if (region.RectCount() <= 4096) {
        RegionToSvg(region, "fuzz");
        RegionToCss(region, ".fuzz", "fuzz");
        RegionToCHeader(region, "fuzz", "fuzz");
    }
    DeleteObject(rgn);
    return 0;
}
