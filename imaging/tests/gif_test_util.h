// Helpers of the GIF tests: byte fixtures, an LZW code packer and loading with warnings.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "zelvora/imaging/gifimage.h"
#include "zelvora/stream.h"

namespace zelvora::giftest {

using Bytes = std::vector<uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Header and logical screen descriptor; with colours, a global map of that many entries
// (2, 4, ... 256) whose entry i is (i, 2i, 3i) unless given.
inline Bytes Screen(uint16_t width, uint16_t height, int colors = 0) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a',
               uint8_t(width), uint8_t(width >> 8),    // logical screen width
               uint8_t(height), uint8_t(height >> 8),  // logical screen height
               0, 0, 0};                               // packed, background index, aspect
    if (colors > 0) {
        int exponent = 0;
        while ((2 << exponent) < colors) ++exponent;
        b[10] = uint8_t(0x80 | exponent);  // global map present, 2 << exponent entries
        for (int i = 0; i < (2 << exponent); ++i) {
            b.push_back(uint8_t(i));
            b.push_back(uint8_t(2 * i));
            b.push_back(uint8_t(3 * i));
        }
    }
    return b;
}

// Image descriptor: ',' left top width height packed.
inline Bytes Descriptor(uint16_t left, uint16_t top, uint16_t width, uint16_t height, uint8_t packed = 0) {
    return {0x2C,
            uint8_t(left), uint8_t(left >> 8), uint8_t(top), uint8_t(top >> 8),
            uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
            packed};
}

// Graphic control extension: '!' F9, block size 4, packed, delay, transparent index, 0.
inline Bytes GraphicControl(uint8_t packed, uint16_t delay, uint8_t transparentIndex) {
    return {0x21, 0xF9, 4, packed, uint8_t(delay), uint8_t(delay >> 8), transparentIndex, 0};
}

// Packs (code, size) pairs least-significant bit first into bytes.
inline Bytes PackCodes(const std::vector<std::pair<int, int>>& codes) {
    Bytes out;
    uint32_t bits = 0;
    int count = 0;
    for (auto [code, size] : codes) {
        bits |= uint32_t(code) << count;
        count += size;
        while (count >= 8) {
            out.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) out.push_back(uint8_t(bits));
    return out;
}

// Image data: the minimum code size, data split into sub-blocks of at most 255 bytes, and the
// terminating zero-length block unless told otherwise.
inline Bytes ImageData(int minimumSize, const Bytes& data, bool terminator = true) {
    Bytes out = {uint8_t(minimumSize)};
    for (size_t i = 0; i < data.size(); i += 255) {
        size_t n = std::min<size_t>(255, data.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    if (terminator) out.push_back(0);
    return out;
}

// Codes for pixel values (each below 1 << minimumSize) without compression: a clear code, root
// codes, and a new clear code before the code size would grow; then the end code.
inline Bytes Uncompressed(int minimumSize, const std::vector<int>& pixels) {
    const int clear = 1 << minimumSize;
    const int size = minimumSize + 1;
    std::vector<std::pair<int, int>> codes;
    int sinceClear = 0;
    codes.push_back({clear, size});
    for (int p : pixels) {
        if (sinceClear == clear - 2) {
            codes.push_back({clear, size});
            sinceClear = 0;
        }
        codes.push_back({p, size});
        ++sinceClear;
    }
    codes.push_back({clear + 1, size});
    return PackCodes(codes);
}

inline const Bytes kTrailer = {0x3B};

struct Loaded {
    std::unique_ptr<TGIFImage> image = std::make_unique<TGIFImage>();
    std::vector<std::string> warnings;
};

// Loads bytes; warnings are collected. Exceptions propagate.
inline void Load(Loaded& loaded, const Bytes& bytes) {
    loaded.image->OnWarning = [&loaded](TGIFImage&, TGIFSeverity, const std::string& text) {
        loaded.warnings.push_back(text);
    };
    TBytesStream stream(bytes.data(), int64_t(bytes.size()));
    loaded.image->LoadFromStream(stream);
}

inline std::string ErrorOf(const Bytes& bytes) {
    Loaded loaded;
    try {
        Load(loaded, bytes);
    } catch (const GIFException& e) {
        return e.what();
    }
    return "";
}

}  // namespace zelvora::giftest
