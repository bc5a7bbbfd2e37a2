/*
 * Turns a Region's banded runs into other formats: closed rectilinear outlines, SVG path data, an
 * SVG document, a CSS clip-path rule and a C header of rectangles. BoundarySides breaks the
 * boundary into directed sides: horizontal pieces where the runs of touching bands differ, and
 * vertical pieces at each run's ends. TraceOutlines sorts those sides by start point and chains
 * them into loops. OutlinePathData writes the loops as M/H/V/Z commands, which RegionToSvg and
 * RegionToCss embed with the even-odd rule, while RegionToCHeader lists the runs themselves as an
 * X-macro.
 */
#include "zelvora/region/region_export.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace zelvora {

namespace {

// A directed side of the boundary, with the region on its right (y down): the tops of runs
// go left to right, their bottoms right to left, left sides up and right sides down.
struct Side {
    OutlinePoint from, to;
};

// Packs y above x so that equal keys mean equal points; sorting and lower_bound in TraceOutlines
// both use this same key, so their orders agree even for negative coordinates.
uint64_t Key(OutlinePoint p) { return uint64_t(uint32_t(p.y)) << 32 | uint32_t(p.x); }

using Spans = std::pair<const int32_t*, const int32_t*>;  // (left, right) pairs [first, last)

// Appends the intervals of a that b does not cover (both sorted, apart) as sides along y,
// left to right when a is the run below the line, right to left when it is above.
void AddDifference(Spans a, Spans b, int32_t y, bool below, std::vector<Side>& sides) {
    // q only moves forward, because later intervals of a start further right and can skip the same
    // b intervals.
    const int32_t* q = b.first;
    for (const int32_t* p = a.first; p != a.second; p += 2) {
        int32_t left = p[0], right = p[1];
        while (q != b.second && q[1] <= left) q += 2;
        // Each pass emits the gap before r, then moves left past r. For example, a = [0,10] and b
        // = [3,5] emit [0,3], then [5,10] once r reaches the end of b.
        for (const int32_t* r = q; left < right; r += 2) {
            // Once b is used up, the rest of the interval is uncovered.
            int32_t end = r != b.second ? std::min(right, r[0]) : right;
            if (left < end) {
                if (below) sides.push_back({{left, y}, {end, y}});
                else sides.push_back({{end, y}, {left, y}});
            }
            if (r == b.second) break;
            // max keeps left from moving backwards when r ends before it.
            left = std::max(left, r[1]);
        }
    }
}

// The sides along the line y between the runs above and below it.
void AddLine(Spans above, Spans below, int32_t y, std::vector<Side>& sides) {
    // Run tops that no run above covers face up, and run bottoms that no run below covers face
    // down; pieces covered on both sides are not boundary and emit nothing.
    AddDifference(below, above, y, true, sides);
    AddDifference(above, below, y, false, sides);
}

// Bands are read in order. A band that starts where the last one ended shares a line with it;
// otherwise there is a gap, and both edges face empty space.
std::vector<Side> BoundarySides(const Region& region) {
    std::vector<Side> sides;
    const auto& spans = region.Spans();
    const int32_t* base = spans.data();
    Spans none{nullptr, nullptr};
    Spans previous = none;
    int32_t previousBottom = 0;
    for (const auto& band : region.Bands()) {
        Spans current{base + band.begin, base + band.end};
        // previous.first is null only before the first band. The none spans have no runs, so that
        // difference yields whole runs.
        if (previous.first && previousBottom == band.top) {
            AddLine(previous, current, band.top, sides);
        } else {
            if (previous.first) AddLine(previous, none, previousBottom, sides);
            AddLine(none, current, band.top, sides);
        }
        // Each run adds its left side going up and its right side going down, spanning the full
        // band height.
        for (const int32_t* p = current.first; p != current.second; p += 2) {
            sides.push_back({{p[0], band.bottom}, {p[0], band.top}});
            sides.push_back({{p[1], band.top}, {p[1], band.bottom}});
        }
        previous = current;
        previousBottom = band.bottom;
    }
    // Closes the bottom of the last band.
    if (previous.first) AddLine(previous, none, previousBottom, sides);
    return sides;
}

// Drops corner points that lie on a straight side (the walk joins sides of touching bands).
Outline DropStraightPoints(const Outline& walk) {
    Outline out;
    size_t n = walk.size();
    for (size_t i = 0; i < n; ++i) {
        // Neighbours wrap around, because the walk is a closed loop.
        OutlinePoint a = walk[(i + n - 1) % n], p = walk[i], b = walk[(i + 1) % n];
        bool straight = (a.x == p.x && p.x == b.x) || (a.y == p.y && p.y == b.y);
        if (!straight) out.push_back(p);
    }
    return out;
}

// Decimal text of a value; int32 coordinates are widened to int64 by the call.
std::string Number(int64_t v) { return std::to_string(v); }

// Writes the bounds as (left, top, right, bottom).
std::string BoundsText(const Region& region) {
    RECT b = region.Bounds();
    return "(" + Number(b.left) + ", " + Number(b.top) + ", " + Number(b.right) + ", " + Number(b.bottom) + ")";
}

// Text safe inside an XML comment or element and a C or CSS comment.
std::string CommentText(std::string text) {
    for (char& c : text)
        if (c == '<' || c == '>' || c == '&' || c == '*' || c == '-' || uint8_t(c) < 0x20) c = '_';
    return text;
}

}  // namespace

// Returns one closed loop of corner points per outline. Holes come out as loops of their own,
// running the opposite way round from the outer loops.
std::vector<Outline> TraceOutlines(const Region& region) {
    std::vector<Side> sides = BoundarySides(region);
    // Sorting by start point puts all sides leaving one point next to each other, which is what
    // leaving's binary search needs.
    std::sort(sides.begin(), sides.end(), [](const Side& a, const Side& b) { return Key(a.from) < Key(b.from); });
    // Every side is used exactly once across all the walks.
    std::vector<bool> used(sides.size(), false);
    // The unused sides that leave a point: a run of the sorted list.
    auto leaving = [&](OutlinePoint p) {
        auto first = std::lower_bound(sides.begin(), sides.end(), Key(p),
                                      [](const Side& s, uint64_t k) { return Key(s.from) < k; });
        size_t i = size_t(first - sides.begin());
        std::vector<size_t> found;
        for (; i < sides.size() && sides[i].from == p; ++i)
            if (!used[i]) found.push_back(i);
        return found;
    };

    std::vector<Outline> outlines;
    Outline walk;
    // Each unused side starts a new loop, so the loop count equals the number of separate outlines
    // and holes.
    for (size_t start = 0; start < sides.size(); ++start) {
        if (used[start]) continue;
        walk.clear();
        size_t at = start;
        while (true) {
            used[at] = true;
            walk.push_back(sides[at].from);
            std::vector<size_t> next = leaving(sides[at].to);
            if (next.empty()) break;  // back where the walk began: every point has as many sides in as out
            // Two ways on at a point where parts touch corner to corner: turn right, towards
            // the pixels of the part we are walking around, so outlines touch but never cross.
            size_t came = at;
            // With one way on there is no choice; otherwise the candidates below can replace it.
            at = next[0];
            if (next.size() > 1) {
                int64_t inX = int64_t(sides[came].to.x) - sides[came].from.x;
                int64_t inY = int64_t(sides[came].to.y) - sides[came].from.y;
                for (size_t candidate : next) {
                    int64_t dx = int64_t(sides[candidate].to.x) - sides[candidate].from.x;
                    int64_t dy = int64_t(sides[candidate].to.y) - sides[candidate].from.y;
                    // A positive cross product in y-down coordinates is a clockwise turn on
                    // screen. For example, coming in going right (1,0) and leaving going down
                    // (0,1) gives 1*1 - 0*0 = 1, so the walk takes that side.
                    if (inX * dy - inY * dx > 0) at = candidate;
                }
            }
        }
        // Touching bands split one straight edge into several sides; removing those points makes
        // the corners alternate between horizontal and vertical moves.
        outlines.push_back(DropStraightPoints(walk));
    }
    return outlines;
}

// Outlines are joined with spaces into one path. Because corners alternate, each step either keeps
// y, which gives H, or keeps x, which gives V.
std::string OutlinePathData(const Region& region) {
    std::string d;
    for (const Outline& outline : TraceOutlines(region)) {
        if (!d.empty()) d += ' ';
        // The walk starts at the first corner that was kept, and Z closes back to it.
        d += "M" + Number(outline[0].x) + " " + Number(outline[0].y);
        for (size_t i = 1; i < outline.size(); ++i) {
            if (outline[i].y == outline[i - 1].y) d += "H" + Number(outline[i].x);
            else d += "V" + Number(outline[i].y);
        }
        d += "Z";
    }
    return d;
}

// Builds a standalone SVG document with the bounds, rectangle count and title in a leading
// comment.
std::string RegionToSvg(const Region& region, const std::string& title) {
    RECT b = region.Bounds();
    // The view box always includes the origin, so the shape sits at its real coordinates. Bounds
    // (-4, 2, 6, 8) give a left of -4, a top of 0, a width of 10 and a height of 8.
    int64_t left = std::min<int64_t>(0, b.left), top = std::min<int64_t>(0, b.top);
    int64_t width = int64_t(b.right) - left, height = int64_t(b.bottom) - top;
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<!-- Region of " + CommentText(title) + ": " + Number(int64_t(region.RectCount())) + " rectangles, bounds " +
           BoundsText(region) + " -->\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(width) + "\" height=\"" + Number(height) +
           "\" viewBox=\"" + Number(left) + " " + Number(top) + " " + Number(width) + " " + Number(height) + "\">\n";
    // evenodd fills holes correctly no matter which way their loops run.
    svg += "<path fill=\"#000\" fill-rule=\"evenodd\" d=\"" + OutlinePathData(region) + "\"/>\n</svg>\n";
    return svg;
}

std::string RegionToCss(const Region& region, const std::string& selector, const std::string& title) {
    RECT b = region.Bounds();
    std::string css = "/* Region of " + CommentText(title) + ": " + Number(int64_t(region.RectCount())) +
                      " rectangles, bounds " + BoundsText(region) + " */\n";
    css += selector + " {\n";
    // The box runs from the element's origin to the right and bottom bounds, clamped at 0; path
    // coordinates are in the element's own pixels.
    css += "  width: " + Number(std::max<int64_t>(0, b.right)) + "px;\n";
    css += "  height: " + Number(std::max<int64_t>(0, b.bottom)) + "px;\n";
    css += "  clip-path: path(evenodd, \"" + OutlinePathData(region) + "\");\n}\n";
    return css;
}

// The title goes through CommentText; name is used as given for the macro prefix, the include
// guard and the array name, with the macros in upper case.
std::string RegionToCHeader(const Region& region, const std::string& name, const std::string& title) {
    std::string upper = name;
    for (char& c : upper) c = char(std::toupper(uint8_t(c)));
    RECT b = region.Bounds();
    std::string h = "/* Region of " + CommentText(title) + ": " + Number(int64_t(region.RectCount())) +
                    " rectangles, bounds " + BoundsText(region) + ".\n";
    h += " *\n";
    h += " * The rectangles are listed as x, y, width, height: in bands from top to bottom, left to right\n";
    h += " * within a band (X's YXBanded order). With Qt:\n";
    h += " *     static const QRect rects[] = {" + upper + "_RECTS(ZELVORA_QRECT)};\n";
    h += " *     QRegion region;\n";
    h += " *     region.setRects(rects, " + upper + "_COUNT);\n";
    h += " *     widget->setMask(region);\n";
    h += " * With X (coordinates must fit X's 16 bits):\n";
    h += " *     XRectangle rects[] = {" + upper + "_RECTS(ZELVORA_XRECTANGLE)};\n";
    h += " *     XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, rects, " + upper +
         "_COUNT, ShapeSet, YXBanded);\n";
    h += " */\n";
    h += "#ifndef " + upper + "_H\n#define " + upper + "_H\n\n";
    // Each default expands one rectangle to an initializer with a trailing comma. This lets a
    // caller define its own R before including the header and still expand the list.
    h += "#ifndef ZELVORA_QRECT\n#define ZELVORA_QRECT(x, y, width, height) QRect(x, y, width, height),\n#endif\n";
    h += "#ifndef ZELVORA_XRECTANGLE\n#define ZELVORA_XRECTANGLE(x, y, width, height) {x, y, width, height},\n#endif\n";
    h += "#ifndef ZELVORA_INTS\n#define ZELVORA_INTS(x, y, width, height) {x, y, width, height},\n#endif\n\n";
    h += "#define " + upper + "_COUNT " + Number(int64_t(region.RectCount())) + "\n";
    h += "#define " + upper + "_LEFT " + Number(b.left) + "\n";
    h += "#define " + upper + "_TOP " + Number(b.top) + "\n";
    h += "#define " + upper + "_RIGHT " + Number(b.right) + "\n";
    h += "#define " + upper + "_BOTTOM " + Number(b.bottom) + "\n\n";
    // One R(x, y, width, height) per run, each on a continued line. Width and height are found in
    // int64 so the difference of two int32 values cannot overflow.
    h += "#define " + upper + "_RECTS(R)";
    const auto& spans = region.Spans();
    for (const auto& band : region.Bands())
        for (uint32_t k = band.begin; k < band.end; k += 2)
            h += " \\\n    R(" + Number(spans[k]) + ", " + Number(band.top) + ", " + Number(int64_t(spans[k + 1]) - spans[k]) +
                 ", " + Number(int64_t(band.bottom) - band.top) + ")";
    h += "\n\n";
    // An empty region would make a zero-length array, so the array is written only when there are
    // rectangles.
    if (region.RectCount() > 0)
        h += "static const int " + name + "_rects[" + upper + "_COUNT][4] = {" + upper + "_RECTS(ZELVORA_INTS)};\n\n";
    h += "#endif\n";
    return h;
}

std::string CIdentifierFor(const std::string& fileName) {
    // When there is no '/', npos + 1 wraps to 0 and the whole name is kept. Everything from the
    // first '.' on is dropped. For example, "img/2-Frame.Mask.png" gives "2-Frame".
    std::string base = fileName.substr(fileName.find_last_of('/') + 1);
    base = base.substr(0, base.find('.'));
    std::string id;
    for (char c : base) id += std::isalnum(uint8_t(c)) ? char(std::tolower(uint8_t(c))) : '_';
    // Continuing the example, "2-Frame" becomes "2_frame", which starts with a digit and so
    // becomes "region_2_frame". An empty base becomes "region_".
    if (id.empty() || std::isdigit(uint8_t(id[0]))) id = "region_" + id;
    return id;
}

}  // namespace zelvora
