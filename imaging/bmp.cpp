// The bitmap-file reader.
//
// File layout (all little-endian): a 14-byte file header ("BM", file size, two reserved words,
// pixel-data offset); an info header whose first 4 bytes give its size (12 for the old core
// header with 16-bit fields, 40 and up for the longer forms); three channel masks after a
// 40-byte header with bit-field compression; the colour table (3-byte entries after a core
// header, 4-byte entries otherwise); the pixel rows, bottom-up unless the height is negative,
// each padded to 4 bytes, or run-length encoded (RLE8, RLE4).
//
// Every size, count and offset is checked against what the stream holds before it is used.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "zelvora/bytes.h"
#include "zelvora/imaging/bitmap.h"

namespace zelvora {

namespace {

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;

[[noreturn]] void Invalid() { throw EInvalidGraphic("Bitmap image is not valid"); }

struct InfoHeader {
    int32_t width = 0, height = 0;
    uint16_t planes = 0, bitCount = 0;
    uint32_t compression = 0, sizeImage = 0, clrUsed = 0;
    std::array<uint32_t, 3> masks{};
    bool core = false;
    uint32_t headerSize = 0;
};

InfoHeader ReadInfoHeader(TStream& stream) {
    InfoHeader h;
    uint8_t sizeBytes[4];
    stream.ReadBuffer(sizeBytes, 4);
    h.headerSize = GetLE32(sizeBytes);
    if (h.headerSize == 12) {
        uint8_t b[8];
        stream.ReadBuffer(b, 8);
        h.core = true;
        h.width = GetLE16(b);
        h.height = GetLE16(b + 2);
        h.planes = GetLE16(b + 4);
        h.bitCount = GetLE16(b + 6);
        return h;
    }
    // Any other size is the size of a longer header, read in full; fields it does not reach
    // read as zero.
    if (h.headerSize < 4 || int64_t(h.headerSize - 4) > stream.Remaining()) throw EReadError();
    std::vector<uint8_t> b(std::max<uint32_t>(h.headerSize, 56), 0);
    stream.ReadBuffer(b.data() + 4, h.headerSize - 4);
    h.width = GetLE32s(&b[4]);
    h.height = GetLE32s(&b[8]);
    h.planes = GetLE16(&b[12]);
    h.bitCount = GetLE16(&b[14]);
    h.compression = GetLE32(&b[16]);
    h.sizeImage = GetLE32(&b[20]);
    h.clrUsed = GetLE32(&b[32]);
    if (h.headerSize >= 52) h.masks = {GetLE32(&b[40]), GetLE32(&b[44]), GetLE32(&b[48])};
    return h;
}

bool MasksUsable(const std::array<uint32_t, 3>& masks, int bitCount) {
    uint32_t seen = 0;
    for (uint32_t m : masks) {
        if (bitCount == 16 && (m >> 16)) return false;
        if (m) {
            uint32_t shifted = m >> std::countr_zero(m);
            if ((shifted & (shifted + 1)) != 0) return false;  // not one contiguous run of bits
        }
        if (seen & m) return false;
        seen |= m;
    }
    return true;
}

// Run-length decoding into colours (the rows of a display-depth bitmap). Pixels the data
// skips or never reaches stay black; runs beyond the row end are clipped.
void DecodeRle(const std::vector<uint8_t>& data, bool rle4, const TPalette& palette, TBitmapImage& image) {
    const int width = image.Width, height = image.Height;
    auto colorOf = [&](unsigned index) -> uint32_t {
        if (index >= palette.size()) return 0;
        const TPaletteEntry& e = palette[index];
        return uint32_t(e.peBlue) | (uint32_t(e.peGreen) << 8) | (uint32_t(e.peRed) << 16);
    };
    auto put = [&](int64_t x, int y, unsigned index) {
        if (x < 0 || x >= width || y < 0 || y >= height) return;
        uint8_t* p = image.Bits.get() + size_t(height - 1 - y) * size_t(image.Stride) + 4 * size_t(x);
        uint32_t c = colorOf(index);
        p[0] = uint8_t(c);
        p[1] = uint8_t(c >> 8);
        p[2] = uint8_t(c >> 16);
        p[3] = 0;
    };
    size_t i = 0;
    // y counts from the bottom row. The column never passes the row's end: runs and deltas
    // beyond it write nothing, however long the file makes them.
    int64_t x = 0;
    int y = 0;
    while (i + 1 < data.size() && y < height) {
        uint8_t count = data[i], value = data[i + 1];
        i += 2;
        if (count > 0) {
            for (int k = 0; k < count && x < width; ++k, ++x)
                put(x, y, rle4 ? ((k & 1) ? (value & 0x0F) : (value >> 4)) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // delta
            if (i + 1 >= data.size()) break;
            x = std::min<int64_t>(x + data[i], width);
            y += data[i + 1];
            i += 2;
        } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
            size_t bytes = rle4 ? (size_t(value) + 1) / 2 : value;
            if (i + bytes > data.size()) bytes = data.size() - i;
            for (int k = 0; k < value; ++k) {
                size_t at = rle4 ? size_t(k / 2) : size_t(k);
                if (at >= bytes) break;
                uint8_t b = data[i + at];
                put(x + k, y, rle4 ? ((k & 1) ? (b & 0x0F) : (b >> 4)) : b);
            }
            x = std::min<int64_t>(x + value, width);
            i += bytes + (bytes & 1);
        }
    }
}

}  // namespace

void TBitmap::LoadFromStream(TStream& stream) {
    const int64_t start = stream.Position();
    if (stream.Remaining() == 0) {
        SetImage(std::make_shared<TBitmapImage>());
        return;
    }
    uint8_t fileHeader[14];
    stream.ReadBuffer(fileHeader, 14);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') Invalid();
    const uint32_t offBits = GetLE32(fileHeader + 10);

    InfoHeader h = ReadInfoHeader(stream);
    if (h.planes != 1) Invalid();

    const int bitCount = h.bitCount;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        Invalid();
    const bool rle = !h.core && (h.compression == BI_RLE8 || h.compression == BI_RLE4);
    if (!h.core) {
        switch (h.compression) {
            case BI_RGB: break;
            case BI_RLE8: if (bitCount != 8) Invalid(); break;
            case BI_RLE4: if (bitCount != 4) Invalid(); break;
            case BI_BITFIELDS: if (bitCount != 16 && bitCount != 32) Invalid(); break;
            default: Invalid();
        }
    }

    std::array<uint32_t, 3> masks = bitCount == 16 ? kMasks555 : kMasks888;
    if (!h.core && h.compression == BI_BITFIELDS) {
        if (h.headerSize == 40) {
            uint8_t b[12];
            stream.ReadBuffer(b, 12);
            masks = {GetLE32(b), GetLE32(b + 4), GetLE32(b + 8)};
        } else if (h.headerSize >= 52) {
            masks = h.masks;
        }
        if (!MasksUsable(masks, bitCount)) Invalid();
    }

    // Colour table.
    uint64_t colors = h.clrUsed;
    if (colors == 0 && bitCount <= 8) colors = uint64_t(1) << bitCount;
    const int entrySize = h.core ? 3 : 4;
    if (colors * uint64_t(entrySize) > uint64_t(stream.Remaining())) throw EReadError();
    TPalette palette;
    if (colors > 0) {
        std::vector<uint8_t> table(size_t(colors) * size_t(entrySize));
        stream.ReadBuffer(table.data(), int64_t(table.size()));
        size_t keep = std::min<uint64_t>(colors, 256);
        palette.resize(keep);
        for (size_t i = 0; i < keep; ++i) {
            const uint8_t* e = &table[i * size_t(entrySize)];
            palette[i] = TPaletteEntry{e[2], e[1], e[0], 0};
        }
    }

    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) Invalid();
    const bool topDown = h.height < 0;
    const int height = topDown ? -h.height : h.height;
    if (rle && topDown) Invalid();

    // Pixels follow the colour table, unless the header's offset points further on (a gap)
    // and still inside the file.
    const int64_t tableEnd = stream.Position();
    const int64_t fileEnd = stream.Size();
    if (start + int64_t(offBits) >= tableEnd && start + int64_t(offBits) < fileEnd)
        stream.SetPosition(start + int64_t(offBits));

    auto image = std::make_shared<TBitmapImage>();
    image->Width = h.width;
    image->Height = height;
    image->Palette = palette;
    image->HasPalette = !palette.empty();

    const uint64_t fileStride = RowStride(uint64_t(h.width), bitCount);
    const uint64_t needed = fileStride * uint64_t(height);
    if (fileStride == 0 || needed > kMaxPixelBytes) throw EOutOfResources();
    uint64_t amount = h.sizeImage == 0 || h.core ? needed : h.sizeImage;
    amount = std::min<uint64_t>(amount, uint64_t(stream.Remaining()));

    if (rle) {
        // Decoded at the display's depth, 32 bits per pixel.
        image->BitCount = 32;
        image->Masks = kMasks888;
        image->Allocate(/*zeroed=*/true);
        std::vector<uint8_t> data(static_cast<size_t>(amount));
        stream.ReadBuffer(data.data(), int64_t(data.size()));
        DecodeRle(data, h.compression == BI_RLE4, palette, *image);
        SetImage(std::move(image));
        return;
    }

    image->BitCount = bitCount;
    image->Masks = masks;
    amount = std::min<uint64_t>(amount, needed);
    // What the file does not hold stays zero (black or palette entry 0).
    image->Allocate(/*zeroed=*/amount < needed);
    const size_t stride = size_t(image->Stride);
    const size_t fullRows = size_t(amount / stride);
    const size_t partial = size_t(amount % stride);
    uint8_t* bits = image->Bits.get();
    if (topDown) {
        stream.ReadBuffer(bits, int64_t(amount));
    } else {
        // File row r is image row height-1-r. Rows are read in blocks straight into their
        // final place, then each block's rows are reversed while it is still in cache.
        const size_t blockRows = std::max<size_t>(1, (1u << 20) / stride);
        std::vector<uint8_t> swap(stride);
        size_t r = 0;
        while (r < fullRows) {
            size_t k = std::min(blockRows, fullRows - r);
            uint8_t* dest = bits + (size_t(height) - r - k) * stride;
            stream.ReadBuffer(dest, int64_t(k * stride));
            for (size_t a = 0, b = k - 1; a < b; ++a, --b) {
                std::memcpy(swap.data(), dest + a * stride, stride);
                std::memcpy(dest + a * stride, dest + b * stride, stride);
                std::memcpy(dest + b * stride, swap.data(), stride);
            }
            r += k;
        }
        // Then the start of the next row, if the file holds part of it.
        size_t rest = size_t(height) - fullRows;
        if (rest > 0 && partial) stream.ReadBuffer(bits + (rest - 1) * stride, int64_t(partial));
    }
    SetImage(std::move(image));
}

}  // namespace zelvora
