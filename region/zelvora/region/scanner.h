// The region scanner: the pixels of a picture that are not of the transparent colour, as a
// region, with an optional filter that grows (Dilate) or shrinks (Erode) the opaque area.
//
// The result is defined by the simple algorithm: for each row, each maximal run of
// transparent pixels becomes a rectangle (for Erode, grown two pixels left and up and one
// right and down) united into the result, which is finally exclusive-ored with the picture's
// rectangle. So Normal gives exactly the opaque pixels; Dilate adds every transparent pixel
// off the picture's border that has an opaque pixel among its eight neighbours; Erode keeps
// an opaque pixel only when no transparent pixel lies within one column left, two right, one
// row up and two down, and keeps the parts of grown rectangles that stick out of the picture.
//
// It is computed differently: each row is classified once into a bit row of opaque pixels,
// the filter is applied with word-wide bit operations over a few neighbouring bit rows, and
// the result row becomes spans of the region's bands directly (a row equal to the row above
// only extends the band). One pass, each pixel read once.
#pragma once

#include <functional>
#include <string>

#include "zelvora/imaging/bitmap.h"
#include "zelvora/region/region.h"

namespace zelvora {

enum TScanFilter { sfDilate = 0, sfNormal = 1, sfErode = 2 };

struct TScanProgress {
    std::string Text;  // "Generating..." while scanning, empty at the end
    int Position = 0;  // rows done
    int Max = 0;       // rows in all
};

// The progress clock's test: true (and now noted) when more than 50 ms passed since the noted
// time, in milliseconds of a clock that does not wrap.
bool ProgressDue(int64_t& noted, int64_t now);

// The widest vector instructions scans may use where the processor has them: 512 (the
// default), 256, or 128 bits (which every x86-64 processor has). For the tests, which check
// every road.
void LimitScanInstructions(int widestBits);

// Pictures of at least this many pixels (2 Mi unless set) are scanned with a helper thread
// that reads the pixels while the caller's thread makes the bands, where the process may run
// on more than one processor; 0: every picture, on any machine. For the tests, which check
// both roads.
void SetScanPipelineMinimum(int64_t pixels);

class TRegionScanner {
public:
    bool UseCornerPixel = true;
    TColor TransparentColor = clWhite;
    int FilterIndex = sfNormal;  // 0 Dilate, 1 Normal, 2 Erode
    // Whether a large picture's pixels may be read on a helper thread (SetScanPipelineMinimum).
    // Callers that already keep every processor busy with scans of their own turn it off.
    bool UseHelperThread = true;
    int ProgressPosition = 0;
    int ProgressMax = 0;
    // Called when the scan repaints its progress: once a row at most, only when more than
    // 50 ms passed since the start or the last call, and always at the end (empty text,
    // position 0).
    std::function<void(const TScanProgress&)> OnProgress;

    // A new region the caller owns (DeleteObject). An empty picture gives the empty region.
    HRGN GenerateRegion(const TBitmap& picture);
    // The same region as a value.
    Region Scan(const TBitmap& picture);
    // The same region band by band, each band handed to out once it is complete; the region
    // is never held whole.
    void Scan(const TBitmap& picture, BandReceiver& out);

    // Whether pixel (x, y) counts as transparent for colour c under the current filter. Pixel
    // colours equal c as whole 0x00BBGGRR values once a system colour is resolved and a
    // palette-relative colour taken as its RGB (ComparableColor), in every pixel format.
    bool IsTransparentAt(const TBitmap& picture, int x, int y, TColor c) const;
    // Whether (x, y) lies on the picture's border or has eight neighbours of colour c.
    static bool NeighboursMatch(const TBitmap& picture, int x, int y, TColor c, int w, int h);

private:
    // The scan; the region it returns is empty when receiver took the bands.
    Region Run(const TBitmap& picture, BandReceiver* receiver);
};

}  // namespace zelvora
