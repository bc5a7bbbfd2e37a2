// Decoded pixels against libjpeg-turbo's own djpeg on the same files with the same settings,
// CMYK conversion, and hostile files.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <set>

#include <jerror.h>
#include <jpeglib.h>

#include "jpeg_encode.h"
#include "jpeg_test_util.h"
#include "zelvora/imaging/bitmap.h"
#include "zelvora/imaging/jpeg.h"

using namespace zelvora;
using namespace zelvora::testing;

namespace {

TJPEGSettings With(void (*change)(TJPEGSettings&)) {
    TJPEGSettings s;
    change(s);
    return s;
}

struct DjpegCase {
    const char* file;
    const char* name;
    TJPEGSettings settings;
    const char* djpegArgs;  // the same decoding settings for djpeg
    int bitCount;
};

const TJPEGSettings kDefault;
const TJPEGSettings k8Bit = With([](TJPEGSettings& s) { s.PixelFormat = jf8Bit; });
const TJPEGSettings kHalf = With([](TJPEGSettings& s) { s.Scale = jsHalf; });
const TJPEGSettings kEighth = With([](TJPEGSettings& s) { s.Scale = jsEighth; });
const TJPEGSettings kSpeed = With([](TJPEGSettings& s) { s.Performance = jpBestSpeed; });
const TJPEGSettings kSpeed8Bit = With([](TJPEGSettings& s) { s.Performance = jpBestSpeed; s.PixelFormat = jf8Bit; });
const TJPEGSettings kGrey = With([](TJPEGSettings& s) { s.Grayscale = true; });
const TJPEGSettings kDisplay = With([](TJPEGSettings& s) { s.ProgressiveDisplay = true; });
const TJPEGSettings kDisplay8Bit = With([](TJPEGSettings& s) { s.ProgressiveDisplay = true; s.PixelFormat = jf8Bit; });
const TJPEGSettings kNoSmoothing = With([](TJPEGSettings& s) { s.Smoothing = false; s.ProgressiveDisplay = true; });  // smoothing only shows in coarse passes

const DjpegCase kDjpegCases[] = {
    {"baseline.jpg", "default", kDefault, "-ppm", 24},
    {"progressive.jpg", "default", kDefault, "-ppm", 24},
    {"restart.jpg", "default", kDefault, "-ppm", 24},
    {"rgb.jpg", "default", kDefault, "-ppm", 24},
    {"pixel.jpg", "default", kDefault, "-ppm", 24},
    {"truncated.jpg", "default", kDefault, "-ppm", 24},
    {"truncated_progressive.jpg", "default", kDefault, "-ppm", 24},
    {"truncated_progressive.jpg", "display", kDisplay, "-ppm", 24},
    {"ycck.jpg", "default", kDefault, "-ppm", 24},
    // CMYK output cannot go through libjpeg's quantiser: it stays colour.
    {"ycck.jpg", "8-bit", k8Bit, "-ppm", 24},
    {"grey.jpg", "default", kDefault, "-colors 236 -ppm", 8},
    {"grey_progressive.jpg", "display", kDisplay, "-colors 236 -ppm", 8},
    {"baseline.jpg", "8-bit", k8Bit, "-colors 236 -ppm", 8},
    {"baseline.jpg", "half", kHalf, "-scale 1/2 -ppm", 24},
    {"baseline.jpg", "eighth", kEighth, "-scale 1/8 -ppm", 24},
    {"baseline.jpg", "speed", kSpeed, "-dct fast -ppm", 24},
    {"baseline.jpg", "speed 8-bit", kSpeed8Bit, "-colors 236 -onepass -dither ordered -dct fast -ppm", 8},
    {"baseline.jpg", "grey", kGrey, "-grayscale -colors 236 -ppm", 8},
    {"progressive.jpg", "8-bit", k8Bit, "-colors 236 -ppm", 8},
    {"progressive.jpg", "half", kHalf, "-scale 1/2 -ppm", 24},
    {"progressive.jpg", "display", kDisplay, "-ppm", 24},
    {"progressive.jpg", "display 8-bit", kDisplay8Bit, "-colors 236 -ppm", 8},
    {"progressive.jpg", "display without smoothing", kNoSmoothing, "-ppm", 24},
    {"rgb.jpg", "8-bit", k8Bit, "-colors 236 -ppm", 8},
    // 24 scans: the final pass must take in the scans after the last coarse pass.
    {"many_bands.jpg", "display", kDisplay, "-ppm", 24},
    {"many_bands.jpg", "display 8-bit", kDisplay8Bit, "-colors 236 -ppm", 8},
};

}  // namespace

TEST(JpegDecode, EqualsDjpegPixelForPixel) {
    for (const DjpegCase& c : kDjpegCases) {
        SCOPED_TRACE(std::string(c.file) + ", " + c.name);
        auto image = LoadJpeg(JpegFixture(c.file), c.settings);
        TBitmap bitmap;
        image->AssignToBitmap(bitmap);
        EXPECT_EQ(bitmap.BitCount(), c.bitCount);
        EXPECT_TRUE(SamePixels(bitmap, Djpeg(c.djpegArgs, JpegFixture(c.file))));
        if (c.bitCount == 8) {
            ASSERT_NE(bitmap.Palette(), nullptr);
            EXPECT_LE(bitmap.Palette()->size(), 236u);
        }
    }
}

TEST(JpegDecode, GreyscaleIsDitheredTo236EvenlySpacedGreys) {
    auto image = LoadJpeg(JpegFixture("grey.jpg"));
    TBitmap bitmap;
    image->AssignToBitmap(bitmap);
    ASSERT_EQ(bitmap.PixelFormat(), pf8bit);
    const TPalette& palette = *bitmap.Palette();
    ASSERT_EQ(palette.size(), 236u);
    for (size_t i = 0; i < palette.size(); ++i) {
        EXPECT_EQ(palette[i].peRed, palette[i].peGreen);
        EXPECT_EQ(palette[i].peRed, palette[i].peBlue);
        EXPECT_NEAR(palette[i].peRed, double(i) * 255.0 / 235.0, 0.5);
    }
    // Not the stored greys: the quantiser's dithering changes some of them.
    Pnm exact = Djpeg("-ppm", JpegFixture("grey.jpg"));
    ASSERT_EQ(exact.Channels, 1);
    int differing = 0;
    for (int y = 0; y < exact.Height; ++y)
        for (int x = 0; x < exact.Width; ++x) differing += bitmap.Pixel(x, y) != exact.At(x, y);
    EXPECT_GT(differing, 0);
}

namespace {

// Four flat 16 x 16 patches of CMYK ink values, encoded at quality 100 so the samples survive.
struct Patch {
    uint8_t c, m, y, k;
};
const Patch kPatches[] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 128, 255, 64}, {40, 90, 200, 255}};

std::vector<uint8_t> EncodePatches(bool ycck, bool adobe, bool invertSamples) {
    JpegEncodeOptions options;
    options.Width = 64;
    options.Height = 16;
    options.Components = 4;
    options.Ycck = ycck;
    options.AdobeMarker = adobe;
    options.Quality = 100;
    return EncodeJpeg(options, [&](int, uint8_t* row) {
        for (int x = 0; x < 64; ++x) {
            const Patch& p = kPatches[x / 16];
            uint8_t s[4] = {p.c, p.m, p.y, p.k};
            for (int i = 0; i < 4; ++i) row[4 * x + i] = invertSamples ? uint8_t(255 - s[i]) : s[i];
        }
    });
}

std::string WriteTemp(const std::vector<uint8_t>& bytes, const std::string& name) {
    std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

}  // namespace

TEST(JpegDecode, CmykAndYcckBecomeTheColourOfTheirInk) {
    struct Case {
        const char* name;
        bool ycck, adobe, inverted;
    } cases[] = {
        {"Adobe CMYK", false, true, true},   // Adobe stores 255 - ink
        {"Adobe YCCK", true, true, true},
        // Without Adobe's marker the samples are taken as inverted too, as other readers do
        // (files written as 0 = no ink used to come out nearly black).
        {"CMYK without the marker", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = WriteTemp(EncodePatches(c.ycck, c.adobe, c.inverted), "cmyk_patches.jpg");
        auto image = LoadJpeg(path);
        TBitmap bitmap;
        image->AssignToBitmap(bitmap);
        ASSERT_EQ(bitmap.PixelFormat(), pf24bit);
        for (int i = 0; i < 4; ++i) {
            const Patch& p = kPatches[i];
            auto channel = [&](uint8_t ink) { return (255 - ink) * (255 - p.k) / 255.0; };
            TColor got = bitmap.Pixel(16 * i + 8, 8);
            EXPECT_NEAR(GetRValue(got), channel(p.c), 2.0) << "patch " << i;
            EXPECT_NEAR(GetGValue(got), channel(p.m), 2.0) << "patch " << i;
            EXPECT_NEAR(GetBValue(got), channel(p.y), 2.0) << "patch " << i;
        }
        // djpeg reads every CMYK file as Adobe's: we agree exactly, marker or not.
        EXPECT_TRUE(SamePixels(bitmap, Djpeg("-ppm", path)));
    }
}

TEST(JpegDecode, DamagedAndForeignFilesFailWithTheLibraryCode) {
    struct Case {
        const char* file;
        bool loads;       // the header reads
        int code;         // libjpeg's message code of the failure
    } cases[] = {
        {"text.jpg", false, JERR_NO_SOI},
        {"empty.jpg", true, JERR_INPUT_EMPTY},
        {"bad_scan.jpg", true, JERR_BAD_LENGTH},
        {"many_scans.jpg", true, JERR_IMAGE_TOO_BIG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        for (const TJPEGSettings& settings : {kDefault, kDisplay}) {
            auto image = std::make_unique<TJPEGImage>();
            image->SetSettings(settings);
            try {
                image->LoadFromFile(JpegFixture(c.file));
                EXPECT_TRUE(c.loads);
                TBitmap bitmap;
                image->AssignToBitmap(bitmap);
                ADD_FAILURE() << "decoded";
            } catch (const EJPEG& e) {
                EXPECT_EQ(e.MessageCode, c.code);
                EXPECT_EQ(e.Message(), "JPEG error #" + std::to_string(c.code));
            }
        }
    }
}

TEST(JpegDecode, EveryPrefixOfAFileDecodesOrFailsCleanly) {
    for (const char* file : {"baseline.jpg", "progressive.jpg", "ycck.jpg"}) {
        std::ifstream in(JpegFixture(file), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t length = 0; length <= bytes.size(); ++length) {
            for (const TJPEGSettings& settings : {kDefault, kDisplay8Bit}) {
                TJPEGImage image;
                image.SetSettings(settings);
                TBytesStream stream(bytes.data(), int64_t(length));
                try {
                    image.LoadFromStream(stream);
                    TBitmap bitmap;
                    image.AssignToBitmap(bitmap);
                    EXPECT_EQ(bitmap.Width(), image.Data()->ScaledSizes[0][0]) << file << " cut at " << length;
                } catch (const EJPEG&) {
                }
            }
        }
    }
}

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file cut after its first scan's entropy-coded data, with an end-of-image marker.
std::vector<uint8_t> CutAfterFirstScan(const std::vector<uint8_t>& bytes) {
    size_t i = 2;
    while (i + 3 < bytes.size() && !(bytes[i] == 0xFF && bytes[i + 1] == 0xDA)) i += 2 + (bytes[i + 2] << 8 | bytes[i + 3]);
    if (i + 3 >= bytes.size()) return {};
    i += 2 + (bytes[i + 2] << 8 | bytes[i + 3]);  // past the scan header
    // The data ends at the first marker that is neither a stuffed 0xFF nor a restart marker.
    while (i + 1 < bytes.size() && !(bytes[i] == 0xFF && bytes[i + 1] != 0 && (bytes[i + 1] < 0xD0 || bytes[i + 1] > 0xD7))) ++i;
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(i));
    cut.insert(cut.end(), {0xFF, 0xD9});
    return cut;
}

// libjpeg's own picture of bytes at 1/8, decoded the plain way (all the scans there are, one
// output pass) with the fast settings and without block smoothing, which djpeg cannot turn off
// (libjpeg-turbo smooths even the DC coefficients of a file that has no AC ones).
Pnm LibjpegEighth(const std::vector<uint8_t>& bytes) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.do_block_smoothing = FALSE;
    if (cinfo.out_color_space == JCS_GRAYSCALE) {  // as the reader quantises grey at best speed
        cinfo.quantize_colors = TRUE;
        cinfo.desired_number_of_colors = 236;
        cinfo.two_pass_quantize = FALSE;
        cinfo.dither_mode = JDITHER_ORDERED;
    }
    jpeg_start_decompress(&cinfo);
    Pnm pnm;
    pnm.Width = int(cinfo.output_width);
    pnm.Height = int(cinfo.output_height);
    pnm.Channels = 3;
    pnm.Pixels.resize(size_t(pnm.Width) * size_t(pnm.Height) * 3);
    std::vector<uint8_t> row(size_t(pnm.Width) * size_t(cinfo.output_components));
    while (cinfo.output_scanline < cinfo.output_height) {
        uint8_t* out = pnm.Pixels.data() + size_t(cinfo.output_scanline) * size_t(pnm.Width) * 3;
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        for (int x = 0; x < pnm.Width; ++x) {
            if (cinfo.quantize_colors) {
                for (int k = 0; k < 3; ++k) out[3 * x + k] = cinfo.colormap[0][row[size_t(x)]];
            } else {
                for (int k = 0; k < 3; ++k) out[3 * x + k] = row[3 * size_t(x) + size_t(k)];
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pnm;
}

}  // namespace

// The quick picture for showing a file small equals djpeg's with the fast settings (-dct fast,
// -nosmooth for plain upsampling). A progressive file at 1/8 is made of its first scan alone
// (the DC coefficients of every component), so it equals libjpeg's plain picture of the file cut
// after that scan; the full file's picture differs where the later scans would change it.
TEST(JpegDecode, PreviewEqualsDjpegWithTheFastSettings) {
    struct {
        const char* file;
        TJPEGScale scale;
        const char* djpegArgs;  // or, for a progressive file at 1/8, libjpeg's picture of its first scan
        bool firstScanOnly;
        int bitCount;
    } cases[] = {
        {"baseline.jpg", jsHalf, "-scale 1/2 -dct fast -nosmooth -ppm", false, 24},
        {"baseline.jpg", jsEighth, "-scale 1/8 -dct fast -nosmooth -ppm", false, 24},
        {"restart.jpg", jsEighth, "-scale 1/8 -dct fast -nosmooth -ppm", false, 24},
        {"ycck.jpg", jsQuarter, "-scale 1/4 -dct fast -nosmooth -ppm", false, 24},
        {"progressive.jpg", jsQuarter, "-scale 1/4 -dct fast -nosmooth -ppm", false, 24},
        {"progressive.jpg", jsEighth, nullptr, true, 24},
        {"grey_progressive.jpg", jsEighth, nullptr, true, 8},
        {"truncated_progressive.jpg", jsEighth, nullptr, true, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at 1/" + std::to_string(1 << c.scale));
        auto image = LoadJpeg(JpegFixture(c.file));
        TBitmap bitmap;
        image->DecodePreview(c.scale, bitmap);
        EXPECT_EQ(image->Bitmap(), nullptr);  // the image's own bitmap is not made
        EXPECT_EQ(bitmap.BitCount(), c.bitCount);
        if (c.firstScanOnly) {
            const std::vector<uint8_t> bytes = ReadBytes(JpegFixture(c.file));
            const std::vector<uint8_t> cut = CutAfterFirstScan(bytes);
            ASSERT_FALSE(cut.empty());
            EXPECT_TRUE(SamePixels(bitmap, LibjpegEighth(cut)));
            EXPECT_FALSE(SamePixels(bitmap, LibjpegEighth(bytes)));  // the later scans were never read
        } else {
            EXPECT_TRUE(SamePixels(bitmap, Djpeg(c.djpegArgs, JpegFixture(c.file))));
        }
    }
}

TEST(JpegDecode, PreviewOfDamagedFilesAndOfEveryPrefixFailsCleanly) {
    for (const char* file : {"text.jpg", "empty.jpg", "bad_scan.jpg"}) {
        auto image = std::make_unique<TJPEGImage>();
        try {
            image->LoadFromFile(JpegFixture(file));
            TBitmap bitmap;
            image->DecodePreview(jsEighth, bitmap);
            ADD_FAILURE() << file << " decoded";
        } catch (const EJPEG& e) {
            EXPECT_EQ(e.Message().rfind("JPEG error #", 0), 0u) << file;
        }
    }
    for (const char* file : {"baseline.jpg", "progressive.jpg", "grey_progressive.jpg"}) {
        const std::vector<uint8_t> bytes = ReadBytes(JpegFixture(file));
        for (size_t length = 0; length <= bytes.size(); ++length) {
            for (TJPEGScale scale : {jsQuarter, jsEighth}) {
                TJPEGImage image;
                TBytesStream stream(bytes.data(), int64_t(length));
                try {
                    image.LoadFromStream(stream);
                    TBitmap bitmap;
                    image.DecodePreview(scale, bitmap);
                    EXPECT_EQ(bitmap.Width(), image.Data()->ScaledSizes[scale][0]) << file << " cut at " << length;
                } catch (const EJPEG&) {
                }
            }
        }
    }
}

namespace {

// Runs body in a child process whose address space may grow by only 256 MiB: any attempt to
// allocate the refused sizes fails there as an allocation error, not as EJPEG.
void ExpectRefusedWithinSmallAddressSpace(const std::string& file, int code) {
    EXPECT_EXIT(
        {
            long pages = 0;
            if (FILE* f = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
                std::fclose(f);
            }
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = rlim_t(pages) * 4096 + (rlim_t(256) << 20);
            setrlimit(RLIMIT_AS, &limit);
            auto image = LoadJpeg(JpegFixture(file));
            try {
                TBitmap bitmap;
                image->AssignToBitmap(bitmap);
            } catch (const EJPEG& e) {
                std::_Exit(e.MessageCode == code ? 0 : 2);
            } catch (...) {
                std::_Exit(3);
            }
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

TEST(JpegDecodeDeathTest, OversizedOutputIsRefusedBeforeAllocating) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // 30000 x 30000 colour pixels need 2.7 GB.
    auto image = LoadJpeg(JpegFixture("huge.jpg"));
    EXPECT_EQ(image->Width(), 30000);
    ExpectRefusedWithinSmallAddressSpace("huge.jpg", JERR_IMAGE_TOO_BIG);
    // 32000 x 32000 grey pixels fit, but the progressive coefficient buffer would need 2 GB.
    ExpectRefusedWithinSmallAddressSpace("huge_grey_progressive.jpg", JERR_NO_BACKING_STORE);
}
