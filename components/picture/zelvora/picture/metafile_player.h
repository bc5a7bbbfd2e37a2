// Playing Windows and enhanced metafiles with QPainter: our own player of the records that
// pictures use (pens, brushes, fonts and text, lines, polylines, polygons, rectangles,
// ellipses, arcs, bitmaps, clipping, mapping modes). Records it does not know are skipped;
// a damaged record ends the playing quietly. It never reads outside the metafile's bytes and
// limits what a record can make it allocate, so hostile files only draw less.
#pragma once

#include <QRect>
#include <cstddef>
#include <cstdint>

class QPainter;

namespace zelvora {

class TMetafile;

// Plays the metafile stretched into rect.
void PlayMetafile(QPainter& painter, const QRect& rect, const TMetafile& metafile);

// Plays metafile bytes as the reader keeps them: an enhanced metafile, or the body of a
// placeable Windows metafile whose bounding box (in its own units) is given.
struct TMetafileBody {
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    bool Enhanced = false;
    QRect Bounds;  // placeable Windows metafiles: the header's bounding box
};
void PlayMetafile(QPainter& painter, const QRect& rect, const TMetafileBody& body);

}  // namespace zelvora
