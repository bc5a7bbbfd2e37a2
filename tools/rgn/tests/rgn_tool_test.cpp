// zelvora-rgn from the outside: outputs, messages, exit codes, and no output left on errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QImage>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "zelvora/imaging/picture.h"
#include "zelvora/region/scanner.h"

using namespace zelvora;
namespace fs = std::filesystem;

namespace {

// status is the tool's exit code, or -1 when the child did not exit normally (killed by a signal,
// say).
struct Result {
    int status = -1;
    std::string out, err;
};

// Reads the whole file as bytes; a file that cannot be opened reads as the empty string.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own folder, named by process id and test name, removed again in TearDown;
// Entries counts what is in it, so a test can show the tool left no file behind.
struct ToolTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // Any folder left by an earlier run of the same name is removed first, so every test
        // starts with an empty folder.
        dir = fs::temp_directory_path() / ("zelvora-rgn-tool-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // prefix: a command that runs the tool (prlimit with its options, say).
    Result Run(const std::string& args, const std::string& prefix = "") {
        // The command goes through the shell, so args are split and unquoted there ('' passes an
        // empty argument). The tool's stdout and stderr are captured in two files in the test
        // folder.
        std::string cmd = prefix + std::string(ZELVORA_BINARY_DIR) + "/tools/rgn/zelvora-rgn " + args + " >" +
                          (dir / "stdout").string() + " 2>" + (dir / "stderr").string();
        int raw = std::system(cmd.c_str());
        Result r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = Slurp(dir / "stdout");
        r.err = Slurp(dir / "stderr");
        // The capture files are removed so that Entries counts only what the tool itself wrote.
        fs::remove(dir / "stdout");
        fs::remove(dir / "stderr");
        return r;
    }
    // Copies a fixture from the imaging tests' data into the test folder under a new name and
    // returns its path.
    std::string Copy(const std::string& fixture, const std::string& name) {
        fs::copy_file(std::string(ZELVORA_SOURCE_DIR) + "/imaging/tests/data/" + fixture, dir / name);
        return (dir / name).string();
    }
    size_t Entries() { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
};

// Builds the bytes the tool should write for a picture by the same steps: load, convert to the
// working bitmap, scan with the given filter, corner-pixel choice and colour, then serialise.
std::string Expected(const std::string& picture, int filter, bool corner, TColor color) {
    TPicture p;
    p.LoadFromFile(picture);
    TBitmap working;
    ConvertToWorkingBitmap(*p.Graphic(), working);
    TRegionScanner s;
    s.FilterIndex = filter;
    s.UseCornerPixel = corner;
    s.TransparentColor = color;
    auto bytes = s.Scan(working).ToBytes();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// With no options the scan uses the normal filter with the corner pixel as the transparent colour,
// and each region file takes the picture's name with .rgn, in the picture's folder.
TEST_F(ToolTest, WritesTheSuggestedRegionFileBesideEachPicture) {
    std::string a = Copy("bmp/pal4.bmp", "shapes.bmp");
    std::string b = Copy("ico/icon16.ico", "logo.ico");
    Result r = Run(a + " " + b);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp(dir / "shapes.rgn"), Expected(a, sfNormal, true, 0));
    EXPECT_EQ(Slurp(dir / "logo.rgn"), Expected(b, sfNormal, true, 0));
    EXPECT_NE(r.out.find("shapes.rgn"), std::string::npos);
}

// Naming a transparent colour turns off the corner pixel, so the expected bytes scan for red with
// UseCornerPixel false; the mask and bitmap PNGs keep the picture's 37 x 23 size.
TEST_F(ToolTest, FilterColourMaskAndBitmapOptions) {
    std::string a = Copy("bmp/pal4.bmp", "shapes.bmp");
    std::string out = (dir / "custom.rgn").string();
    Result r = Run("--filter erode --transparent '#FF0000' --mask " + (dir / "m.png").string() + " --bitmap " +
                   (dir / "b.png").string() + " " + a + " -o " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp(out), Expected(a, sfErode, false, RGB(255, 0, 0)));
    QImage mask((dir / "m.png").c_str());
    QImage bitmap((dir / "b.png").c_str());
    ASSERT_EQ(mask.size(), QSize(37, 23));
    ASSERT_EQ(bitmap.size(), QSize(37, 23));
    EXPECT_EQ(bitmap.pixel(18, 11) & 0xFFFFFF, 0xFF0000u);  // the red disc
    EXPECT_EQ(qGray(mask.pixel(18, 11)), 255);              // transparent: outside the region
    EXPECT_EQ(qGray(mask.pixel(5, 10)), 0);                 // the blue bar stays
}

// File errors exit with 1 and usage errors with 2; for each case the folder must keep the same
// entries, so a failed run leaves no region file, mask or temporary.
TEST_F(ToolTest, ErrorsPrintTheMessageAndLeaveNothing) {
    std::string webp = Copy("bmp/pal4.bmp", "photo.webp");
    std::string wmf = Copy("metafile/placeable.wmf", "drawing.wmf");
    std::string bmp = Copy("bmp/pal4.bmp", "ok.bmp");
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {webp, 1, "zelvora-rgn: " + webp + ": Unknown picture file extension (.webp)\n"},
        {wmf, 1, "zelvora-rgn: " + wmf + ": Cannot assign a TMetafile to a TBitmap\n"},
        {(dir / "missing.bmp").string(), 1,
         "zelvora-rgn: " + (dir / "missing.bmp").string() + ": Cannot open file: No such file or directory\n"},
        {bmp + " -o " + (dir / "no/such/dir/x.rgn").string() + " --mask " + (dir / "x.png").string(), 1,
         "zelvora-rgn: " + (dir / "no/such/dir/x.rgn").string() + ": Cannot create file: No such file or directory\n"},
        {"--transparent 12345 " + bmp, 2, ""},
        {bmp + " " + bmp + " -o " + (dir / "two.rgn").string(), 2, ""},
        {bmp + " -o ''", 2, "zelvora-rgn: -o needs a file name, not an empty one\n"},
        {"--mask '' " + bmp, 2, "zelvora-rgn: --mask needs a file name, not an empty one\n"},
    };
    size_t before = Entries();
    for (const auto& c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        if (!c.message.empty()) {
            // Only the first line of stderr is compared; if stderr has no newline, find gives
            // npos, npos + 1 wraps to 0, and the empty substring is compared.
            EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.message) << c.args;
        }
        EXPECT_EQ(Entries(), before) << c.args;
    }
}

// The first run writes shapes.rgn beside the picture; --info then reports it. nRgnSize is 16 bytes
// for each rectangle: 16 x 21 = 336.
TEST_F(ToolTest, InfoShowsHeaderAndRectangles) {
    std::string a = Copy("bmp/pal4.bmp", "shapes.bmp");
    ASSERT_EQ(Run(a).status, 0);
    Result r = Run("--info " + (dir / "shapes.rgn").string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("21 rectangles, bounds (2, 2, 37, 23)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  (2, 2, "), std::string::npos) << r.out;

    EXPECT_NE(r.out.find("  header: dwSize 32, iType 1, nCount 21, nRgnSize 336, rcBound (2, 2, 37, 23)\n"),
              std::string::npos)
        << r.out;
    // A region file the tool wrote itself must pass the canonical-form checks, so no such note may
    // appear.
    EXPECT_EQ(r.out.find("not canonical"), std::string::npos) << r.out;
}

// A command line that would write one file twice, or over a picture it reads, is refused
// before anything is written, naming both.
TEST_F(ToolTest, CollisionsAreRefusedBeforeWriting) {
    // The folder holds five entries throughout: t.bmp, t.gif, u.bmp, x.rgn and alias.rgn, a
    // symbolic link to u.bmp, so -o alias.rgn names the picture u.bmp by another path.
    std::string bmp = Copy("bmp/pal4.bmp", "t.bmp");
    std::string gif = Copy("gif/two_colour.gif", "t.gif");
    std::string other = Copy("bmp/pal4.bmp", "u.bmp");
    std::ofstream(dir / "x.rgn") << "keep";
    fs::create_symlink("u.bmp", dir / "alias.rgn");
    const std::string x = (dir / "x.rgn").string(), y = (dir / "y").string(), z = (dir / "z").string();
    struct Case {
        std::string args, first, second;
    } cases[] = {
        {bmp + " " + gif, "the region file " + (dir / "t.rgn").string() + " of " + bmp,
         "the region file " + (dir / "t.rgn").string() + " of " + gif},
        {"--mask " + x + " " + bmp + " -o " + x, "-o " + x, "--mask " + x},
        {"--mask " + x + " --bitmap " + x + " " + bmp, "--mask " + x, "--bitmap " + x},
        {bmp + " -o " + bmp, "the picture " + bmp, "-o " + bmp},
        {other + " -o " + (dir / "alias.rgn").string(), "the picture " + other, "-o " + (dir / "alias.rgn").string()},
        {bmp + " -o " + (dir / "." / "t.bmp").string(), "the picture " + bmp, "-o " + (dir / "." / "t.bmp").string()},
        // Of several collisions, the first in the order given (pictures that do not exist yet).
        {z + ".bmp " + z + ".gif " + y + ".bmp " + y + ".gif", "the region file " + z + ".rgn of " + z + ".bmp",
         "the region file " + z + ".rgn of " + z + ".gif"},
    };
    const std::string before = Slurp(bmp);
    for (const auto& c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        // The message names the two uses of the one file, the earlier one first, joined by "and".
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "zelvora-rgn: " + c.first + " and " + c.second + " are the same file")
            << c.args;
        // Five entries and x.rgn still reading "keep" show that nothing was created or overwritten
        // before the refusal.
        EXPECT_EQ(Entries(), 5u) << c.args;
        EXPECT_EQ(Slurp(x), "keep");
        EXPECT_EQ(Slurp(bmp), before);
    }
}

TEST_F(ToolTest, InfoSaysWhatIsWrong) {
    // Packs 32-bit words little-endian; the first eight words are the header: dwSize, iType,
    // nCount, nRgnSize and rcBound's left, top, right and bottom, each rectangle then taking four
    // more.
    auto le = [](std::initializer_list<uint32_t> words) {
        std::string s;
        for (uint32_t w : words)
            for (int k = 0; k < 4; ++k) s += char(uint8_t(w >> (8 * k)));
        return s;
    };
    // Stored as a word, this reads back as the signed left coordinate -1.
    const uint32_t minus1 = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        std::string says;  // in stderr for a refused file, in stdout for a non-canonical one
    } cases[] = {
        {"text.rgn", "Corrupt resource data.", 1, ": Region data is not valid: 22 bytes, fewer than the 32 of the header"},
        {"size.rgn", le({48, 1, 0, 0, 0, 0, 0, 0}), 1, ": Region data is not valid: dwSize is 48, not 32"},
        {"type.rgn", le({32, 2, 0, 0, 0, 0, 0, 0}), 1, ": Region data is not valid: iType is 2, not 1 (RDH_RECTANGLES)"},
        {"count.rgn", le({32, 1, 2, 32, 0, 0, 1, 1, 0, 0, 1, 1}), 1,
         ": Region data is not valid: nCount 2 needs 64 bytes, the file holds 48"},
        {"rgnsize.rgn", le({32, 1, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1}), 0, "  not canonical: nRgnSize is 0, not 16 x nCount = 16\n"},
        {"bound.rgn", le({32, 1, 1, 16, minus1, 0, 1, 1, 0, 0, 1, 1}), 0,
         "  not canonical: rcBound is (-1, 0, 1, 1), the region's bounds are (0, 0, 1, 1)\n"},
        {"trailing.rgn", le({32, 1, 1, 16, 0, 0, 1, 1, 0, 0, 1, 1}) + "xyz", 0, "  not canonical: 3 bytes follow the rectangles\n"},
        {"order.rgn", le({32, 1, 2, 32, 0, 0, 2, 1, 1, 0, 2, 1, 0, 0, 1, 1}), 0,
         "  not canonical: the 2 rectangles stored are not the region's own 1 (listed below)\n"},
    };
    // In count.rgn, nCount 2 needs 32 + 2 x 16 = 64 bytes, but the twelve words give 48. Files
    // that fail the size, type or count checks exit with 1; the others are read but reported as
    // not canonical and exit with 0.
    for (const auto& c : cases) {
        std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
        const std::string path = (dir / c.name).string();
        Result r = Run("--info " + path);
        EXPECT_EQ(r.status, c.status) << c.name;
        if (c.status) {
            EXPECT_EQ(r.err, "zelvora-rgn: " + path + c.says + "\n") << c.name;
        } else {
            EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << "\n" << r.out;
        }
        // Wherever a whole header is present, even in a refused file, the report prints its
        // fields.
        if (c.bytes.size() >= 32) {
            EXPECT_NE(r.out.find("  header: dwSize "), std::string::npos) << c.name;  // shown as stored
        }
    }
    // The header line prints rcBound as the file stores it, not the bounds worked out from the
    // rectangles.
    EXPECT_NE(Run("--info " + (dir / "bound.rgn").string()).out.find("rcBound (-1, 0, 1, 1)"), std::string::npos);
}

// Writes to /dev/full fail with ENOSPC, so the report cannot be written; the tool must say so on
// stderr and exit with 1 instead of 0.
TEST_F(ToolTest, AReportThatCannotBeWrittenFails) {
    std::string bmp = Copy("bmp/pal4.bmp", "t.bmp");
    ASSERT_EQ(Run(bmp).status, 0);
    std::string cmd = std::string(ZELVORA_BINARY_DIR) + "/tools/rgn/zelvora-rgn --info " + (dir / "t.rgn").string() +
                      " >/dev/full 2>" + (dir / "err").string();
    int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(Slurp(dir / "err"), "zelvora-rgn: standard output: No space left on device\n");
}

namespace {

// A BMP file of the given size whose header and colour table are all there is (the pixels the
// file lacks read as zero): a huge picture in a few bytes.
std::string HeaderOnlyBmp(int32_t width, int32_t height, uint16_t bitCount) {
    // The colour table has 2^bitCount entries of 4 bytes; for 1 bit, 14 + 40 + 8 = 62 bytes, the
    // size checked below, and for 8 bits, 14 + 40 + 1024 = 1078.
    const uint32_t colors = 1u << bitCount;
    const uint32_t offBits = 14 + 40 + 4 * colors;
    std::string b = "BM";
    auto le = [&](uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) b += char(uint8_t(v >> (8 * k)));
    };
    // With no pixel bytes, the file size equals the offset of the pixels.
    le(offBits, 4), le(0, 4), le(offBits, 4);                   // file size, reserved, offset of the pixels
    le(40, 4), le(uint32_t(width), 4), le(uint32_t(height), 4);  // info header size, width, height
    le(1, 2), le(bitCount, 2), le(0, 4), le(0, 4);               // planes, bits, BI_RGB, image size
    le(0, 4), le(0, 4), le(0, 4), le(0, 4);                      // resolution, colours used, important
    b += std::string(4 * colors, '\0');                          // an all-black colour table
    return b;
}

}  // namespace

// A picture whose output images or scan buffers cannot be allocated fails with the system's
// words, never a crash or a library's text, and leaves nothing behind. The memory runs out
// under an address-space limit of the child process.
TEST_F(ToolTest, PicturesBeyondMemoryAreOutOfSystemResources) {
#if defined(__SANITIZE_ADDRESS__)
    // The address-space limit below would stop an AddressSanitizer build before the picture is
    // read, so such builds skip the test.
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows (the plain build runs this)";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows (the plain build runs this)";
#endif
#endif
    // At 8 bits a 16000 x 16000 picture needs 256,000,000 bytes of pixels, but the file holds only
    // its header and colour table.
    std::ofstream(dir / "big.bmp", std::ios::binary) << HeaderOnlyBmp(16000, 16000, 8);   // 256 MB of pixels
    // The widest positive width with a single row at 1 bit.
    std::ofstream(dir / "wide.bmp", std::ios::binary) << HeaderOnlyBmp(2147483647, 1, 1);  // 62 bytes
    const std::string big = (dir / "big.bmp").string(), wide = (dir / "wide.bmp").string();
    ASSERT_EQ(Slurp(dir / "wide.bmp").size(), 62u);
    struct Case {
        std::string args, file;
    } cases[] = {
        {"--bitmap " + (dir / "b.png").string() + " " + big, big},  // 768 MB for the PNG's image
        {wide + " -o " + (dir / "w.rgn").string(), wide},           // the scan's bit rows
    };
    for (const auto& c : cases) {
        // prlimit caps the child's address space at 1,000,000,000 bytes, so allocations for these
        // pictures fail inside the tool.
        Result r = Run(c.args, "prlimit --as=1000000000 ");
        EXPECT_EQ(r.status, 1) << c.args << "\n" << r.err;
        EXPECT_EQ(r.err, "zelvora-rgn: " + c.file + ": Out of system resources\n") << c.args;
        // Only big.bmp and wide.bmp may remain: no PNG and no region file.
        EXPECT_EQ(Entries(), 2u) << c.args;
    }
}

// A region file is written band by band while the picture is scanned; a FIFO, which cannot
// be written out of order, gets the bytes built whole. Both hold the scanned region's bytes
// with every filter, the report counts its rectangles and bounds, and nothing else is left.
TEST_F(ToolTest, StreamedAndPipedRegionFilesHoldTheScannedRegion) {
    const std::string a = Copy("bmp/rgb24.bmp", "photo.bmp");
    const std::string out = (dir / "out.rgn").string(), fifo = (dir / "pipe.rgn").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string tool = std::string(ZELVORA_BINARY_DIR) + "/tools/rgn/zelvora-rgn";
    // Reads a signed 32-bit little-endian value at a byte offset and prints it; offset 8 is nCount
    // and 16 to 28 hold rcBound, so a negative bound prints with its sign.
    auto le32 = [](const std::string& b, size_t at) {
        return std::to_string(int32_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 |
                                      uint32_t(uint8_t(b[at + 3])) << 24));
    };
    const std::pair<const char*, int> filters[] = {{"dilate", sfDilate}, {"normal", sfNormal}, {"erode", sfErode}};
    for (auto [name, filter] : filters) {
        SCOPED_TRACE(name);
        const std::string expected = Expected(a, filter, true, 0);
        // A regular file as -o takes the band-by-band path; its bytes must match the reference for
        // each filter.
        Result r = Run(std::string("--filter ") + name + " " + a + " -o " + out);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Slurp(out), expected);
        const std::string size = std::to_string(QImage(a.c_str()).width()) + "x" + std::to_string(QImage(a.c_str()).height());
        EXPECT_EQ(r.out, a + ": " + size + " picture -> " + out + " (" + le32(expected, 8) + " rectangles, bounds (" +
                             le32(expected, 16) + ", " + le32(expected, 20) + ", " + le32(expected, 24) + ", " +
                             le32(expected, 28) + "))\n");

        const std::string got = (dir / "got").string();
        // cat reads the FIFO in the background into got while the tool writes to it; wait then
        // lets cat finish before got is read. The && means a failing tool gives a non-zero status.
        const std::string piped = "cat " + fifo + " >" + got + " & " + tool + " --filter " + name + " " + a + " -o " +
                                  fifo + " >/dev/null && wait";
        ASSERT_EQ(std::system(piped.c_str()), 0);
        EXPECT_EQ(Slurp(got), expected);
        fs::remove(got);
        // The got copy was removed just before, so only these three remain.
        EXPECT_EQ(Entries(), 3u);  // the picture, the file and the FIFO
    }
    // A missing folder for the streamed file gives the create error and leaves no partial file.
    const std::string missing = (dir / "no/such/dir/x.rgn").string();
    Result r = Run(a + " -o " + missing);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zelvora-rgn: " + missing + ": Cannot create file: No such file or directory\n");
    EXPECT_EQ(Entries(), 3u);
}

// An empty (0 x 0) picture, as a zero-byte BMP file gives, scans to the empty region; a PNG
// cannot be empty, so --mask and --bitmap refuse it and then nothing is written at all.
TEST_F(ToolTest, AnEmptyPictureGivesTheEmptyRegionAndNoPng) {
    // Creates a zero-byte file.
    std::ofstream(dir / "empty.bmp").flush();
    const std::string empty = (dir / "empty.bmp").string();
    for (const std::string option : {"--mask", "--bitmap"}) {
        const std::string png = (dir / "out.png").string();
        Result r = Run(option + " " + png + " " + empty);
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.err, "zelvora-rgn: " + png + ": An empty picture gives no PNG\n") << option;
        // Only empty.bmp is left: neither the refused PNG nor a region file.
        EXPECT_EQ(Entries(), 1u) << option;
    }
    Result r = Run(empty);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string emptyRegion = Slurp(dir / "empty.rgn");
    ASSERT_EQ(emptyRegion.size(), 32u);
    // The empty region is a header alone: dwSize 32, iType 1 and nCount 0.
    EXPECT_EQ(emptyRegion.substr(0, 12), std::string("\x20\0\0\0\x01\0\0\0\0\0\0\0", 12));
}

// --- batches and exports ---------------------------------------------------------------------

namespace {

// A region as a region file in dir.
std::string WriteRegion(const fs::path& path, const Region& region) {
    // Writes the region's bytes to the path and returns it as a string.
    auto bytes = region.ToBytes();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

// Each '#' becomes a 1 x 1 rectangle at its column and row, moved by (dx, dy), and FromRects
// builds one region of them all.
Region FromRows(const std::vector<std::string>& rows, int dx = 0, int dy = 0) {
    std::vector<RECT> rects;
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') rects.push_back({int32_t(x) + dx, int32_t(y) + dy, int32_t(x) + dx + 1, int32_t(y) + dy + 1});
    return Region::FromRects(rects);
}

// A linear congruential generator steps once per pixel, and a set top bit puts the pixel in the
// region, so one seed always gives the same pattern of about half the pixels.
Region NoiseRegion(int w, int h, unsigned seed) {
    std::vector<RECT> rects;
    uint32_t state = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            if (state >> 31) rects.push_back({x, y, x + 1, y + 1});
        }
    return Region::FromRects(rects);
}

// Rasterises an SVG file with rsvg-convert at one pixel per unit and compares its coverage
// with the region, pixel by pixel, over the SVG's view from (left, top).
::testing::AssertionResult RasterisesTo(const fs::path& svg, const Region& region, int32_t left, int32_t top) {
    // The rendering must be exactly the view's size, from (left, top) to the region's right and
    // bottom, and each pixel fully opaque inside the region and fully transparent outside, so any
    // antialiased edge fails.
    fs::path png = svg;
    png += ".png";
    std::string cmd = "rsvg-convert '" + svg.string() + "' -o '" + png.string() + "'";
    if (std::system(cmd.c_str()) != 0) return ::testing::AssertionFailure() << cmd << " failed";
    QImage image(QString::fromStdString(png.string()));
    if (image.isNull()) return ::testing::AssertionFailure() << "no picture from " << cmd;
    image = image.convertToFormat(QImage::Format_ARGB32);
    RECT b = region.Bounds();
    if (image.width() != b.right - left || image.height() != b.bottom - top)
        return ::testing::AssertionFailure() << "rendered " << image.width() << "x" << image.height();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            int alpha = qAlpha(image.pixel(x, y));
            bool inside = region.Contains(x + left, y + top);
            if (alpha != (inside ? 255 : 0))
                return ::testing::AssertionFailure() << "pixel (" << x + left << ", " << y + top << ") alpha " << alpha
                                                     << ", region " << inside;
        }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(ToolTest, SvgAndCssOutlinesRasteriseToTheRegion) {
    struct Case {
        const char* name;
        Region region;
    } cases[] = {
        {"hidden-hole", FromRows({"..####..", "########", "###..###", "##.##.##", "###..###", "########", "..####.."})},
        {"diagonal", FromRows({"#....", ".#...", "..#..", "...#.", "....#"}, -2, -1)},
        {"noise", NoiseRegion(97, 61, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string rgn = WriteRegion(dir / (std::string(c.name) + ".rgn"), c.region);
        RECT b = c.region.Bounds();
        // The view starts at the origin unless the region reaches below zero: the diagonal case
        // has bounds (-2, -1, 3, 4), so left is -2, top is -1 and the view is 5 x 5.
        int32_t left = std::min(0, b.left), top = std::min(0, b.top);

        ASSERT_EQ(Run("--export svg " + rgn).status, 0);
        EXPECT_TRUE(RasterisesTo(dir / (std::string(c.name) + ".svg"), c.region, left, top));

        ASSERT_EQ(Run("--export css " + rgn).status, 0);
        std::string css = Slurp(dir / (std::string(c.name) + ".css"));
        // The path data follows the 15 characters of path(evenodd, " and ends at the next closing
        // quote and parenthesis.
        size_t from = css.find("path(evenodd, \""), to = css.find("\")", from);
        ASSERT_NE(to, std::string::npos) << css;
        std::string d = css.substr(from + 15, to - from - 15);
        // Wraps the CSS path data in an SVG with the same view and even-odd fill, so it can be
        // checked like the SVG export.
        std::ofstream(dir / "css.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << b.right - left
                                       << "\" height=\"" << b.bottom - top << "\" viewBox=\"" << left << " " << top << " "
                                       << b.right - left << " " << b.bottom - top << "\"><path fill-rule=\"evenodd\" d=\"" << d
                                       << "\"/></svg>";
        EXPECT_TRUE(RasterisesTo(dir / "css.svg", c.region, left, top));
    }
}

TEST_F(ToolTest, BatchIntoAFolderOnAllCoresWritesWhatSingleRunsWrite) {
    // Six pictures of different formats make one batch.
    std::vector<std::string> pictures = {Copy("bmp/pal4.bmp", "a.bmp"),   Copy("ico/icon16.ico", "b.ico"),
                                         Copy("bmp/rgb24.bmp", "c.bmp"),   Copy("gif/transparent.gif", "d.gif"),
                                         Copy("png/im-rgba8.png", "e.png"), Copy("jpeg/rgb.jpg", "f.jpg")};
    std::string all;
    for (const auto& p : pictures) all += " " + p;
    fs::create_directories(dir / "batch");
    for (const char* jobs : {"1", "3"}) {
        // The trailing slash makes -o a folder; the batch is run on one job and on three.
        Result r = Run(std::string("-j ") + jobs + all + " -o " + (dir / "batch").string() + "/");
        ASSERT_EQ(r.status, 0) << r.err;
        // Reports come in the order the pictures were given.
        size_t at = 0;
        for (const auto& p : pictures) {
            size_t found = r.out.find(p + ":", at);
            ASSERT_NE(found, std::string::npos) << r.out;
            at = found;
        }
        // Each file of the batch must equal the region file a single run writes for the same
        // picture.
        for (const auto& p : pictures) {
            std::string name = fs::path(p).stem().string() + ".rgn";
            ASSERT_EQ(Run(p + " -o " + (dir / "single.rgn").string()).status, 0);
            EXPECT_EQ(Slurp(dir / "batch" / name), Slurp(dir / "single.rgn")) << name << " with -j " << jobs;
        }
        // The folder is emptied for the next jobs setting.
        fs::remove_all(dir / "batch");
        fs::create_directories(dir / "batch");
    }
    // Exports go to the folder too; a failing picture fails the run but not the others.
    std::string broken = (dir / "broken.png").string();
    std::ofstream(broken) << "not a png";
    // The broken file is the only one named in stderr, the run exits with 1, and every other
    // picture still gets its SVG.
    Result r = Run("--export svg -j 2" + all + " " + broken + " -o " + (dir / "batch").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zelvora-rgn: " + broken + ": PNG error: Not a PNG file\n");
    for (const auto& p : pictures) EXPECT_TRUE(fs::exists(dir / "batch" / (fs::path(p).stem().string() + ".svg"))) << p;
}

// Help goes to stdout only. An unknown export format, a job count of zero or non-numeric, two
// pictures into one file and a missing output folder are usage errors: exit 2, a message on stderr
// and nothing on stdout.
TEST_F(ToolTest, VersionHelpAndUsageErrors) {
    Result version = Run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("zelvora-rgn (Zelvora) ", 0), 0u) << version.out;
    Result help = Run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--export svg|css|c"), std::string::npos);
    EXPECT_TRUE(help.err.empty());
    std::string a = Copy("bmp/pal4.bmp", "a.bmp"), b = Copy("bmp/rgb24.bmp", "b.bmp");
    for (std::string args : {"--export png " + a, "-j 0 " + a, "-j many " + a, a + " " + b + " -o " + (dir / "x.rgn").string(),
                             a + " -o " + (dir / "nofolder/").string()}) {
        Result r = Run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.err.rfind("zelvora-rgn: ", 0), 0u) << args << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << args;
    }
}

// A file of a batch that cannot be put in place fails the run with a message naming it; the
// other pictures are converted and reported, and no temporary is left. The faults are the
// system's answers to the calls that save files, preloaded into the tool.
TEST_F(ToolTest, ABatchFileThatCannotBePutInPlaceFailsTheRun) {
    fs::create_directories(dir / "good");
    fs::create_directories(dir / "bad");
    const std::string a = Copy("bmp/pal4.bmp", "good/a.bmp"), b = Copy("bmp/rgb24.bmp", "bad/b.bmp"),
                      c = Copy("ico/icon16.ico", "good/c.ico");
    const fs::path outA = dir / "good" / "a.rgn", outB = dir / "bad" / "b.rgn", outC = dir / "good" / "c.rgn";
    struct Case {
        std::string fault, message;
        // For the folder fsync fault the renamed file exists, so the bad folder holds the picture
        // and the region file.
        bool written;  // the file is in place, but may not be on disk
    } cases[] = {
        {"fsync-file:/bad/:" + std::to_string(EIO), "Cannot write file: " + std::string(std::strerror(EIO)), false},
        {"rename:/bad/:" + std::to_string(EACCES), "Cannot create file: " + std::string(std::strerror(EACCES)), false},
        {"fsync-folder:/bad:" + std::to_string(EIO), "Cannot write file: " + std::string(std::strerror(EIO)), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fault);
        // The prefix sets the two environment variables for the tool alone: the fault to inject
        // and the library to preload.
        Result r = Run("-j 2 " + a + " " + b + " " + c,
                       "ZELVORA_SAVE_FAULT=" + k.fault + " LD_PRELOAD=" + std::string(ZELVORA_SAVE_FAULTS) + " ");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "zelvora-rgn: " + outB.string() + ": " + k.message + "\n");
        EXPECT_NE(r.out.find(a + ": "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c + ": "), std::string::npos) << r.out;
        // The failed picture gets no report line, but both of the others are converted and
        // reported.
        EXPECT_EQ(r.out.find(b + ": "), std::string::npos) << r.out;
        EXPECT_EQ(Slurp(outA), Expected(a, sfNormal, true, 0));
        EXPECT_EQ(Slurp(outC), Expected(c, sfNormal, true, 0));
        EXPECT_EQ(fs::exists(outB), k.written);
        auto entries = [&](const char* folder) {
            return std::distance(fs::directory_iterator(dir / folder), fs::directory_iterator());
        };
        EXPECT_EQ(entries("good"), 4);  // two pictures, two region files
        // Without the written file, the bad folder holds just its picture, so no temporary was
        // left there.
        EXPECT_EQ(entries("bad"), k.written ? 2 : 1);
        fs::remove(outA), fs::remove(outB), fs::remove(outC);
    }
}
