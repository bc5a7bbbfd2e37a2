// Shared helpers of the JPEG tests: fixture paths, loading with settings, and the reference
// decoder (libjpeg-turbo's djpeg, run on the same file).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "zelvora/imaging/jpeg.h"

namespace zelvora::testing {

inline std::string JpegFixture(const std::string& name) { return std::string(ZELVORA_SOURCE_DIR) + "/imaging/tests/data/jpeg/" + name; }

inline std::unique_ptr<TJPEGImage> LoadJpeg(const std::string& path, const TJPEGSettings& settings = TJPEGSettings()) {
    auto image = std::make_unique<TJPEGImage>();
    image->SetSettings(settings);
    image->LoadFromFile(path);
    return image;
}

// A PPM (P6) or PGM (P5) picture as djpeg writes it.
struct Pnm {
    int Width = 0;
    int Height = 0;
    int Channels = 0;
    std::vector<uint8_t> Pixels;
    TColor At(int x, int y) const {
        const uint8_t* p = Pixels.data() + (size_t(y) * size_t(Width) + size_t(x)) * size_t(Channels);
        return Channels == 1 ? RGB(p[0], p[0], p[0]) : RGB(p[0], p[1], p[2]);
    }
};

// Runs "djpeg <args> <path>" and reads its PNM output.
inline Pnm Djpeg(const std::string& args, const std::string& path) {
    Pnm pnm;
    std::string command = "djpeg " + args + " '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return pnm;
    char magic[3] = {};
    int maxValue = 0;
    if (std::fscanf(pipe, "%2s %d %d %d", magic, &pnm.Width, &pnm.Height, &maxValue) == 4 && maxValue == 255) {
        std::fgetc(pipe);  // the single white-space byte before the samples
        pnm.Channels = std::string(magic) == "P5" ? 1 : 3;
        pnm.Pixels.resize(size_t(pnm.Width) * size_t(pnm.Height) * size_t(pnm.Channels));
        if (std::fread(pnm.Pixels.data(), 1, pnm.Pixels.size(), pipe) != pnm.Pixels.size()) pnm.Width = 0;
    }
    pclose(pipe);
    return pnm;
}

// Every pixel of bitmap equals the reference; reports the first difference.
inline ::testing::AssertionResult SamePixels(const TBitmap& bitmap, const Pnm& reference) {
    if (reference.Width == 0) return ::testing::AssertionFailure() << "djpeg gave no picture";
    if (bitmap.Width() != reference.Width || bitmap.Height() != reference.Height)
        return ::testing::AssertionFailure() << "size " << bitmap.Width() << "x" << bitmap.Height() << ", djpeg "
                                             << reference.Width << "x" << reference.Height;
    for (int y = 0; y < reference.Height; ++y)
        for (int x = 0; x < reference.Width; ++x)
            if (bitmap.Pixel(x, y) != reference.At(x, y))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                                     << bitmap.Pixel(x, y) << ", djpeg " << reference.At(x, y);
    return ::testing::AssertionSuccess();
}

}  // namespace zelvora::testing
