// The PNG reader against ImageMagick, its errors, and its place in the registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "fixtures.h"
#include "zelvora/imaging/picture.h"
#include "zelvora/imaging/png.h"

using namespace zelvora;
using namespace zelvora::test;

namespace {

// Collects every .png in the fixture directory, sorted so files are checked and reported in a
// stable order; other files there are ignored.
std::vector<std::string> PngFixtures() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Fixture("png")))
        if (entry.path().extension() == ".png") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// ImageMagick's reading of the file, composed onto white, as 8-bit RGB.
Ppm ImageMagickOnWhite(const std::string& path, const TempDir& dir) {
    // Each call overwrites the same reference file in the shared directory, so its content must be
    // read before the next call.
    std::string out = dir / "reference.ppm";
    // Flattening onto white gives the reference the same white background the reader composes
    // alpha onto, and -depth 8 brings 16-bit files down to 8-bit channels.
    std::string command = "convert '" + path + "' -background white -flatten -depth 8 'ppm:" + out + "' 2>/dev/null";
    // A failed convert is recorded as a test failure, but the function still goes on to read
    // whatever file is there.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadPpm(out);
}

// Reflected CRC-32 with polynomial 0xEDB88320, as PNG chunk checksums use, computed one bit at a
// time.
uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // 0u - (crc & 1) is 0xFFFFFFFF when the low bit is set and 0 otherwise, so the polynomial
        // is XORed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Appends v most significant byte first, as PNG stores integers: 13 gives 00 00 00 0D.
void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// A signature and an IHDR chunk with a correct CRC, then the given bytes.
std::vector<uint8_t> PngWithHeader(uint32_t width, uint32_t height, uint8_t depth, uint8_t type,
                                   const std::vector<uint8_t>& rest = {}) {
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Chunk length 13: width and height at 4 bytes each plus five one-byte fields.
    PutBE32(file, 13);
    // The CRC covers the chunk type and data but not the length, so it starts counting here.
    size_t start = file.size();
    file.insert(file.end(), {'I', 'H', 'D', 'R'});
    PutBE32(file, width);
    PutBE32(file, height);
    // Bit depth and colour type, then compression, filter and interlace methods, all 0.
    file.insert(file.end(), {depth, type, 0, 0, 0});
    PutBE32(file, Crc32(file.data() + start, file.size() - start));
    // The rest is appended as given, so a caller can add a bare chunk header with no data behind
    // it.
    file.insert(file.end(), rest.begin(), rest.end());
    return file;
}

// Loads through TPicture, so the registry picks the reader by extension, then converts to the
// working bitmap, as the program would.
TBitmap WorkingBitmapOf(const std::string& path) {
    TPicture picture;
    picture.LoadFromFile(path);
    TBitmap bitmap;
    ConvertToWorkingBitmap(*picture.Graphic(), bitmap);
    return bitmap;
}

}  // namespace

TEST(PngReading, EveryFixtureMatchesImageMagickOnWhite) {
    TempDir dir;
    auto files = PngFixtures();
    // The lower bound keeps an empty or missing fixture directory from passing with nothing
    // checked.
    ASSERT_GE(files.size(), 50u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        TBitmap bitmap = WorkingBitmapOf(file);
        Ppm reference = ImageMagickOnWhite(file, dir);
        ASSERT_EQ(bitmap.Width(), reference.width);
        ASSERT_EQ(bitmap.Height(), reference.height);
        // Every PNG converts to 24 bits per pixel, whatever its depth or alpha.
        EXPECT_EQ(bitmap.BitCount(), 24);
        int differences = 0;
        for (int y = 0; y < reference.height; ++y)
            for (int x = 0; x < reference.width; ++x)
                if (bitmap.Pixel(x, y) != reference.At(x, y) && ++differences <= 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << bitmap.Pixel(x, y)
                                  << ", ImageMagick " << reference.At(x, y);
        EXPECT_EQ(differences, 0);
    }
}

TEST(PngReading, SamplesKeepTheirDepthAndAlphaUntilComposed) {
    struct Case {
        const char* file;
        int depth;
        bool alpha;
    } cases[] = {
        {"raw-rgba16.png", 16, true},        {"raw-grey1.png", 8, false},      {"raw-palette4-trns.png", 8, true},
        {"raw-grey16-trns.png", 16, true},   {"raw-rgb8-adam7.png", 8, false}, {"raw-greyalpha8.png", 8, true},
    };
    // Data() keeps the file's own sample depth and alpha: 1-bit grey comes out at 8 while 16-bit
    // stays 16, and a tRNS chunk counts as alpha, as for the palette and grey fixtures.
    for (const auto& c : cases) {
        TPNGImage image;
        image.LoadFromFile(Fixture(std::string("png/") + c.file));
        const TPNGData* data = image.Data();
        ASSERT_NE(data, nullptr) << c.file;
        // All these raw fixtures share one 19 x 13 size.
        EXPECT_EQ(image.Width(), 19) << c.file;
        EXPECT_EQ(image.Height(), 13) << c.file;
        EXPECT_EQ(data->BitDepth, c.depth) << c.file;
        EXPECT_EQ(data->HasAlpha, c.alpha) << c.file;
    }
    // Pixel (0, 0) of the RGBA pattern is fully transparent: white, whatever its colour.
    TBitmap bitmap = WorkingBitmapOf(Fixture("png/raw-rgba8.png"));
    EXPECT_EQ(bitmap.Pixel(0, 0), clWhite);
}

TEST(PngReading, AssignedImagesShareSamplesAndTheComposedBitmap) {
    TPNGImage a, b;
    a.LoadFromFile(Fixture("png/im-rgba8.png"));
    TBitmap first;
    a.AssignToBitmap(first);
    // Assign shares the decoded samples instead of copying them, which the equal Data() pointers
    // check.
    b.Assign(a);
    EXPECT_EQ(b.Data(), a.Data());
    TBitmap second;
    b.AssignToBitmap(second);
    // The composed bitmap is shared too: converting b yields the same image that converting a
    // produced.
    EXPECT_TRUE(second.SharesImageWith(first));
    // Any size change of a PNG image is refused with this error.
    ExpectError<EInvalidGraphicOperation>([&] { a.SetWidth(3); }, "Cannot change the size of a PNG image", "width");
    TBitmap other;
    other.Assign(a);  // a bitmap takes the composed picture too
    EXPECT_TRUE(other.SharesImageWith(first));
}

TEST(PngReading, BadFilesGiveThePngError) {
    std::vector<uint8_t> good = ReadFile(Fixture("png/raw-rgb8.png"));
    ASSERT_GT(good.size(), 100u);
    // cut(n) keeps the first n bytes; flipped(at) toggles the low bit of one byte.
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(n)); };
    auto flipped = [&](size_t at) {
        auto bytes = good;
        bytes[at] ^= 0x01;
        return bytes;
    };
    const std::string eof = "PNG error: unexpected end of file";
    // A chunk header declaring 16 bytes of IDAT with none of them present, which is enough to
    // reach the size check before the data runs out.
    const std::vector<uint8_t> kIdat = {0, 0, 0, 16, 'I', 'D', 'A', 'T'};
    // Offsets in the cases: signature 8 bytes, then length and type take bytes 8 to 15, so cut(20)
    // stops 4 bytes into IHDR data and flipped(20) alters the first byte of the height, which only
    // the CRC catches; dropping the last 12 bytes removes the empty IEND chunk (length, type and
    // CRC). 20000 x 20000 RGBA at 8 bits is 1.6e9 sample bytes, above the 2^30 limit.
    struct Case {
        const char* story;
        std::vector<uint8_t> bytes;
        std::string message;
    } cases[] = {
        {"empty file", {}, eof},
        {"signature only", cut(8), eof},
        {"cut inside IHDR", cut(20), eof},
        {"cut inside the image data", cut(good.size() / 2), eof},
        {"IEND missing", cut(good.size() - 12), eof},
        {"not a PNG signature", flipped(1), "PNG error: Not a PNG file"},
        {"IHDR damaged (CRC)", flipped(20), "PNG error: IHDR: CRC error"},
        {"zero width", PngWithHeader(0, 5, 8, 6), "PNG error: Invalid IHDR data"},
        {"bit depth 3", PngWithHeader(5, 5, 3, 0), "PNG error: Invalid IHDR data"},
        // The size is refused at the first image data, before any row is allocated.
        {"more than 1 GiB of samples", PngWithHeader(20000, 20000, 8, 6, kIdat),
         "PNG error: picture of 20000 x 20000 pixels needs more than 1 GiB"},
        {"16-bit samples over 1 GiB", PngWithHeader(12000, 12000, 16, 0, kIdat),
         "PNG error: picture of 12000 x 12000 pixels needs more than 1 GiB"},
    };
    for (const auto& c : cases) {
        TPNGImage image;
        // Each case reads from memory into a fresh image, so Empty() reflects only that case's
        // failure.
        TBytesStream stream(c.bytes.data(), int64_t(c.bytes.size()));
        ExpectError<EInvalidGraphic>([&] { image.LoadFromStream(stream); }, c.message, c.story);
        // A failed load must leave the image empty rather than partly filled.
        EXPECT_TRUE(image.Empty()) << c.story;
    }
}

TEST(PngReading, RegisteredAfterJpegAndLoadedByExtension) {
    const auto& rows = FileFormats().Rows();
    auto png = std::find_if(rows.begin(), rows.end(), [](const TFileFormat& r) { return r.Extension == "png"; });
    auto jpg = std::find_if(rows.begin(), rows.end(), [](const TFileFormat& r) { return r.Extension == "jpg"; });
    ASSERT_NE(png, rows.end());
    // A positive iterator distance means the png row comes after the jpg row; a missing jpg row
    // makes jpg the end iterator, and the check fails as well.
    EXPECT_GT(png - jpg, 0);
    EXPECT_EQ(png->Description, "PNG Image");
    EXPECT_STREQ(png->GraphicClass.ClassName, "TPNGImage");

    TempDir dir;
    // Copied under an upper-case name, so case-insensitive lookup is exercised on the PNG row too.
    std::filesystem::copy_file(Fixture("png/im-rgba8.png"), dir / "LOGO.PNG");
    TPicture picture;
    picture.LoadFromFile(dir / "LOGO.PNG");
    ASSERT_NE(dynamic_cast<TPNGImage*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 41);
    EXPECT_EQ(picture.Height(), 27);
}
