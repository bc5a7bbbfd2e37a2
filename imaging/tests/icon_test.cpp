/*
 * Checks icon loading and conversion: a small icon must stretch to a doubled working bitmap,
 * directory entries are chosen by their colour count against the display's, and damaged icon bytes
 * fail with set messages. Some malformed files fail while loading and others only when first
 * converted, so the malformed cases record which step must throw.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "zelvora/bytes.h"
#include "zelvora/imaging/icon.h"
#include "zelvora/imaging/picture.h"

using namespace zelvora;
using namespace zelvora::test;

// The 16-pixel icon reports a width of 32, so each source pixel becomes a 2 x 2 block; for
// example, working pixel (5, 7) is compared with reference pixel (2, 3).
TEST(Icon, SixteenPixelIconBecomesAStretchedWorkingBitmapWhiteWhereTransparent) {
    TPicture picture;
    picture.LoadFromFile(Fixture("ico/icon16.ico"));
    EXPECT_EQ(picture.Width(), 32);
    TBitmap working;
    ConvertToWorkingBitmap(*picture.Graphic(), working);
    ASSERT_EQ(working.Width(), 32);
    ASSERT_EQ(working.Height(), 32);
    Ppm want = ReadPpm(Fixture("ico/icon16-on-white.ppm"));  // ImageMagick's decode, on white
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(working.Pixel(x, y), want.At(x / 2, y / 2)) << x << "," << y;
}

TEST(Icon, EntryChoiceForTheDisplay) {
    // Depths 16 and 24 map to 0 and depth 32 maps to 1, so these counts are not always two to the
    // power of the depth.
    EXPECT_EQ(DisplayColorCount(1), 2);
    EXPECT_EQ(DisplayColorCount(4), 16);
    EXPECT_EQ(DisplayColorCount(8), 256);
    EXPECT_EQ(DisplayColorCount(16), 0);
    EXPECT_EQ(DisplayColorCount(24), 0);
    EXPECT_EQ(DisplayColorCount(32), 1);

    auto entries = [](std::initializer_list<uint16_t> counts) {
        std::vector<TIconDirEntry> e;
        // The built entries differ only in their third field, the colour count, which is what the
        // choice is tested on.
        for (uint16_t c : counts) e.push_back(TIconDirEntry{32, 32, c, 1, 8, 0, 0});
        return e;
    };
    struct Case {
        const char* story;
        std::vector<TIconDirEntry> entries;
        uint16_t target;
        size_t chosen;
    } cases[] = {
        {"256 colours (0) then 16 on a 32-bit display", entries({0, 16}), 1, 1},
        {"an exact match is taken at once", entries({2, 16, 256}), 16, 1},
        {"nothing fits: entry 0", entries({16, 256}), 2, 0},
        {"later larger counts replace the first choice", entries({0, 2, 16, 8}), 1, 3},
        {"no entries: entry 0", {}, 1, 0},
    };
    // The story is streamed into the failure message, so a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(ChooseIconEntry(c.entries, c.target), c.chosen) << c.story;

    TIcon icon;
    icon.LoadFromFile(Fixture("ico/two-depths.ico"));
    std::vector<uint8_t> file = ReadFile(Fixture("ico/two-depths.ico"));
    // Bytes 4 and 5 hold the little-endian entry count; entries start at offset 6 and are 16 bytes
    // apart, so the second begins at 22 and byte 2 of each is its colour count.
    ASSERT_EQ(GetLE16(&file[4]), 2);
    EXPECT_EQ(file[6 + 2], 0);   // first entry: 256 colours, stored as 0
    EXPECT_EQ(file[22 + 2], 16);  // second entry: 16 colours
    EXPECT_EQ(icon.ColorImage().Pixel(16, 16), RGB(255, 255, 0));
}

TEST(Icon, MalformedIcons) {
    struct Case {
        const char* story;
        std::vector<uint8_t> bytes;
        bool atLoad;  // else at first use
        std::string message;
    } cases[] = {
        {"type 2 (a cursor's 2 is above 1)", {0, 0, 2, 0, 1, 0}, true, "Icon image is not valid"},
        {"shorter than the header", {0, 0, 1}, true, "Stream read error"},
        {"directory beyond the file", {0, 0, 1, 0, 5, 0}, false, "Stream read error"},
        {"no entries", {0, 0, 1, 0, 0, 0}, false, "Icon image is not valid"},
    };
    // One entry whose image offset lies beyond the file.
    std::vector<uint8_t> far = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 8, 0, 0, 1, 0, 0, 0xFF, 0xFF, 0, 0};
    // Header problems are expected from LoadFromStream, and directory problems only from
    // ConvertToWorkingBitmap after a load that succeeded.
    for (const auto& c : cases) {
        TIcon icon;
        TBytesStream s(c.bytes.data(), int64_t(c.bytes.size()));
        if (c.atLoad) {
            ExpectError<Exception>([&] { icon.LoadFromStream(s); }, c.message, c.story);
        } else {
            icon.LoadFromStream(s);
            TBitmap b;
            ExpectError<Exception>([&] { ConvertToWorkingBitmap(icon, b); }, c.message, c.story);
        }
    }
    TIcon icon;
    TBytesStream s(far.data(), int64_t(far.size()));
    icon.LoadFromStream(s);
    TBitmap b;
    // Unlike the cases above, this one requires the more specific EInvalidGraphic, not just any
    // Exception.
    ExpectError<EInvalidGraphic>([&] { ConvertToWorkingBitmap(icon, b); }, "Icon image is not valid", "offset beyond the file");
}
