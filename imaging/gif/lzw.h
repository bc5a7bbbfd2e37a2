// DecodeFrameData: the LZW decoder of a frame's image data.
#pragma once

#include <cstdint>

namespace zelvora {

class TGIFReader;
class TGIFItem;

// Decodes the image data at the reader's position (minimum code size byte and data
// sub-blocks) into pixels: width x height bytes, rows top-down, already filled with the value
// that undecoded pixels keep (fill). Interlaced data fills rows in four passes. Warnings go to
// frame; a table entry that refers to itself raises "Circular decoder table entry". Data that
// cannot be decoded (a minimum code size above 11, a longer cycle in the table) leaves every
// pixel at fill and the reader after the frame's data.
void DecodeFrameData(TGIFReader& reader, uint8_t* pixels, uint32_t width, uint32_t height, bool interlaced,
                     uint8_t fill, const TGIFItem& frame);

}  // namespace zelvora
