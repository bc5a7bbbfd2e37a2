// The default picture: its geometry through a recording surface (every call, checked against
// the drawing's arithmetic), and the pixels that do not depend on the font.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "qt_test_support.h"
#include "zelvora/app/default_picture.h"

using namespace zelvora;

namespace {

struct Call {
    std::string what;  // "rect", "font", "text"
    int a = 0, b = 0, c = 0, d = 0;
    TColor pen = 0, brush = 0;
    std::string text;
};

// Records every call; letters are 10 + their index in the alphabet wide, so widths differ.
class TRecordingSurface : public TPictureSurface {
public:
    std::vector<Call> calls;
    void Rectangle(int l, int t, int r, int b, TColor pen, TColor brush) override {
        calls.push_back({"rect", l, t, r, b, pen, brush, {}});
    }
    void SetFontSize(int points) override { calls.push_back({"font", points, 0, 0, 0, 0, 0, {}}); }
    int TextWidth(const std::string& text) override { return 10 + (text[0] - 'A'); }
    void TextOut(int x, int y, const std::string& text, TColor color) override {
        calls.push_back({"text", x, y, 0, 0, color, 0, text});
    }
};

}  // namespace

TEST(DefaultPicture, RoundingGoesToTheEvenNeighbour) {
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    EXPECT_EQ(RoundHalfEven(0.49), 0);
    EXPECT_EQ(RoundHalfEven(-3.6), -4);
}

TEST(DefaultPicture, EveryCallFollowsTheArithmetic) {
    TRecordingSurface surface;
    DrawDefaultPicture(surface);
    const auto& calls = surface.calls;
    // 15 frames, font 40, 64 x 3 x 2 letters, font 48, 64 x 4 x 2, the bar, font 10, 4 addresses.
    ASSERT_EQ(calls.size(), 15u + 1 + 384 + 1 + 512 + 1 + 1 + 4);
    for (int i = 1; i <= 15; ++i) {
        const Call& c = calls[size_t(i - 1)];
        EXPECT_EQ(c.what, "rect");
        EXPECT_EQ((std::vector<int>{c.a, c.b, c.c, c.d}), (std::vector<int>{i + 10, i + 10, 300 - i, 190 - i}));
        EXPECT_EQ(c.pen, 0x02000000u | RGB(uint8_t(16 * i), uint8_t(16 * i), uint8_t(16 * i))) << i;
        EXPECT_EQ(c.brush, clWhite);
    }
    EXPECT_EQ(calls[15].what, "font");
    EXPECT_EQ(calls[15].a, 40);
    EXPECT_EQ(calls[15 + 1 + 384].a, 48);

    // Layers n = 63 down to 0, two calls per letter; s grows by the letter's width plus 2.
    auto check = [&](size_t first, const std::string& word, int top) {
        for (int layer = 0; layer < 64; ++layer) {
            int n = 63 - layer;
            if (!(n >= 61 || n == 32 || n == 16 || n <= 1)) continue;
            double t = n * 2 * std::numbers::pi / 128;
            TColor color = 0x02000000u | RGB(uint8_t(255 - 2 * n), 50, uint8_t((60 - n) & 0xFF));
            int s = 0;
            for (size_t k = 0; k < word.size(); ++k) {
                const Call& one = calls[first + size_t(layer) * word.size() * 2 + 2 * k];
                const Call& two = calls[first + size_t(layer) * word.size() * 2 + 2 * k + 1];
                int y = int(std::nearbyint(std::cos(t) * 4)) + top;
                EXPECT_EQ(one.text, std::string(1, word[k]));
                EXPECT_EQ(two.text, std::string(1, word[k]));
                EXPECT_EQ(one.a, int(std::nearbyint(std::sin(t) * 2.5)) + s + 40) << word << " n=" << n << " k=" << k;
                EXPECT_EQ(two.a, s + 40 - int(std::nearbyint(std::sin(t) * 2))) << word << " n=" << n;
                EXPECT_EQ(one.b, y);
                EXPECT_EQ(two.b, y);
                EXPECT_EQ(one.pen, color);
                EXPECT_EQ(two.pen, color);
                s += 10 + (word[k] - 'A') + 2;
            }
        }
    };
    check(16, "ZEL", 25);
    check(16 + 384 + 1, "VORA", 85);
    // The blue channel of the first layers wraps: n = 63, 62, 61 give 253, 254, 255.
    EXPECT_EQ((calls[16].pen >> 16) & 0xFF, 253u);
    EXPECT_EQ((calls[16 + 6].pen >> 16) & 0xFF, 254u);
    EXPECT_EQ((calls[16 + 12].pen >> 16) & 0xFF, 255u);
    // n = 32: t = pi / 2, sin 1, cos 0: x = R(2.5) + 40 = 42 and 40 - 2 = 38, y = top.
    const Call& n32 = calls[16 + size_t(63 - 32) * 6];
    EXPECT_EQ(n32.a, 42);
    EXPECT_EQ(calls[16 + size_t(63 - 32) * 6 + 1].a, 38);
    EXPECT_EQ(n32.b, 25);

    const Call& bar = calls[15 + 1 + 384 + 1 + 512];
    EXPECT_EQ((std::vector<int>{bar.a, bar.b, bar.c, bar.d}), (std::vector<int>{10, 200, 300, 230}));
    EXPECT_EQ(bar.pen, RGB(192, 192, 192));
    EXPECT_EQ(bar.brush, RGB(192, 192, 192));
    EXPECT_EQ(calls[calls.size() - 5].a, 10);
    std::vector<std::pair<int, int>> at;
    for (size_t i = calls.size() - 4; i < calls.size(); ++i) {
        at.emplace_back(calls[i].a, calls[i].b);
        EXPECT_EQ(calls[i].text, kWebAddress);
    }
    EXPECT_EQ(at, (std::vector<std::pair<int, int>>{{20, 211}, {21, 210}, {21, 211}, {20, 210}}));
    // The three light copies, then the dark one on top.
    EXPECT_EQ(calls[calls.size() - 2].pen, calls[calls.size() - 4].pen);
    EXPECT_LT(calls.back().pen & 0xFF, calls[calls.size() - 2].pen & 0xFF);
}

TEST(DefaultPicture, PixelsThatDoNotDependOnTheFont) {
    zelvora::testing::App();
    TBitmap picture = MakeDefaultPicture();
    ASSERT_EQ(picture.Width(), 310);
    ASSERT_EQ(picture.Height(), 240);
    EXPECT_EQ(picture.Pixel(0, 0), clWhite);
    EXPECT_EQ(picture.Pixel(309, 239), clWhite);
    // Outline i runs along row i + 10 from column i + 10 to 299 - i; left of the words.
    for (int i = 1; i <= 15; ++i) {
        TColor grey = RGB(uint8_t(16 * i), uint8_t(16 * i), uint8_t(16 * i));
        EXPECT_EQ(picture.Pixel(i + 10, 100), grey) << i;          // left edge
        EXPECT_EQ(picture.Pixel(299 - i, 100), grey) << i;         // right edge
        EXPECT_EQ(picture.Pixel(150, 189 - i), grey) << i;         // bottom edge
        EXPECT_EQ(picture.Pixel(i + 10, i + 10), grey) << i;       // corner
    }
    EXPECT_EQ(picture.Pixel(10, 100), clWhite);
    EXPECT_EQ(picture.Pixel(300, 100), clWhite);
    // The silver bar, away from the address; white between frame and bar.
    for (auto [x, y] : {std::pair{10, 200}, {299, 229}, {290, 205}, {150, 228}})
        EXPECT_EQ(picture.Pixel(x, y), RGB(192, 192, 192)) << x << "," << y;
    EXPECT_EQ(picture.Pixel(150, 195), clWhite);
    EXPECT_EQ(picture.Pixel(150, 230), clWhite);
}
