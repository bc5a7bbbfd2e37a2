/* The exported header from C, with X's XRectangle, as XShapeCombineRectangles takes it. */
#include <X11/Xlib.h>

#include "turtle_region.h"

static XRectangle rects[] = {TURTLE_REGION_RECTS(ZELVORA_XRECTANGLE)};

int TurtleXRectangles(int* xywh, int capacity) {
    int i;
    for (i = 0; i < TURTLE_REGION_COUNT && i < capacity; ++i) {
        xywh[4 * i] = rects[i].x;
        xywh[4 * i + 1] = rects[i].y;
        xywh[4 * i + 2] = rects[i].width;
        xywh[4 * i + 3] = rects[i].height;
    }
    return i;
}
