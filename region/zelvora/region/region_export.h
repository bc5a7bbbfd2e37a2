// A region in the forms today's toolkits take: its outline for SVG and CSS, its rectangles
// for C and C++ (QRegion::setRects, XShapeCombineRectangles).
//
// Outlines are traced from the bands: the boundary between pixels inside and outside the
// region, as closed polygons with only horizontal and vertical sides, each side as long as it
// can be. Every polygon runs clockwise on screen (y down) around pixels of the region and
// counter-clockwise around holes, so the even-odd rule and the non-zero rule both fill exactly
// the region. Where two parts of the region touch only at a corner, the polygons touch there
// too and do not cross.
#pragma once

#include <string>
#include <vector>

#include "zelvora/region/region.h"

namespace zelvora {

struct OutlinePoint {
    int32_t x, y;
    bool operator==(const OutlinePoint&) const = default;
};
// Corner points in order; the side from the last point back to the first closes it.
using Outline = std::vector<OutlinePoint>;

std::vector<Outline> TraceOutlines(const Region& region);

// The outlines as SVG path data with absolute commands ("M0 0H4V2H0Z ...").
std::string OutlinePathData(const Region& region);

// An SVG document whose path, filled black with the even-odd rule, covers exactly the region's
// pixels; one user unit is one pixel, and the view runs from (0, 0), or from the region's
// top-left when that is left of or above it, to the region's bottom-right.
std::string RegionToSvg(const Region& region, const std::string& title);

// A CSS rule for the selector: clip-path: path(evenodd, "...") with the same outline, and
// the element's size.
std::string RegionToCss(const Region& region, const std::string& selector, const std::string& title);

// A C/C++ header: the rectangles as x, y, width, height through an X-macro NAME_RECTS(R),
// their count NAME_COUNT and bounds, and ready-made arrays for Qt (QRect) and X (XRectangle)
// when their headers were included first. name must be a C identifier.
std::string RegionToCHeader(const Region& region, const std::string& name, const std::string& title);

// A C identifier made from a file name ("my-logo.png" gives "my_logo").
std::string CIdentifierFor(const std::string& fileName);

}  // namespace zelvora
