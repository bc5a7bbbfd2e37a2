#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "zelvora/platform/inifile.h"

namespace zelvora::platform {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zv-ini-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        path_ = (dir_ / "zelvora.ini").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string Text() {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
    std::string path_;
};

TEST_F(IniFileTest, MissingFileReadsEmptyAndWritingCreatesIt) {
    TIniFile ini(path_);
    EXPECT_FALSE(ini.SectionExists("SectionData"));
    EXPECT_EQ(ini.ReadString("SectionData", "ProxyHost", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadInteger("SectionData", "ProxyPort", 80), 80);
    ini.WriteString("SectionData", "ProxyHost", "proxy.local");
    ini.WriteInteger("SectionData", "ProxyPort", 8080);
    EXPECT_EQ(Text(), "[SectionData]\nProxyHost=proxy.local\nProxyPort=8080\n");
    ini.WriteString("SectionData", "ProxyHost", "other");
    EXPECT_EQ(Text(), "[SectionData]\nProxyHost=other\nProxyPort=8080\n");
}

TEST_F(IniFileTest, ReadsAsThePrivateProfileDoes) {
    Write("; comment\r\n[other]\nProxyHost=wrong\n[ sectiondata ]\r\n  proxyhost =  \"quoted host\"  \r\n"
          "ProxyPort=0x1F90\nBad=12abc\nNeg=-5\nHuge=99999999999\nEmpty=\n");
    TIniFile ini(path_);
    EXPECT_TRUE(ini.SectionExists("SectionData"));
    EXPECT_EQ(ini.ReadString("SectionData", "ProxyHost", ""), "quoted host");
    EXPECT_EQ(ini.ReadInteger("SectionData", "ProxyPort", 80), 8080);
    EXPECT_EQ(ini.ReadInteger("SectionData", "Bad", 80), 80);
    EXPECT_EQ(ini.ReadInteger("SectionData", "Neg", 80), -5);
    EXPECT_EQ(ini.ReadInteger("SectionData", "Huge", 80), 80);
    EXPECT_EQ(ini.ReadString("SectionData", "Empty", "d"), "");
    EXPECT_EQ(ini.ReadString("SectionData", "Missing", "d"), "d");
}

TEST_F(IniFileTest, WritingKeepsEverythingElse) {
    Write("; keep me\n[a]\nx=1\n\n[SectionData]\nProxyHost=h\n\n[b]\ny=2\n");
    TIniFile ini(path_);
    ini.WriteString("sectiondata", "ProxyUse", "Yes");
    ini.WriteString("a", "x", "3");
    EXPECT_EQ(Text(), "; keep me\n[a]\nx=3\n\n[SectionData]\nProxyHost=h\nProxyUse=Yes\n\n[b]\ny=2\n");
}

TEST_F(IniFileTest, OversizedOrUnwritableFilesAreRefusedWithoutLoss) {
    Write("[SectionData]\nProxyHost=h\n" + std::string(2 << 20, ';'));
    const std::string before = Text();
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadString("SectionData", "ProxyHost", "d"), "d");
    EXPECT_THROW(ini.WriteString("SectionData", "ProxyHost", "x"), EIniFileException);
    EXPECT_EQ(Text(), before);
    TIniFile nowhere((dir_ / "missing-folder" / "zelvora.ini").string());
    try {
        nowhere.WriteString("SectionData", "ProxyHost", "x");
        FAIL();
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + nowhere.FileName());
    }
}

}  // namespace
}  // namespace zelvora::platform
