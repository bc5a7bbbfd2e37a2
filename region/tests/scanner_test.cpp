// The scanner against the simple algorithm it must agree with byte for byte: one rectangle
// per transparent run united into the result, then the exclusive-or with the picture.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

#include "zelvora/region/region_file.h"
#include "zelvora/region/scanner.h"

using namespace zelvora;

namespace {

// The literal algorithm, kept as the oracle.
std::vector<uint8_t> ScanLiterally(TRegionScanner& s, const TBitmap& picture) {
    const int W = picture.Width(), H = picture.Height();
    HRGN result = CreateRectRgn(0, 0, 0, 0);
    const TColor c = s.UseCornerPixel ? picture.Pixel(0, 0) : s.TransparentColor;
    for (int y = 0; y < H; ++y) {
        int x = 0;
        while (x < W) {
            if (!s.IsTransparentAt(picture, x, y, c)) {
                ++x;
                continue;
            }
            int x1 = x;
            while (x + 1 < W && s.IsTransparentAt(picture, x + 1, y, c)) ++x;
            int x2 = x;
            HRGN rect = s.FilterIndex == sfErode ? CreateRectRgn(x1 - 2, y - 2, x2 + 2, y + 2)
                                                 : CreateRectRgn(x1, y, x2 + 1, y + 1);
            CombineRgn(result, result, rect, RGN_OR);
            DeleteObject(rect);
            x = x2 + 2;
        }
    }
    HRGN all = CreateRectRgn(0, 0, W, H);
    CombineRgn(result, result, all, RGN_XOR);
    DeleteObject(all);
    std::vector<uint8_t> bytes(GetRegionData(result, 0, nullptr));
    GetRegionData(result, uint32_t(bytes.size()), bytes.data());
    DeleteObject(result);
    return bytes;
}

std::vector<uint8_t> ScanFast(TRegionScanner& s, const TBitmap& picture) {
    HRGN rgn = s.GenerateRegion(picture);
    std::vector<uint8_t> bytes(GetRegionData(rgn, 0, nullptr));
    GetRegionData(rgn, uint32_t(bytes.size()), bytes.data());
    DeleteObject(rgn);
    return bytes;
}

// A picture of a few colours: blobs, stripes and noise, in the given format. Colours are
// drawn from a small set so transparent runs and neighbourhoods of every shape occur.
TBitmap RandomPicture(std::mt19937& rng, int w, int h, TPixelFormat format) {
    static const TColor kColors[] = {RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 0, 0), RGB(8, 16, 248)};
    TBitmap b;
    b.SetPixelFormat(format);
    if (format == pf8bit || format == pf4bit || format == pf1bit) {
        // Two palette entries share a colour: both indices must count as that colour.
        TPalette palette = {{255, 255, 255, 0}, {0, 0, 0, 0}, {255, 255, 255, 0}, {255, 0, 0, 0}};
        if (format == pf1bit) palette.resize(2);
        b.SetPalette(palette);
    }
    b.SetSize(w, h);
    int style = int(rng() % 3);
    int ncolors = format == pf1bit ? 2 : 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int pick;
            if (style == 0) pick = int(rng() % ncolors);                                  // noise
            else if (style == 1) pick = ((x / 3 + y / 4 + int(rng() % 7 == 0)) % ncolors);  // blocks
            else pick = ((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) < w * h / 6) ? 1 : int(rng() % 11 == 0) * 2;
            if (format == pf8bit || format == pf4bit || format == pf1bit) {
                // Index 2 has the same colour as index 0.
                uint8_t index = uint8_t(pick == 0 && rng() % 2 ? 2 : pick);
                if (format == pf1bit) index &= 1;
                uint8_t* row = b.ScanLine(y);
                if (format == pf8bit) row[x] = index;
                else if (format == pf4bit) row[x / 2] = uint8_t((x & 1) ? (row[x / 2] & 0xF0) | index : (row[x / 2] & 0x0F) | (index << 4));
                else row[x / 8] = uint8_t((row[x / 8] & ~(0x80 >> (x % 8))) | (index << (7 - x % 8)));
            } else {
                b.SetPixel(x, y, kColors[pick]);
                if (format == pf32bit) b.ScanLine(y)[4 * x + 3] = uint8_t(rng());  // the fourth byte is ignored
            }
        }
    return b;
}

// Palette-relative white and red, the window colour (white) and window-text colour (black) of
// the system, and values with other high bytes, which no pixel equals.
constexpr TColor kSpecialColors[] = {0x02FFFFFF, 0x020000FF, 0x80000005, 0x80000008, 0x01FFFFFF, 0x040000FF, 0xFF000000};

}  // namespace

TEST(Scanner, AgreesWithTheSimpleAlgorithmByteForByte) {
    std::mt19937 rng(4242);
    const TPixelFormat formats[] = {pf32bit, pf24bit, pf8bit, pf4bit, pf1bit, pf16bit};
    const int sizes[][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 3}, {5, 4}, {8, 1}, {13, 9}, {31, 17},
                            {63, 5}, {64, 6}, {65, 7}, {127, 3}, {129, 4}, {40, 40}};
    int cases = 0;
    for (int round = 0; round < 12; ++round)
        for (auto [w, h] : sizes)
            for (TPixelFormat format : formats) {
                TBitmap picture = RandomPicture(rng, w, h, format);
                for (int filter : {sfDilate, sfNormal, sfErode})
                    for (bool corner : {true, false}) {
                        TRegionScanner s;
                        s.FilterIndex = filter;
                        s.UseCornerPixel = corner;
                        s.TransparentColor = (round % 3 == 0) ? RGB(1, 2, 3) : RGB(255, 0, 0);
                        ASSERT_EQ(ScanFast(s, picture), ScanLiterally(s, picture))
                            << w << "x" << h << " format " << format << " filter " << filter << " corner " << corner;
                        ++cases;
                        if (corner) continue;
                        // Colour values that are not plain 0x00BBGGRR: palette-relative,
                        // system colours, other high bytes.
                        s.TransparentColor = kSpecialColors[(round + cases) % std::size(kSpecialColors)];
                        ASSERT_EQ(ScanFast(s, picture), ScanLiterally(s, picture))
                            << w << "x" << h << " format " << format << " filter " << filter << " colour " << std::hex
                            << s.TransparentColor;
                    }
            }
    EXPECT_GT(cases, 3000);
}

namespace {

struct Pixel {
    int x, y;
};

TBitmap Picture(int w, int h, TColor background, std::vector<Pixel> others = {}, TColor other = RGB(0, 0, 0)) {
    TBitmap b;
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, background);
    for (Pixel p : others) b.SetPixel(p.x, p.y, other);
    return b;
}

std::vector<Pixel> Block(int x0, int y0, int x1, int y1) {
    std::vector<Pixel> out;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) out.push_back({x, y});
    return out;
}

Region FrameAround(int w, int h) { return Region::Subtract(Region(-2, -2, w + 1, h + 1), Region(0, 0, w, h)); }

}  // namespace

TEST(Scanner, FiltersOnSmallPictures) {
    const TColor C = RGB(255, 255, 255);
    struct Case {
        const char* story;
        TBitmap picture;
        int filter;
        Region expected;
    } cases[] = {
        {"a picture without the colour is one rectangle", Picture(6, 4, RGB(1, 1, 1)), sfNormal, Region(0, 0, 6, 4)},
        {"... also with Dilate", Picture(6, 4, RGB(1, 1, 1)), sfDilate, Region(0, 0, 6, 4)},
        {"... and with Erode", Picture(6, 4, RGB(1, 1, 1)), sfErode, Region(0, 0, 6, 4)},
        {"all transparent is empty", Picture(6, 4, C), sfNormal, Region()},
        {"all transparent with Dilate is empty", Picture(6, 4, C), sfDilate, Region()},
        {"all transparent with Erode leaves the outside frame", Picture(6, 4, C), sfErode, FrameAround(6, 4)},
        {"one row C C X X X C C C", Picture(8, 1, C, Block(2, 0, 4, 0)), sfNormal, Region(2, 0, 5, 1)},
        {"Dilate grows one pixel by one in all directions", Picture(5, 5, C, {{2, 2}}), sfDilate, Region(1, 1, 4, 4)},
        {"Dilate never grows onto the border", Picture(3, 3, C, {{1, 1}}), sfDilate, Region(1, 1, 2, 2)},
        {"Erode keeps one pixel of a 4x4 block", Picture(10, 10, C, Block(3, 3, 6, 6)), sfErode,
         Region::Union(Region(4, 4, 5, 5), FrameAround(10, 10))},
    };
    for (auto& c : cases) {
        TRegionScanner s;
        s.UseCornerPixel = false;
        s.TransparentColor = C;
        s.FilterIndex = c.filter;
        EXPECT_EQ(s.Scan(c.picture), c.expected) << c.story;
    }
}

TEST(Scanner, CornerColourFollowsThePictureAndLeavesTheSettingAlone) {
    TBitmap b = Picture(4, 1, RGB(9, 9, 9), {{2, 0}}, RGB(7, 7, 7));
    TRegionScanner s;
    s.TransparentColor = RGB(7, 7, 7);
    EXPECT_EQ(s.Scan(b), Region(2, 0, 3, 1));
    EXPECT_EQ(s.TransparentColor, RGB(7, 7, 7));
    s.UseCornerPixel = false;
    EXPECT_EQ(s.Scan(b), Region::Union(Region(0, 0, 2, 1), Region(3, 0, 4, 1)));
}

TEST(Scanner, EmptyPictureAndProgress) {
    TRegionScanner s;
    std::vector<TScanProgress> seen;
    s.OnProgress = [&](const TScanProgress& p) { seen.push_back(p); };
    EXPECT_TRUE(s.Scan(TBitmap()).Empty());

    seen.clear();
    TBitmap b = Picture(7, 9, RGB(1, 1, 1));
    HRGN rgn = s.GenerateRegion(b);
    DeleteObject(rgn);
    ASSERT_FALSE(seen.empty());
    // The last report clears the text and the bar; the fields keep the picture's height.
    EXPECT_EQ(seen.back().Text, "");
    EXPECT_EQ(seen.back().Position, 0);
    EXPECT_EQ(s.ProgressPosition, 0);
    EXPECT_EQ(s.ProgressMax, 9);
    for (const auto& p : seen) {
        if (!p.Text.empty()) { EXPECT_EQ(p.Text, "Generating..."); }
    }
}

// The scanner may make more rectangles than the engine's operations build (an 8194 x 8192
// checkerboard makes 33.5 million, above the 2^25 bound); the region data it writes must
// still read back. Shown at a size that stays quick by lowering the bound.
TEST(Scanner, RegionDataAboveTheOperationBoundReadsBack) {
    const int w = 66, h = 64;  // 33 rectangles a row, 2112 in all
    TBitmap board;
    board.SetPixelFormat(pf24bit);
    board.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) board.SetPixel(x, y, (x + y) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0));
    TRegionScanner s;
    s.UseCornerPixel = false;
    s.TransparentColor = RGB(255, 255, 255);

    const size_t previous = SetRegionRectLimit(2000);
    std::vector<uint8_t> bytes = s.Scan(board).ToBytes();
    ASSERT_EQ(bytes.size(), 32u + 16u * 33 * 64);
    HRGN back = ExtCreateRegion(nullptr, uint32_t(bytes.size()), bytes.data());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(RegionToBytes(back), bytes);

    // The bound still holds for operations, and for data that claims more than it holds.
    HRGN other = CreateRectRgn(0, 0, 1, 1);
    EXPECT_EQ(CombineRgn(other, other, back, RGN_XOR), RGN_ERROR);
    std::vector<uint8_t> shortData(bytes.begin(), bytes.end() - 16);
    EXPECT_EQ(ExtCreateRegion(nullptr, uint32_t(shortData.size()), shortData.data()), nullptr);
    // Unordered rectangles may unite into more than they list: bound by what they list.
    std::vector<RECT> cross;
    for (int i = 0; i < 50; ++i) {
        cross.push_back(RECT{2 * i, 0, 2 * i + 1, 100});  // 50 columns
        cross.push_back(RECT{0, 2 * i, 100, 2 * i + 1});  // 50 rows
    }
    std::vector<uint8_t> data(32 + 16 * cross.size());
    auto put = [&](size_t at, int32_t v) { for (int k = 0; k < 4; ++k) data[at + k] = uint8_t(uint32_t(v) >> (8 * k)); };
    put(0, 32), put(4, 1), put(8, int32_t(cross.size())), put(12, int32_t(16 * cross.size()));
    for (size_t i = 0; i < cross.size(); ++i) {
        put(32 + 16 * i, cross[i].left), put(36 + 16 * i, cross[i].top);
        put(40 + 16 * i, cross[i].right), put(44 + 16 * i, cross[i].bottom);
    }
    SetRegionRectLimit(100);  // the crossing makes 50 rows plus 50 x 50 cells: 2550 > 100 listed
    EXPECT_EQ(ExtCreateRegion(nullptr, uint32_t(data.size()), data.data()), nullptr);
    SetRegionRectLimit(previous);
    HRGN crossing = ExtCreateRegion(nullptr, uint32_t(data.size()), data.data());
    ASSERT_NE(crossing, nullptr);
    DeleteObject(crossing);
    DeleteObject(other);
    DeleteObject(back);
}

// 32-bit rows are classified 64 pixels at a time with 128- or 256-bit compares and a scalar
// tail; dense rows take their runs eight edges at a time from a byte table, or sixteen at a time
// with 512-bit compresses, where rows with many edges are classified and made into runs in one
// pass: every road, at widths around whole words and with rows that repeat, turn sparse or
// empty and back, agrees with the simple algorithm.
TEST(Scanner, EveryInstructionWidthAgreesWithTheSimpleAlgorithm) {
    struct Case {
        const char* story;
        int w, h;
        std::vector<int> opaquePercent;  // of the rows' pixels, row by row in turn
        bool pairs;                      // rows 2k and 2k+1 are the same
    } cases[] = {
        {"dense rows of whole words", 128, 6, {50}, false},
        {"dense rows with a partial last word", 200, 5, {50}, false},
        {"sparse rows across eight words", 512, 4, {3}, false},
        {"all opaque: runs reach the last bit of the last word", 256, 3, {100}, false},
        {"one partial word", 40, 4, {50}, false},
        {"rows turning from dense to sparse and back", 320, 8, {50, 3}, false},
        {"dense rows, then an empty one", 192, 9, {50, 50, 0}, false},
        {"dense rows that repeat", 130, 8, {50}, true},
    };
    std::mt19937 rng(1414);
    for (const Case& c : cases) {
        TBitmap picture;
        picture.SetPixelFormat(pf32bit);
        picture.SetSize(c.w, c.h);
        for (int y = 0; y < c.h; ++y) {
            const int percent = c.opaquePercent[size_t(y) % c.opaquePercent.size()];
            uint8_t* row = picture.ScanLine(y);
            if (c.pairs && y % 2) {
                std::memcpy(row, picture.ScanLine(y - 1), size_t(4 * c.w));
                continue;
            }
            for (int x = 0; x < c.w; ++x) {
                const uint32_t color = int(rng() % 100) < percent ? 0x00FF00FEu + (rng() % 2) : 0x00FFFFFFu;
                for (int k = 0; k < 3; ++k) row[4 * x + k] = uint8_t(color >> (8 * k));
                row[4 * x + 3] = uint8_t(rng());  // the fourth byte is ignored
            }
        }
        for (int widest : {512, 256, 128})
            for (int filter : {sfDilate, sfNormal, sfErode}) {
                LimitScanInstructions(widest);
                TRegionScanner s;
                s.UseCornerPixel = false;
                s.FilterIndex = filter;
                EXPECT_EQ(ScanFast(s, picture), ScanLiterally(s, picture))
                    << c.story << " widest " << widest << " bits, filter " << filter;
            }
    }
    LimitScanInstructions(512);
}

// Large pictures are read on a helper thread that fills a ring of 128 bit rows ahead of the
// caller. Forced on for every picture here: pictures taller than the ring (so it wraps many
// times), in the formats it reads, with every filter, into a region and band by band, agree
// with the simple algorithm; a receiver that throws stops the scan cleanly, and the next scan
// works.
TEST(Scanner, WithAHelperThreadEveryRoadAgreesWithTheSimpleAlgorithm) {
    struct Bands final : BandReceiver {
        Region::Builder built;
        int throwAt = -1, count = 0;
        void Band(int32_t top, int32_t bottom, const int32_t* spans, size_t pairs) override {
            if (count++ == throwAt) throw std::runtime_error("the receiver gives up");
            built.AddRows(top, bottom, spans, pairs);
        }
    };
    SetScanPipelineMinimum(0);
    std::mt19937 rng(2718);
    const int sizes[][2] = {{1, 300}, {70, 200}, {130, 150}, {300, 1}, {64, 65}, {5, 129}};
    for (auto [w, h] : sizes)
        for (TPixelFormat format : {pf32bit, pf24bit, pf8bit}) {
            TBitmap picture = RandomPicture(rng, w, h, format);
            for (int filter : {sfDilate, sfNormal, sfErode}) {
                TRegionScanner s;
                s.FilterIndex = filter;
                const std::vector<uint8_t> expected = ScanLiterally(s, picture);
                EXPECT_EQ(ScanFast(s, picture), expected) << w << "x" << h << " format " << format << " filter " << filter;
                Bands bands;
                s.Scan(picture, bands);
                EXPECT_EQ(bands.built.Finish().ToBytes(), expected)
                    << "band by band, " << w << "x" << h << " format " << format << " filter " << filter;
            }
        }
    TBitmap tall = RandomPicture(rng, 40, 400, pf32bit);
    for (int filter : {sfDilate, sfNormal, sfErode}) {
        TRegionScanner s;
        s.FilterIndex = filter;
        Bands gives_up;
        gives_up.throwAt = 3;
        EXPECT_THROW(s.Scan(tall, gives_up), std::runtime_error) << "filter " << filter;
        EXPECT_EQ(ScanFast(s, tall), ScanLiterally(s, tall)) << "after a scan that failed, filter " << filter;
    }
    SetScanPipelineMinimum(int64_t(1) << 21);
}

TEST(Scanner, OneColourRuleForEveryPixelFormat) {
    // An all-white picture: transparent exactly when the colour value compares as white.
    const struct {
        TColor color;
        bool transparent;
    } colors[] = {
        {0x00FFFFFF, true},   // plain white
        {0x02FFFFFF, true},   // palette-relative white compares as its RGB
        {0x80000005, true},   // the system's window colour, white
        {0x80000014, true},   // the system's button highlight, white
        {0x80000008, false},  // the system's window text, black
        {0x01FFFFFF, false},  // another high byte: no pixel has it
        {0x03FFFFFF, false},
        {0x00FFFFFE, false},
    };
    for (TPixelFormat format : {pf32bit, pf24bit, pf16bit, pf15bit, pf8bit, pf4bit, pf1bit}) {
        TBitmap b;
        b.SetPixelFormat(format);
        if (format == pf8bit || format == pf4bit || format == pf1bit) b.SetPalette({{0, 0, 0, 0}, {255, 255, 255, 0}});
        b.SetSize(5, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) b.SetPixel(x, y, clWhite);
        ASSERT_EQ(b.Pixel(2, 1), clWhite) << "format " << format;
        for (auto [color, transparent] : colors)
            for (int filter : {sfDilate, sfNormal}) {
                TRegionScanner s;
                s.UseCornerPixel = false;
                s.TransparentColor = color;
                s.FilterIndex = filter;
                EXPECT_EQ(s.Scan(b), transparent ? Region() : Region(0, 0, 5, 3))
                    << "format " << format << " colour " << std::hex << color << " filter " << filter;
                EXPECT_EQ(s.IsTransparentAt(b, 2, 1, color), transparent)
                    << "format " << format << " colour " << std::hex << color << " filter " << filter;
            }
    }
}

TEST(Scanner, ProgressClockKeepsCountingPastTheInt32Range) {
    // 24.8 days of milliseconds overflow 32 bits; the clock must still see 50 ms pass there.
    const int64_t edge = int64_t(1) << 31;
    int64_t noted = edge - 20;
    EXPECT_FALSE(ProgressDue(noted, edge + 30));  // 50 ms: not more than 50
    EXPECT_EQ(noted, edge - 20);
    EXPECT_TRUE(ProgressDue(noted, edge + 31));
    EXPECT_EQ(noted, edge + 31);
    noted = (int64_t(1) << 32) - 10;  // and where a 32-bit tick count wraps to zero
    EXPECT_TRUE(ProgressDue(noted, (int64_t(1) << 32) + 41));
}
