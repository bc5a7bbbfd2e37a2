// The quick 1/8 picture of a baseline (sequential, Huffman-coded) colour JPEG file, without
// libjpeg's entropy decoder: at 1/8 a block is mostly its DC coefficient, so the AC codes of the
// blocks that need no more are skipped, not decoded. decoder.cpp reads the header with libjpeg
// and describes the scan here in plain C++; the output equals libjpeg's own 1/8 decoding with
// plain upsampling.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "zelvora/imaging/bitmap.h"

namespace zelvora::jpeg {

struct EighthScan {
    struct HuffmanTable {
        bool Present = false;
        std::array<uint8_t, 17> Bits{};  // codes of each length 1..16 (index 0 unused)
        std::array<uint8_t, 256> Values{};
    };
    struct Component {
        int H = 1, V = 1;  // sampling factors
        int Scaled = 1;    // output samples per block and axis (1: the DC alone, 2: a 2 x 2 inverse DCT)
        int DcTable = 0, AcTable = 0;           // 0..3
        std::array<uint16_t, 64> Quant{};       // natural order
    };
    int Width = 0, Height = 0;          // of the picture
    int OutWidth = 0, OutHeight = 0;    // of the 1/8 picture
    int ComponentCount = 0;             // 3 (Y, Cb, Cr), in the scan's order
    std::array<Component, 3> Components{};
    std::array<HuffmanTable, 4> Dc{}, Ac{};
    unsigned RestartInterval = 0;       // MCUs; 0 for none
    const uint8_t* Data = nullptr;      // from the first byte of the entropy-coded data
    size_t Size = 0;                    // to the end of the file
};

// Decodes the scan into image (24 bits, blue-green-red rows). Returns false, leaving image
// unspecified, for anything this decoder does not handle or any damage in the data (a bad
// code, a missing or unexpected marker, data ending early): the caller then decodes through
// libjpeg, which handles or reports it.
bool DecodeEighth(const EighthScan& scan, TBitmapImage& image);

}  // namespace zelvora::jpeg
