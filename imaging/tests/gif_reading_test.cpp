// Reading GIF files: the header, the block loop, extensions, the LZW decoder, and the limits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "gif_test_util.h"

using namespace zelvora;
using namespace zelvora::giftest;

namespace {

// A 2 x 2 frame at (0, 0) with pixels 1, 2, 3, 0 (minimum code size 2).
Bytes SmallFrame(uint16_t left = 0, uint16_t top = 0) {
    return Cat({Descriptor(left, top, 2, 2), ImageData(2, Uncompressed(2, {1, 2, 3, 0}))});
}

std::vector<uint8_t> PixelsOf(const TGIFSubImage& frame) {
    return std::vector<uint8_t>(frame.Data(), frame.Data() + size_t(frame.Width) * frame.Height);
}

}  // namespace

TEST(GIFReading, SignatureVariantsAreAccepted) {
    const Bytes rest = Cat({SmallFrame(), kTrailer});
    Bytes lower = Cat({Screen(2, 2, 4), rest});
    lower[0] = 'g', lower[1] = 'i', lower[2] = 'f';
    Bytes oddVersion = Cat({Screen(2, 2, 4), rest});
    oddVersion[3] = 'x', oddVersion[4] = '!', oddVersion[5] = '0';
    Bytes prefixed = Cat({{0xDE, 0xAD, 0xBE, 0xEF}, Screen(2, 2, 4), rest});  // 4 bytes before the header
    for (const Bytes& file : {lower, oddVersion, prefixed}) {
        Loaded loaded;
        Load(loaded, file);
        ASSERT_EQ(loaded.image->Images().size(), 1u);
        EXPECT_EQ(PixelsOf(*loaded.image->Images()[0]), (std::vector<uint8_t>{1, 2, 3, 0}));
        EXPECT_TRUE(loaded.warnings.empty());
    }
}

TEST(GIFReading, MalformedFilesRaiseTheirErrors) {
    Bytes screen = Screen(2, 2, 4);
    struct Case {
        const char* story;
        Bytes file;
        const char* error;
    } cases[] = {
        {"five bytes", {'G', 'I', 'F', '8', '9'}, "Premature end of data"},
        {"no GIF at 0 or 4", Cat({{'J', 'F', 'I', 'F', 'G', 'I', 'X', '8', '9', 'a'}, Bytes(20, 0)}),
         "Invalid GIF signature"},
        {"screen descriptor cut", Bytes(screen.begin(), screen.begin() + 10), "Premature end of data"},
        {"global map cut", Bytes(screen.begin(), screen.end() - 1), "Premature end of data"},
        {"image descriptor cut", Cat({screen, {0x2C, 0, 0, 0, 0, 2}}), "Premature end of data"},
        {"local map cut", Cat({screen, Descriptor(0, 0, 2, 2, 0x80 /* local map of 2 */), {1, 2, 3}}),
         "Premature end of data"},
        {"extension label 0x02", Cat({screen, {0x21, 0x02, 0}, SmallFrame()}), "Unknown extension type"},
        {"label missing", Cat({screen, {0x21}}), "Premature end of data"},
        {"application block size 9", Cat({screen, {0x21, 0xFF, 9, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 0}}),
         "Unsupported Application Extension block size"},
        {"loop sub-block of 4 bytes",
         Cat({screen, {0x21, 0xFF, 11}, Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}, {4, 1, 0, 0, 0, 0}}),
         "Invalid GIF data"},
        {"loop sub-block id 2",
         Cat({screen, {0x21, 0xFF, 11}, Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}, {3, 2, 0, 0, 0}}),
         "Invalid GIF data"},
        {"loop terminator missing",
         Cat({screen, {0x21, 0xFF, 11}, Bytes{'A', 'N', 'I', 'M', 'E', 'X', 'T', 'S', '1', '.', '0'}, {3, 1, 0, 0, 7}}),
         "Invalid GIF data"},
        {"loop count cut", Cat({screen, {0x21, 0xFF, 11}, Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}, {3, 1}}),
         "Premature end of data"},
        {"comment body cut", Cat({screen, {0x21, 0xFE, 5, 'a', 'b'}}), "Premature end of data"},
        {"text header cut", Cat({screen, {0x21, 0x01, 12, 0, 0, 0, 0}}), "Premature end of data"},
        {"application identifier cut", Cat({screen, {0x21, 0xFF, 11, 'N', 'E', 'T'}}), "Premature end of data"},
        {"unknown application block cut", Cat({screen, {0x21, 0xFF, 10, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', '1', '2', 9, 1}}),
         "Premature end of data"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.file), c.error) << c.story;
}

TEST(GIFReading, ZeroBytesBetweenBlocksAndAMissingTrailerAreAccepted) {
    Loaded loaded;
    Load(loaded, Cat({Screen(4, 4, 4), {0, 0}, SmallFrame(), {0, 0, 0}, SmallFrame(2, 2)}));  // no trailer
    ASSERT_EQ(loaded.image->Images().size(), 2u);
    EXPECT_EQ(loaded.image->Images()[1]->Left, 2);
    EXPECT_EQ(PixelsOf(*loaded.image->Images()[1]), (std::vector<uint8_t>{1, 2, 3, 0}));
    EXPECT_TRUE(loaded.warnings.empty());
}

TEST(GIFReading, UnknownBlockStopsReadingAndKeepsFrames) {
    Loaded loaded;
    Load(loaded, Cat({Screen(2, 2, 4), SmallFrame(), {0x42}, SmallFrame(), kTrailer}));
    EXPECT_EQ(loaded.image->Images().size(), 1u);
    // The block loop stops on the byte, and the trailer check then reads that same byte.
    EXPECT_EQ(loaded.warnings, (std::vector<std::string>{"Unknown GIF block type", "Invalid Image trailer"}));
}

TEST(GIFReading, ExtensionsAreKeptWithTheFrameTheyPrecede) {
    Loaded loaded;
    Load(loaded, Cat({Screen(2, 2, 4),
                      {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 5, 0, 0},  // loop 5
                      {0x21, 0xFE, 2, 'h', 'i', 3, 'y', 'o', 'u', 0},                                          // comment
                      {0x21, 0x01, 12, 1, 0, 2, 0, 30, 0, 8, 0, 6, 8, 1, 0, 4, 't', 'e', 'x', 't', 0},          // plain text
                      GraphicControl(0x08 /* disposal 2 */, 25, 3),
                      GraphicControl(0x01 /* transparent */, 99, 1),
                      {0x21, 0xFF, 10, 'X', 'Y', 'Z', 'Z', 'Y', 'Z', 'Z', 'Y', '1', '0', 2, 7, 8, 0},  // 10-byte id
                      {0x21, 0xFF, 12, 'B', 'I', 'G', 'B', 'L', 'O', 'C', 'K', '1', '.', '0', '+', 1, 9, 0},
                      SmallFrame(), kTrailer}));
    ASSERT_EQ(loaded.image->Images().size(), 1u);
    const TGIFSubImage& frame = *loaded.image->Images()[0];
    ASSERT_EQ(frame.Extensions.size(), 7u);
    EXPECT_EQ(loaded.image->LoopCount(), std::optional<uint16_t>(5));
    auto* comment = dynamic_cast<TGIFCommentExtension*>(frame.Extensions[1].get());
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->Text, (std::vector<std::string>{"hi", "you"}));
    auto* text = dynamic_cast<TGIFTextExtension*>(frame.Extensions[2].get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GridWidth, 30);
    EXPECT_EQ(text->CellHeight, 8);
    EXPECT_EQ(text->Text, (std::vector<std::string>{"text"}));
    // The first graphic control gives delay, disposal and index; any one makes it transparent.
    EXPECT_EQ(frame.Delay(), 25);
    EXPECT_EQ(frame.Disposal(), dmBackground);
    EXPECT_EQ(frame.TransparentColorIndex(), 3);
    EXPECT_TRUE(frame.Transparent());
    auto* shortId = dynamic_cast<TGIFUnknownAppExtension*>(frame.Extensions[5].get());
    ASSERT_NE(shortId, nullptr);
    EXPECT_EQ(shortId->Identifier, "XYZZYZZY");
    EXPECT_EQ(shortId->Authentication, "10");
    ASSERT_EQ(shortId->Blocks.size(), 1u);
    EXPECT_EQ(shortId->Blocks[0].Data, (std::vector<uint8_t>{7, 8}));
    // A block size of 12 or more is read as an unknown application extension, surplus skipped.
    auto* big = dynamic_cast<TGIFUnknownAppExtension*>(frame.Extensions[6].get());
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->Identifier, "BIGBLOCK");
    ASSERT_EQ(big->Blocks.size(), 1u);
    EXPECT_EQ(big->Blocks[0].Data, (std::vector<uint8_t>{9}));
    EXPECT_TRUE(loaded.warnings.empty());
}

TEST(GIFReading, WarningsDoNotStopReading) {
    struct Case {
        const char* story;
        Bytes file;
        std::vector<std::string> warnings;
        size_t frames;
    } cases[] = {
        {"graphic control cut short", Cat({Screen(2, 2, 4), {0x21, 0xF9, 4, 1}}), {"Premature end of data"}, 1},
        {"a stray byte among extensions is read as the descriptor's separator",
         Cat({Screen(2, 2, 4), {0x21, 0xFE, 0}, {'X', 0, 0, 0, 0, 2, 0, 2, 0, 0}, ImageData(2, Uncompressed(2, {1, 2, 3, 0})),
              kTrailer}),
         {"Invalid extension introducer"}, 1},
        {"zero width takes the screen's size", Cat({Screen(2, 2, 4), Descriptor(0, 0, 0, 5), ImageData(2, Uncompressed(2, {1, 2, 3, 0})), kTrailer}),
         {"Image exceeds Logical Screen size"}, 1},
        {"zero-sized frame on a zero-sized screen keeps its data out of the block loop",
         Cat({Screen(0, 0, 4), Descriptor(0, 0, 0, 0), ImageData(2, Uncompressed(2, {1})), SmallFrame(), kTrailer}),
         {"Image exceeds Logical Screen size"}, 2},
    };
    for (const Case& c : cases) {
        Loaded loaded;
        Load(loaded, c.file);
        EXPECT_EQ(loaded.warnings, c.warnings) << c.story;
        EXPECT_EQ(loaded.image->Images().size(), c.frames) << c.story;
    }
    Loaded zero;
    Load(zero, cases[2].file);
    EXPECT_EQ(zero.image->Images()[0]->Width, 2);
    EXPECT_EQ(zero.image->Images()[0]->Height, 2);
    EXPECT_EQ(PixelsOf(*zero.image->Images()[0]), (std::vector<uint8_t>{1, 2, 3, 0}));
}

TEST(GIFReading, FrameOfExtensionsOnlyIsKeptEmpty) {
    Loaded loaded;
    Load(loaded, Cat({Screen(3, 2, 4), GraphicControl(0, 10, 0), kTrailer}));
    ASSERT_EQ(loaded.image->Images().size(), 1u);
    const TGIFSubImage& frame = *loaded.image->Images()[0];
    EXPECT_FALSE(frame.HasDescriptor());
    EXPECT_TRUE(frame.Empty());
    EXPECT_EQ(frame.Delay(), 10);
    EXPECT_FALSE(loaded.image->Empty());
}

TEST(GIFReading, InterlacedRowsArriveInFourPasses) {
    // Row r of the data holds the value r; height 1 to 10 covers skipped passes.
    for (int height = 1; height <= 10; ++height) {
        std::vector<int> pixels;
        for (int r = 0; r < height; ++r) pixels.insert(pixels.end(), 3, r);
        Loaded loaded;
        Load(loaded, Cat({Screen(3, uint16_t(height), 16), Descriptor(0, 0, 3, uint16_t(height), 0x40 /* interlaced */),
                          ImageData(4, Uncompressed(4, pixels)), kTrailer}));
        std::vector<int> order;
        for (int start : {0, 4, 2, 1})
            for (int r = start; r < height; r += (start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2)) order.push_back(r);
        const TGIFSubImage& frame = *loaded.image->Images()[0];
        for (int i = 0; i < height; ++i)
            EXPECT_EQ(frame.Data()[size_t(order[size_t(i)]) * 3], i) << "height " << height << " row " << order[size_t(i)];
    }
}

TEST(GIFReading, TruncatedDataLeavesTheRestFilled) {
    // 4 x 2 frame; three pixels are coded in a sub-block that claims 9 bytes but has 2. The
    // padding bits of the second byte still make one code (0) of the grown size.
    Bytes codes = PackCodes({{4, 3}, {1, 3}, {2, 3}, {1, 3}});
    Bytes data = Cat({{2, 9}, codes});  // minimum size 2, then a cut sub-block
    for (bool transparent : {false, true}) {
        Loaded loaded;
        Load(loaded, Cat({Screen(4, 2, 4), transparent ? GraphicControl(1, 0, 3) : Bytes{}, Descriptor(0, 0, 4, 2), data}));
        ASSERT_EQ(loaded.image->Images().size(), 1u);
        uint8_t f = transparent ? 3 : 0;
        EXPECT_EQ(PixelsOf(*loaded.image->Images()[0]), (std::vector<uint8_t>{1, 2, 1, 0, f, f, f, f}));
        EXPECT_EQ(loaded.warnings, (std::vector<std::string>{"Premature end of data"}));
    }
}

TEST(GIFReading, DataEndingAtAZeroBlockWithNoBitLeftWarnsOfUnderRun) {
    // Minimum size 3: codes of 4 bits, two per byte. Clear, 1, 2, 3 fill exactly two bytes;
    // the next code finds only the zero-length block.
    Loaded loaded;
    Load(loaded, Cat({Screen(8, 1, 8), Descriptor(0, 0, 8, 1), ImageData(3, PackCodes({{8, 4}, {1, 4}, {2, 4}, {3, 4}})),
                      SmallFrame(), kTrailer}));
    ASSERT_EQ(loaded.image->Images().size(), 2u);
    EXPECT_EQ(PixelsOf(*loaded.image->Images()[0]), (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(loaded.warnings, (std::vector<std::string>{"Decoder bit buffer under-run"}));
}

TEST(GIFReading, EndCodeSkipsTheRestOfTheData) {
    // End code after two pixels, then another sub-block of junk before the terminator.
    Bytes data = Cat({{2, 2}, PackCodes({{4, 3}, {1, 3}, {2, 3}, {5, 3}}), {3, 0xAA, 0xBB, 0xCC, 0}});
    Loaded loaded;
    Load(loaded, Cat({Screen(2, 2, 4), Descriptor(0, 0, 2, 2), data, SmallFrame(), kTrailer}));
    ASSERT_EQ(loaded.image->Images().size(), 2u);
    EXPECT_EQ(PixelsOf(*loaded.image->Images()[0]), (std::vector<uint8_t>{1, 2, 0, 0}));
    EXPECT_TRUE(loaded.warnings.empty());
}

TEST(GIFReading, CompressedStringsAndTheCodeAfterTheTable) {
    // Minimum size 2: "1 1 1 1 1 1" as clear, 1, 6 (= 1 1, not yet in the table), 7 (= 1 1 1).
    Loaded loaded;
    Load(loaded, Cat({Screen(6, 1, 4), Descriptor(0, 0, 6, 1), ImageData(2, PackCodes({{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 4}})),
                      kTrailer}));
    EXPECT_EQ(PixelsOf(*loaded.image->Images()[0]), (std::vector<uint8_t>(6, 1)));
    EXPECT_TRUE(loaded.warnings.empty());
}

TEST(GIFReading, CorruptTablesNeverHang) {
    // An entry that refers to itself: clear, 0, 7 (above the next free code 6: entry 6 = (0, 0),
    // and 7 becomes the previous code), 7 again (entry 7 = (7, 0)), then 7 once more.
    EXPECT_EQ(ErrorOf(Cat({Screen(16, 16, 4), Descriptor(0, 0, 16, 16),
                           ImageData(2, PackCodes({{4, 3}, {0, 3}, {7, 3}, {7, 3}, {7, 4}})), kTrailer})),
              "Circular decoder table entry");

    // A cycle of two entries (11 -> 12 -> 11) overflows the stack: the frame stays filled and
    // the next frame is read. Minimum size 3, codes of 4 bits: clear, 0, 12, 11, 10, 11.
    Bytes cycle = ImageData(3, PackCodes({{8, 4}, {0, 4}, {12, 4}, {11, 4}, {10, 4}, {11, 4}, {1, 4}}));
    // A minimum code size of 12 cannot be decoded: the frame stays filled too.
    Bytes tooWide = ImageData(12, {0xFF, 0xFF, 0xFF});
    for (const Bytes& data : {cycle, tooWide}) {
        Loaded loaded;
        Load(loaded, Cat({Screen(64, 64, 16), GraphicControl(1, 0, 9), Descriptor(0, 0, 64, 64), data, SmallFrame(), kTrailer}));
        ASSERT_EQ(loaded.image->Images().size(), 2u);
        EXPECT_EQ(PixelsOf(*loaded.image->Images()[0]), std::vector<uint8_t>(64 * 64, 9));
        EXPECT_EQ(PixelsOf(*loaded.image->Images()[1]), (std::vector<uint8_t>{1, 2, 3, 0}));
    }
}

TEST(GIFReading, HugeFramesAreRefusedBeforeAllocating) {
    struct Case {
        const char* story;
        Bytes file;
        const char* error;
    } cases[] = {
        {"65535 x 65535 frame", Cat({Screen(10, 10, 2), Descriptor(0, 0, 65535, 65535), ImageData(2, {})}),
         "GIF frame of 65535 x 65535 pixels needs more than 1 GiB"},
        {"zero-sized frame on a 65535 x 65535 screen", Cat({Screen(65535, 65535, 2), Descriptor(0, 0, 0, 0), ImageData(2, {})}),
         "GIF frame of 65535 x 65535 pixels needs more than 1 GiB"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.file), c.error) << c.story;

    // The limit can be lowered.
    Loaded limited;
    limited.image->MemoryLimit = 1 << 20;
    limited.image->PixelLimit = 1 << 20;
    try {
        Load(limited, Cat({Screen(10, 10, 2), Descriptor(0, 0, 2000, 1000), ImageData(2, {})}));
        ADD_FAILURE() << "read a frame over the limit";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "GIF frame of 2000 x 1000 pixels needs more than 1 MiB");
    }

    // A small frame on a huge screen reads; its conversion would need a 16 GiB screen bitmap.
    Loaded loaded;
    Load(loaded, Cat({Screen(65535, 65535, 2), SmallFrame(), kTrailer}));
    TBitmap bitmap;
    try {
        bitmap.Assign(*loaded.image);
        ADD_FAILURE() << "converted a 65535 x 65535 screen";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "GIF logical screen of 65535 x 65535 pixels needs more than 1 GiB");
    }
}

// Frames together, extension data, and the bookkeeping of each frame and data block count
// against one budget: half the machine's memory, so that a long animation reads and a file
// made of nothing but tiny blocks cannot grow memory without bound.
TEST(GIFReading, EverythingKeptCountsAgainstTheMemoryBudget) {
    const uint64_t half = uint64_t(::sysconf(_SC_PHYS_PAGES)) * uint64_t(::sysconf(_SC_PAGESIZE)) / 2;
    EXPECT_EQ(TGIFImage::DefaultMemoryLimit(), std::max<uint64_t>(half, uint64_t(1) << 30));
    EXPECT_EQ(TGIFImage().MemoryLimit, TGIFImage::DefaultMemoryLimit());
    const Bytes bigFrame = Cat({Descriptor(0, 0, 30000, 20000), ImageData(2, Uncompressed(2, {1}))});
    if (TGIFImage::DefaultMemoryLimit() > (uint64_t(1300) << 20)) {
        // Two frames of 600 MB (pages that are never written cost nothing).
        Loaded two;
        Load(two, Cat({Screen(10, 10, 2), bigFrame, bigFrame, kTrailer}));
        EXPECT_EQ(two.image->Images().size(), 2u);
    }

    const Bytes applicationHead = {0x21, 0xFF, 11, 'Z', 'E', 'L', 'V', 'O', 'R', 'A', '1', '1', '.', '0'};
    Bytes tinyBlocks, tinyLines = {0x21, 0xFE}, tinyFrames;
    for (int i = 0; i < 40000; ++i) tinyBlocks.insert(tinyBlocks.end(), {1, 'x'});
    tinyLines.insert(tinyLines.end(), tinyBlocks.begin(), tinyBlocks.end());
    for (int i = 0; i < 10000; ++i) {
        Bytes frame = Cat({Descriptor(0, 0, 1, 1), ImageData(2, Uncompressed(2, {1}))});
        tinyFrames.insert(tinyFrames.end(), frame.begin(), frame.end());
    }
    struct Case {
        const char* story;
        Bytes file;
    } cases[] = {
        {"two frames of 600 KB", Cat({Screen(10, 10, 2), Descriptor(0, 0, 1000, 600), ImageData(2, {}),
                                      Descriptor(0, 0, 1000, 600), ImageData(2, {})})},
        {"an application extension of 40 000 one-byte sub-blocks",
         Cat({Screen(2, 2, 4), applicationHead, tinyBlocks, {0}, SmallFrame(), kTrailer})},
        {"a comment of 40 000 one-byte lines", Cat({Screen(2, 2, 4), tinyLines, {0}, SmallFrame(), kTrailer})},
        {"10 000 frames of one pixel", Cat({Screen(2, 2, 4), tinyFrames, kTrailer})},
    };
    for (const Case& c : cases) {
        Loaded loaded;
        loaded.image->MemoryLimit = 1 << 20;
        try {
            Load(loaded, c.file);
            ADD_FAILURE() << c.story << ": read beyond the budget";
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), "GIF data needs more than 1 MiB of memory") << c.story;
        }
        // With the budget it needs, the same file reads.
        Loaded roomy;
        roomy.image->MemoryLimit = 64 << 20;
        EXPECT_NO_THROW(Load(roomy, c.file)) << c.story;
    }
}
