// Files made by real encoders (see data/gif/make_fixtures.sh), decoded by us and by
// ImageMagick: the converted first frame and every frame's own pixels must agree exactly.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gif_test_util.h"
#include "zelvora/imaging/picture.h"

using namespace zelvora;

namespace {

const std::string kData = std::string(ZELVORA_SOURCE_DIR) + "/imaging/tests/data/gif/";

// Runs ImageMagick on frame `frame` of the file and returns its 8-bit RGB bytes. With
// flatten the frame is laid on a white logical screen at its offset, as our conversion does;
// alpha is switched off so transparent pixels show their colour-map colour, as in ours.
std::vector<uint8_t> Reference(const std::string& file, int frame, bool flatten) {
    std::string command = "convert '" + file + "[" + std::to_string(frame) + "]' -alpha off " +
                          (flatten ? "-background white -flatten " : "") + "-depth 8 rgb:- 2>/dev/null";
    std::vector<uint8_t> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
    pclose(pipe);
    return out;
}

std::vector<uint8_t> RGBOf(const TBitmap& bitmap) {
    std::vector<uint8_t> out;
    std::vector<TColor> row(size_t(bitmap.Width()));
    for (int y = 0; y < bitmap.Height(); ++y) {
        bitmap.ReadRow(y, 0, bitmap.Width(), row.data());
        for (TColor c : row) {
            out.push_back(GetRValue(c));
            out.push_back(GetGValue(c));
            out.push_back(GetBValue(c));
        }
    }
    return out;
}

// Index of the first differing pixel, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); i += 3)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2])
            return "first difference at (" + std::to_string(i / 3 % size_t(width)) + ", " +
                   std::to_string(i / 3 / size_t(width)) + ")";
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

struct Fixture {
    const char* name;
    size_t frames;
    bool firstFrameCoversScreen;
};

const Fixture kFixtures[] = {
    {"photo_dither.gif", 1, true},      {"interlaced.gif", 1, true},   {"transparent.gif", 1, true},
    {"two_colour.gif", 1, true},        {"animated_offsets.gif", 3, false}, {"gifsicle_anim.gif", 4, true},
    {"local_maps.gif", 2, true},
};

}  // namespace

TEST(GIFReference, FirstFrameConvertsAsImageMagickDecodesIt) {
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        TPicture picture;
        picture.LoadFromFile(kData + f.name);  // through the format registry
        auto* gif = dynamic_cast<TGIFImage*>(picture.Graphic());
        ASSERT_NE(gif, nullptr);
        ASSERT_EQ(gif->Images().size(), f.frames);
        TBitmap bitmap;
        bitmap.Assign(*gif);
        ASSERT_EQ(bitmap.Width(), gif->Width());
        ASSERT_EQ(bitmap.Height(), gif->Height());
        // A first frame that covers the screen is shared as an 8-bit bitmap; otherwise the
        // frame is drawn onto a white display-depth bitmap of the screen's size.
        EXPECT_EQ(bitmap.PixelFormat(), f.firstFrameCoversScreen ? pf8bit : pf32bit);
        if (f.firstFrameCoversScreen) {
            EXPECT_TRUE(bitmap.SharesImageWith(gif->Images()[0]->Bitmap()));
        }
        std::vector<uint8_t> ours = RGBOf(bitmap);
        std::vector<uint8_t> theirs = Reference(kData + f.name, 0, !f.firstFrameCoversScreen);
        EXPECT_TRUE(ours == theirs) << FirstDifference(ours, theirs, bitmap.Width());
    }
}

TEST(GIFReference, EveryFrameDecodesAsImageMagickDecodesIt) {
    for (const Fixture& f : kFixtures) {
        zelvora::giftest::Loaded loaded;
        TFileStream file(kData + f.name, fmOpenRead);
        std::vector<uint8_t> bytes(size_t(file.Size()));
        file.ReadBuffer(bytes.data(), int64_t(bytes.size()));
        zelvora::giftest::Load(loaded, bytes);
        EXPECT_TRUE(loaded.warnings.empty()) << f.name << ": " << loaded.warnings.front();
        for (size_t i = 0; i < loaded.image->Images().size(); ++i) {
            SCOPED_TRACE(std::string(f.name) + " frame " + std::to_string(i));
            const TBitmap& frame = loaded.image->Images()[i]->Bitmap();
            std::vector<uint8_t> ours = RGBOf(frame);
            std::vector<uint8_t> theirs = Reference(kData + f.name, int(i), false);
            EXPECT_TRUE(ours == theirs) << FirstDifference(ours, theirs, frame.Width());
        }
    }
}

TEST(GIFReference, AnimationDetailsAreReadable) {
    zelvora::giftest::Loaded loaded;
    TFileStream file(kData + "gifsicle_anim.gif", fmOpenRead);
    loaded.image->LoadFromStream(file);
    const TGIFImage& gif = *loaded.image;
    EXPECT_EQ(gif.LoopCount(), std::optional<uint16_t>(3));
    const TGIFSubImage& second = *gif.Images()[1];
    EXPECT_EQ(second.Left, 0);
    EXPECT_EQ(second.Top, 8);
    EXPECT_EQ(second.Width, 29);
    EXPECT_EQ(second.Height, 21);
    EXPECT_EQ(second.Delay(), 8);
    EXPECT_EQ(second.Disposal(), dmNoDisposal);
    EXPECT_TRUE(second.Transparent());
    EXPECT_EQ(second.TransparentColorIndex(), 1);
    EXPECT_EQ(second.Mask(), nullptr);  // the transparent index is declared but never used

    TGIFImage offsets;
    TFileStream file2(kData + "animated_offsets.gif", fmOpenRead);
    offsets.LoadFromStream(file2);
    EXPECT_EQ(offsets.LoopCount(), std::optional<uint16_t>(0));
    EXPECT_EQ(offsets.Images()[0]->Left, 5);
    EXPECT_EQ(offsets.Images()[0]->Top, 7);
    EXPECT_EQ(offsets.Images()[2]->Delay(), 20);

    TGIFImage local;
    TFileStream file3(kData + "local_maps.gif", fmOpenRead);
    local.LoadFromStream(file3);
    EXPECT_TRUE(local.Header().ColorMap.Empty());
    EXPECT_EQ(local.Images()[1]->ColorMap.Count(), 2);
    bool sawText = false;
    for (const auto& e : local.Images()[0]->Extensions)
        if (auto* text = dynamic_cast<const TGIFTextExtension*>(e.get())) {
            sawText = true;
            EXPECT_EQ(text->Text, (std::vector<std::string>{"hello"}));
            EXPECT_EQ(text->GridWidth, 12);
        }
    EXPECT_TRUE(sawText);
}
