#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "zelvora/region/region_file.h"

using namespace zelvora;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("zelvora-rgn-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    size_t Entries() const { return size_t(std::distance(fs::directory_iterator(path), fs::directory_iterator())); }
};

std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(RegionFile, ReplacesAnExistingFileWhole) {
    TempDir dir;
    fs::path file = dir.path / "shape.rgn";
    std::ofstream(file) << std::string(1000, 'x');
    HRGN rgn = CreateRectRgn(0, 0, 3, 2);
    WriteRegionFile(rgn, file.string());
    auto bytes = ReadAll(file);
    EXPECT_EQ(bytes.size(), 48u);
    EXPECT_EQ(bytes, RegionToBytes(rgn));
    EXPECT_EQ(dir.Entries(), 1u);  // no temporary file left
    EXPECT_TRUE(PtInRegion(rgn, 2, 1));  // the region stays the caller's
    DeleteObject(rgn);
}

TEST(RegionFile, CannotCreateNamesTheFile) {
    TempDir dir;
    HRGN rgn = CreateRectRgn(0, 0, 1, 1);
    std::string missing = (dir.path / "no-such-folder" / "a.rgn").string();
    try {
        WriteRegionFile(rgn, missing);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + missing);
    }
    // A folder of that name cannot be replaced either.
    fs::create_directory(dir.path / "taken.rgn");
    EXPECT_THROW(WriteRegionFile(rgn, (dir.path / "taken.rgn").string()), EFCreateError);
    DeleteObject(rgn);
}

TEST(RegionFile, AShortWriteIsAnErrorAndLeavesTheOldFile) {
    TempDir dir;
    fs::path file = dir.path / "old.rgn";
    std::ofstream(file) << "previous content";
    // The child may store at most 40 bytes per file, as on a disk that fills up: an 80-byte
    // region cannot be written.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{40, 40};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        HRGN rgn = CreateRectRgn(0, 0, 3, 2);
        HRGN more = CreateRectRgn(0, 2, 1, 3);
        CombineRgn(rgn, rgn, more, RGN_OR);
        try {
            WriteRegionFile(rgn, file.string());
        } catch (const ERegionWriteError& e) {
            std::string text = e.what();
            ::_exit(text.find("Cannot write file " + file.string()) == 0 ? 0 : 2);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    auto bytes = ReadAll(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "previous content");
    EXPECT_EQ(dir.Entries(), 1u);
}
