// zelvora-rgn from the outside: outputs, messages, exit codes, and no output left on errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "zelvora/imaging/picture.h"
#include "zelvora/region/scanner.h"

using namespace zelvora;
namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ToolTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zelvora-rgn-tool-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    Result Run(const std::string& args) {
        std::string cmd = std::string(ZELVORA_BINARY_DIR) + "/tools/rgn/zelvora-rgn " + args + " >" +
                          (dir / "stdout").string() + " 2>" + (dir / "stderr").string();
        int raw = std::system(cmd.c_str());
        Result r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = Slurp(dir / "stdout");
        r.err = Slurp(dir / "stderr");
        fs::remove(dir / "stdout");
        fs::remove(dir / "stderr");
        return r;
    }
    std::string Copy(const std::string& fixture, const std::string& name) {
        fs::copy_file(std::string(ZELVORA_SOURCE_DIR) + "/imaging/tests/data/" + fixture, dir / name);
        return (dir / name).string();
    }
    size_t Entries() { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
};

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

TEST_F(ToolTest, WritesTheSuggestedRegionFileBesideEachPicture) {
    std::string a = Copy("bmp/pal4.bmp", "shapes.bmp");
    std::string b = Copy("ico/icon16.ico", "logo.ico");
    Result r = Run(a + " " + b);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp(dir / "shapes.rgn"), Expected(a, sfNormal, true, 0));
    EXPECT_EQ(Slurp(dir / "logo.rgn"), Expected(b, sfNormal, true, 0));
    EXPECT_NE(r.out.find("shapes.rgn"), std::string::npos);
}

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

TEST_F(ToolTest, ErrorsPrintTheMessageAndLeaveNothing) {
    std::string webp = Copy("bmp/pal4.bmp", "photo.webp");
    std::string wmf = Copy("metafile/placeable.wmf", "drawing.wmf");
    std::string bmp = Copy("bmp/pal4.bmp", "ok.bmp");
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {webp, 1, "Unknown picture file extension (.webp)\n"},
        {wmf, 1, "Cannot assign a TMetafile to a TBitmap\n"},
        {(dir / "missing.bmp").string(), 1, "Cannot open file " + (dir / "missing.bmp").string() + "\n"},
        {bmp + " -o " + (dir / "no/such/dir/x.rgn").string() + " --mask " + (dir / "x.png").string(), 1,
         "Cannot create file " + (dir / "no/such/dir/x.rgn").string() + "\n"},
        {"--transparent 12345 " + bmp, 2, ""},
        {bmp + " " + bmp + " -o " + (dir / "two.rgn").string(), 2, ""},
    };
    size_t before = Entries();
    for (const auto& c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        if (!c.message.empty()) {
            EXPECT_EQ(r.err, c.message) << c.args;
        }
        EXPECT_EQ(Entries(), before) << c.args;
    }
}

TEST_F(ToolTest, InfoShowsHeaderAndRectangles) {
    std::string a = Copy("bmp/pal4.bmp", "shapes.bmp");
    ASSERT_EQ(Run(a).status, 0);
    Result r = Run("--info " + (dir / "shapes.rgn").string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("21 rectangles, bounds (2, 2, 37, 23)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  (2, 2, "), std::string::npos) << r.out;

    std::ofstream(dir / "corrupt.rgn") << "Corrupt resource data.";
    r = Run("--info " + (dir / "corrupt.rgn").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Region data is not valid: " + (dir / "corrupt.rgn").string() + "\n");
}
