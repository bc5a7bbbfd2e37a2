/*
 * Checks how proxy settings are loaded. Without a settings file, LoadProxySettings parses the
 * platform's enable value and server list. A file with a [SectionData] section takes precedence
 * over those values. Saving and loading round-trip through that file, and ToDialog and FromDialog
 * convert to and from the dialog's values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "zelvora/net/proxy_settings.h"

using namespace zelvora;
using platform::TInternetSettings;
using platform::TRegistryValue;
namespace fs = std::filesystem;

namespace {

// Builders for platform values of each kind. A default-constructed TRegistryValue is a value that
// is not set.
TRegistryValue DWord(uint32_t v) {
    TRegistryValue r;
    r.Kind = TRegistryValue::rvDWord;
    r.DWord = v;
    return r;
}
TRegistryValue Binary(std::vector<uint8_t> v) {
    TRegistryValue r;
    r.Kind = TRegistryValue::rvBinary;
    r.Binary = std::move(v);
    return r;
}
TRegistryValue String(std::string v) {
    TRegistryValue r;
    r.Kind = TRegistryValue::rvString;
    r.String = std::move(v);
    return r;
}

// Without a settings file the platform's values fill the settings.
TEST(ProxySettings, PlatformValuesAreParsedAsTheInternetSettings) {
    // Each row gives the platform's enable value and server value, and the host, port and use text
    // expected from them.
    struct Row {
        const char* story;
        TRegistryValue enable, server;
        std::string host;
        int32_t port;
        std::string use;
    } rows[] = {
        {"nothing set", {}, {}, "", 80, "No"},
        {"entry list with http and ProxyEnable 1", DWord(1), String("ftp=f:21;http=proxyhost:8080;https=s:443"), "proxyhost", 8080, "Yes"},
        {"HTTP= in another case, host without port", DWord(0), String("Http=proxyhost"), "proxyhost", 80, "No"},
        {"host without port ends at ; (the next entry's port is not taken)", {}, String("http=proxyhost;https=s:1"), "proxyhost", 80, "No"},
        {"one proxy for all protocols is not taken", DWord(1), String("allhost:3128"), "", 80, "Yes"},
        {"port text that is not a number", {}, String("http=h:80x"), "h", 80, "No"},
        {"empty port text keeps 80", {}, String("http=h:;x"), "h", 80, "No"},
        {"ProxyEnable as four bytes", Binary({1, 0, 0, 0}), {}, "", 80, "Yes"},
        {"ProxyEnable as one byte", Binary({1}), {}, "", 80, "Yes"},
        {"ProxyEnable bytes longer than four are ignored", Binary({1, 0, 0, 0, 0}), {}, "", 80, "No"},
        {"ProxyEnable 2 is not 1", DWord(2), {}, "", 80, "No"},
        {"ProxyServer of the wrong kind is ignored", {}, DWord(5), "", 80, "No"},
    };
    // No file is created at this path, so only the platform values count.
    const std::string missing = (fs::temp_directory_path() / "zv-no-such-settings.ini").string();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.story);
        // The results show that the port falls back to 80 unless an "http=" entry has a numeric
        // port. Use is "Yes" only when the enable value is 1.
        const TProxySettings s = LoadProxySettings(missing, TInternetSettings{row.enable, row.server});
        EXPECT_EQ(s.ProxyHost, row.host);
        EXPECT_EQ(s.ProxyPort, row.port);
        EXPECT_EQ(s.ProxyUse, row.use);
    }
}

TEST(ProxySettings, FileWinsOverThePlatformAndRoundTrips) {
    const fs::path dir = fs::temp_directory_path() / ("zv-proxy-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The file is the program's name in lower case with ".ini", in the given folder. Any ".exe"
    // extension is dropped first.
    const std::string file = SettingsFileNameFor(dir.string(), "/opt/zelvora/Zelvora");
    EXPECT_EQ(file, (dir / "zelvora.ini").string());
    EXPECT_EQ(SettingsFileNameFor("/f", "/x/Zelvora.exe"), "/f/zelvora.ini");
    const TInternetSettings platform{DWord(1), String("http=platform:1")};

    // A section without ProxyUse means the proxy is used.
    std::ofstream(file) << "[SectionData]\nProxyHost=filehost\n";
    TProxySettings s = LoadProxySettings(file, platform);
    EXPECT_EQ(s.ProxyHost, "filehost");
    EXPECT_EQ(s.ProxyPort, 80);
    EXPECT_EQ(s.ProxyUse, "Yes");
    EXPECT_TRUE(s.Used());
    // Used compares against "yes" in any letter case.
    for (const char* yes : {"yes", "YES", "yEs"}) EXPECT_TRUE((TProxySettings{"", 80, yes}.Used()));
    EXPECT_FALSE((TProxySettings{"", 80, "No"}.Used()));

    // The dialog takes ports up to 99999; the value is kept as it is.
    FromDialog({"edited", 99999, false}, s);
    // Saving writes all three keys in this order, even "No" for use.
    SaveProxySettings(file, s);
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "[SectionData]\nProxyHost=edited\nProxyPort=99999\nProxyUse=No\n");
    // The platform still says enabled with host "platform", yet the saved file's values come back
    // unchanged.
    const TProxySettings back = LoadProxySettings(file, platform);
    EXPECT_EQ(back.ProxyHost, "edited");
    EXPECT_EQ(back.ProxyPort, 99999);
    EXPECT_EQ(back.ProxyUse, "No");
    // Use "No" becomes an unchecked box, and the port is shown exactly as stored.
    const TProxyDialogValues shown = ToDialog(back);
    EXPECT_EQ(shown.Server, "edited");
    EXPECT_EQ(shown.Port, 99999);
    EXPECT_FALSE(shown.Use);
    fs::remove_all(dir);
}

}  // namespace
