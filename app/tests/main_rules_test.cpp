// Titles and save names, the colour readout, and the status bar's drawing arithmetic.
#include <gtest/gtest.h>

#include "zelvora/app/main_rules.h"

using namespace zelvora;

TEST(MainRules, TitleAndSaveNameFollowTheOpenedFile) {
    struct Case {
        const char* path;
        const char* saveName;
    };
    for (Case c : {Case{"/pictures/logo.gif", "logo.rgn"}, Case{"/a.b/logo.ico", "logo.rgn"},
                   Case{"/x/archive.tar.jpeg", "archive.tar.rgn"}, Case{"/x/noextension", "noextension.rgn"},
                   Case{"relative.bmp", "relative.rgn"}}) {
        EXPECT_EQ(SaveNameForPicture(c.path), c.saveName) << c.path;
    }
    EXPECT_EQ(TitleForPicture("/pictures/logo.ico"), "Zelvora 1.0Beta [/pictures/logo.ico]");
    EXPECT_STREQ(kInitialTitle, "Zelvora 1.0Beta [Quenbrooke]");
}

TEST(MainRules, ReadoutShowsPlainChannelsWithoutSpaces) {
    EXPECT_EQ(ColorReadout(RGB(255, 0, 0)), "RGB (255,0,0)");
    EXPECT_EQ(ColorReadout(RGB(1, 22, 203)), "RGB (1,22,203)");
    // A palette-relative value reads as its RGB; a system colour as its current colour.
    EXPECT_EQ(ColorReadout(0x02000000 | RGB(10, 20, 30)), "RGB (10,20,30)");
    EXPECT_EQ(ColorReadout(0x80000005), "RGB (255,255,255)");
}

TEST(MainRules, SwatchIsFramedTwoInsideThePanelAndFilledOneFurther) {
    TSwatchLayout s = SwatchLayout({0, 2, 17, 19});
    EXPECT_EQ(s.Frame, (TPanelRect{2, 4, 15, 17}));
    EXPECT_EQ(s.Fill, (TPanelRect{3, 5, 14, 16}));
}

TEST(MainRules, ProgressBlocksFollowTheFilledWidth) {
    // The 300-pixel example: a panel 304 wide is 300 after shrinking; 50 of 100 fills 150, so
    // blocks k = 0 to 14 at offsets 0, 10, ..., 140 (k = 15 would end at 158).
    std::vector<TPanelRect> blocks = ProgressBlocks({10, 0, 314, 20}, 50, 100);
    ASSERT_EQ(blocks.size(), 15u);
    for (int k = 0; k < 15; ++k) EXPECT_EQ(blocks[size_t(k)], (TPanelRect{12 + 10 * k, 2, 20 + 10 * k, 18})) << k;

    struct Case {
        int width, position, max;
        size_t blocks;
    };
    for (Case c : {Case{300, 0, 100, 0}, Case{300, 100, 0, 0}, Case{300, 100, 100, 30}, Case{300, 8, 300, 0},
                   Case{300, 9, 300, 1}, Case{300, 18, 300, 1}, Case{300, 19, 300, 2}, Case{4, 1, 1, 0}}) {
        EXPECT_EQ(ProgressBlocks({0, 0, c.width + 4, 20}, c.position, c.max).size(), c.blocks)
            << c.width << " " << c.position << "/" << c.max;
    }
    // Truncated: 299 * 1 / 3 = 99.67 -> 99, so the block at 90 (ends 98) is the last.
    EXPECT_EQ(ProgressBlocks({0, 0, 303, 20}, 1, 3).size(), 10u);
}
