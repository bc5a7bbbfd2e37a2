// Helpers shared by the imaging tests: fixture paths, PPM references, temporary folders.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zelvora/imaging/bitmap.h"

namespace zelvora::test {

inline std::string Fixture(const std::string& name) { return std::string(ZELVORA_TEST_DATA) + "/" + name; }

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A binary PPM (P6, maxval 255) as written by ImageMagick: width, height, RGB bytes.
struct Ppm {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    TColor At(int x, int y) const {
        const uint8_t* p = &rgb[size_t(3 * (y * width + x))];
        return RGB(p[0], p[1], p[2]);
    }
};

inline Ppm ReadPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    Ppm ppm;
    in >> magic >> ppm.width >> ppm.height >> maxval;
    in.get();
    ppm.rgb.resize(size_t(3 * ppm.width * ppm.height));
    in.read(reinterpret_cast<char*>(ppm.rgb.data()), std::streamsize(ppm.rgb.size()));
    EXPECT_EQ(magic, "P6") << path;
    EXPECT_EQ(maxval, 255) << path;
    return ppm;
}

// A fresh folder for the running test, removed afterwards.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        path = std::filesystem::temp_directory_path() /
               ("zelvora-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// Expects message as the text of the exception of type E that f raises.
template <class E, class F>
void ExpectError(F&& f, const std::string& message, const std::string& story) {
    try {
        f();
        ADD_FAILURE() << story << ": no error";
    } catch (const E& e) {
        EXPECT_EQ(std::string(e.what()), message) << story;
    } catch (const std::exception& e) {
        ADD_FAILURE() << story << ": unexpected " << e.what();
    }
}

}  // namespace zelvora::test
