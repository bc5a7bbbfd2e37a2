/*
 * Checks Format's substitutions and the stream contracts: zero-filled gaps and repeated growth in
 * memory streams, short reads raising EReadError, open and create errors naming the file, a
 * file-to-memory round trip with CopyFrom, the endian helpers, and the file stream's write buffer
 * including a device that refuses every write.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "zelvora/bytes.h"
#include "zelvora/stream.h"

using namespace zelvora;

TEST(Format, FillsConversionsInOrder) {
    EXPECT_EQ(Format("Unknown picture file extension (.%s)", {"png"}), "Unknown picture file extension (.png)");
    EXPECT_EQ(Format("Unknown picture file extension (.%s)", {""}), "Unknown picture file extension (.)");
    EXPECT_EQ(Format("Error %d in function %s", {"10057", "Send"}), "Error 10057 in function Send");
    // "%%" becomes one percent sign and the %s, having no argument, becomes empty.
    EXPECT_EQ(Format("100%% of %s", {}), "100% of ");
}

TEST(MemoryStream, WritesPastTheEndFillGapsWithZeroAndStayContiguous) {
    TMemoryStream s;
    s.WriteBuffer("ab", 2);
    s.SetPosition(5);
    s.WriteBuffer("cd", 2);
    ASSERT_EQ(s.Size(), 7);
    EXPECT_EQ(std::memcmp(s.Memory(), "ab\0\0\0cd", 7), 0);

    // Overwriting in the middle keeps the bytes beyond the written range.
    s.SetPosition(1);
    s.WriteBuffer("XY", 2);
    // "XY" replaces the 'b' and the first zero; the size stays 7.
    EXPECT_EQ(std::memcmp(s.Memory(), "aXY\0\0cd", 7), 0);

    // Growing in many small steps keeps the content.
    TMemoryStream big;
    // One-byte writes drive Reserve through many reallocs, each of which must carry the earlier
    // bytes along.
    for (int i = 0; i < 100000; ++i) {
        uint8_t b = uint8_t(i * 7);
        big.WriteBuffer(&b, 1);
    }
    ASSERT_EQ(big.Size(), 100000);
    for (int i = 0; i < 100000; i += 997) ASSERT_EQ(big.Memory()[i], uint8_t(i * 7));
}

TEST(MemoryStream, ShortReadsRaiseStreamReadError) {
    TMemoryStream s;
    s.WriteBuffer("abc", 3);
    s.SetPosition(1);
    char buf[4];
    EXPECT_EQ(s.Read(buf, 4), 2);
    s.SetPosition(1);
    try {
        // Position 1 of 3 bytes leaves 2: the first Read gets them, the next returns 0, and
        // ReadBuffer raises.
        s.ReadBuffer(buf, 3);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
    s.SetPosition(10);
    EXPECT_EQ(s.Read(buf, 1), 0);
    // Position 10 of size 3 gives 3 - 10 = -7, which Remaining clamps to 0.
    EXPECT_EQ(s.Remaining(), 0);
}

TEST(FileStream, OpenAndCreateFailuresNameTheFile) {
    try {
        TFileStream f("/nonexistent/dir/x.bmp", fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_STREQ(e.what(), "Cannot open file /nonexistent/dir/x.bmp");
    }
    try {
        TFileStream f("/nonexistent/dir/x.rgn", fmCreate);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_STREQ(e.what(), "Cannot create file /nonexistent/dir/x.rgn");
    }
    // A folder is not a file that can be read.
    EXPECT_THROW(TFileStream("/tmp", fmOpenRead), EFOpenError);
}

TEST(FileStream, RoundTripThroughMemoryStream) {
    auto path = std::filesystem::temp_directory_path() / ("zelvora-stream-" + std::to_string(::getpid()));
    {
        TFileStream f(path.string(), fmCreate);
        f.WriteBuffer("hello world", 11);
    }
    TMemoryStream m;
    m.LoadFromFile(path.string());
    EXPECT_EQ(m.Size(), 11);
    EXPECT_EQ(std::memcmp(m.Memory(), "hello world", 11), 0);
    TMemoryStream copy;
    copy.CopyFrom(m, 0);
    EXPECT_EQ(copy.Size(), 11);
    std::filesystem::remove(path);
}

TEST(Bytes, LittleAndBigEndianFields) {
    uint8_t b[4];
    // -2 as uint32 is 0xFFFFFFFE; little-endian puts the low byte 0xFE first.
    PutLE32(b, uint32_t(-2));
    EXPECT_EQ(b[0], 0xFE);
    EXPECT_EQ(b[3], 0xFF);
    EXPECT_EQ(GetLE32s(b), -2);
    PutBE16(b, 0x1234);
    EXPECT_EQ(b[0], 0x12);
    EXPECT_EQ(GetBE16(b), 0x1234);
}

TEST(FileStream, BufferedWritesReachTheFileAndFailuresAreReported) {
    auto path = std::filesystem::temp_directory_path() / ("zelvora-buffered-" + std::to_string(::getpid()));
    {
        TFileStream f(path.string(), fmCreate);
        std::string chunk(5000, 'x');
        for (int i = 0; i < 100; ++i) f.WriteBuffer(chunk.data(), int64_t(chunk.size()));
        // By now 91 chunks (455000 bytes) have gone out and 9 (45000) are still buffered; the
        // position adds them, giving 500000.
        EXPECT_EQ(f.Position(), 500000);
        EXPECT_EQ(f.Size(), 500000);  // asking for the size writes the buffer out
        f.WriteBuffer("tail", 4);
        // Seeking writes out the buffered "tail" before moving, so reading at 0 sees the first
        // chunk's bytes.
        f.SetPosition(0);
        char first[2];
        f.ReadBuffer(first, 2);
        EXPECT_EQ(std::string(first, 2), "xx");
        EXPECT_TRUE(f.Sync());
    }
    EXPECT_EQ(std::filesystem::file_size(path), 500004u);
    std::filesystem::remove(path);

    // A device that is always full: the buffered bytes fail when they are written out.
    TFileStream full("/dev/full", fmOpenReadWrite);
    // Three bytes only fill the buffer, so the write succeeds and the failure shows at Flush.
    full.WriteBuffer("abc", 3);
    EXPECT_THROW(full.Flush(), EWriteError);
    full.WriteBuffer("abc", 3);
    // The same refusal reaches Sync, which reports it as false instead of raising.
    EXPECT_FALSE(full.Sync());
}
