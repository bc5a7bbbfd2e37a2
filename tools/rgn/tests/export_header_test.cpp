// The C/C++ header that zelvora-rgn --export c made of the sample picture at build time, used
// as its comment says: with Qt's QRegion::setRects, and with X's XRectangle (from C).
#include <gtest/gtest.h>

#include <QRect>
#include <QRegion>

#include "turtle_region.h"
#include "zelvora/imaging/picture.h"
#include "zelvora/region/scanner.h"

// Checks that the generated header's rectangle list rebuilds the region scanned from the sample
// picture, both as Qt rectangles given to QRegion::setRects and as X rectangles read back through
// this C helper. The helper copies at most capacity rectangles into xywh as x, y, width, height
// quadruples and returns how many it copied. Both rebuilt regions are compared with the scanned
// one.
extern "C" int TurtleXRectangles(int* xywh, int capacity);  // export_header_x11.c

using namespace zelvora;

namespace {

QRegion ScannedSample() {
    TPicture picture;
    picture.LoadFromFile(std::string(ZELVORA_SOURCE_DIR) + "/tools/rgn/samples/turtle.bmp");
    TBitmap working;
    ConvertToWorkingBitmap(*picture.Graphic(), working);
    Region region = TRegionScanner().Scan(working);
    QRegion q;
    const auto& spans = region.Spans();
    // Each band holds pairs of span edges in spans[begin, end), so k steps by two: a band from top
    // 3 to bottom 5 with edges 10 and 14 adds QRect(10, 3, 4, 2).
    for (const auto& band : region.Bands())
        for (uint32_t k = band.begin; k < band.end; k += 2)
            q += QRect(spans[k], band.top, spans[k + 1] - spans[k], band.bottom - band.top);
    return q;
}

}  // namespace

TEST(ExportedHeader, GivesQtAndXTheScannedRegion) {
    static const QRect rects[] = {TURTLE_REGION_RECTS(ZELVORA_QRECT)};
    QRegion region;
    region.setRects(rects, TURTLE_REGION_COUNT);
    QRegion scanned = ScannedSample();
    EXPECT_GT(TURTLE_REGION_COUNT, 10);
    EXPECT_EQ(region, scanned);
    // The two-point QRect constructor is inclusive, so the header's exclusive right and bottom are
    // reduced by one.
    EXPECT_EQ(region.boundingRect(), QRect(QPoint(TURTLE_REGION_LEFT, TURTLE_REGION_TOP),
                                           QPoint(TURTLE_REGION_RIGHT - 1, TURTLE_REGION_BOTTOM - 1)));
    EXPECT_EQ(sizeof turtle_region_rects / sizeof turtle_region_rects[0], size_t(TURTLE_REGION_COUNT));

    std::vector<int> xywh(4 * TURTLE_REGION_COUNT);
    ASSERT_EQ(TurtleXRectangles(xywh.data(), TURTLE_REGION_COUNT), TURTLE_REGION_COUNT);
    QRegion fromX;
    for (int i = 0; i < TURTLE_REGION_COUNT; ++i) fromX += QRect(xywh[4 * i], xywh[4 * i + 1], xywh[4 * i + 2], xywh[4 * i + 3]);
    EXPECT_EQ(fromX, scanned);
}
