#include "zelvora/net/proxy_settings.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "zelvora/platform/inifile.h"

namespace zelvora {
namespace {

const char* const kSection = "SectionData";

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// A whole decimal 32-bit number, or false.
bool ToInt(const std::string& text, int32_t& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    value = int32_t(v);
    return true;
}

}  // namespace

bool TProxySettings::Used() const { return Upper(ProxyUse) == "YES"; }

std::string SettingsFileNameFor(const std::string& folder, const std::string& executablePath) {
    std::string name = executablePath.substr(executablePath.rfind('/') + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return folder + "/" + name + ".ini";
}

void ApplyInternetSettings(const platform::TInternetSettings& platform, TProxySettings& settings) {
    using platform::TRegistryValue;
    const TRegistryValue& enable = platform.ProxyEnable;
    if (enable.Kind == TRegistryValue::rvDWord && enable.DWord == 1) settings.ProxyUse = "Yes";
    if (enable.Kind == TRegistryValue::rvBinary && enable.Binary.size() <= 4) {
        uint32_t v = 0;
        for (size_t i = 0; i < enable.Binary.size(); ++i) v |= uint32_t(enable.Binary[i]) << (8 * i);
        if (v == 1) settings.ProxyUse = "Yes";
    }
    if (platform.ProxyServer.Kind != TRegistryValue::rvString || platform.ProxyServer.String.empty()) return;
    const std::string& server = platform.ProxyServer.String;
    const size_t http = Upper(server).find("HTTP=");
    if (http == std::string::npos) return;  // one proxy for all protocols: not taken
    // The entry ends at the first ";": a host without a port in a list of entries must not
    // take the next entry's text with it.
    std::string rest = server.substr(http + 5);
    rest.resize(std::min(rest.size(), rest.find(';')));
    const size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        settings.ProxyHost = rest.substr(0, colon);
        const std::string port = rest.substr(colon + 1);
        if (!port.empty() && !ToInt(port, settings.ProxyPort)) settings.ProxyPort = 80;
    } else {
        settings.ProxyHost = rest;
    }
}

TProxySettings LoadProxySettings(const std::string& fileName, const platform::TInternetSettings& platform) {
    TProxySettings settings;
    platform::TIniFile ini(fileName);
    if (ini.SectionExists(kSection)) {
        settings.ProxyHost = ini.ReadString(kSection, "ProxyHost", "");
        settings.ProxyPort = ini.ReadInteger(kSection, "ProxyPort", 80);
        settings.ProxyUse = ini.ReadString(kSection, "ProxyUse", "Yes");
        return settings;
    }
    ApplyInternetSettings(platform, settings);
    return settings;
}

void SaveProxySettings(const std::string& fileName, const TProxySettings& settings) {
    platform::TIniFile ini(fileName);
    ini.WriteString(kSection, "ProxyHost", settings.ProxyHost);
    ini.WriteInteger(kSection, "ProxyPort", settings.ProxyPort);
    ini.WriteString(kSection, "ProxyUse", settings.ProxyUse);
}

TProxyDialogValues ToDialog(const TProxySettings& settings) {
    return {settings.ProxyHost, settings.ProxyPort, settings.Used()};
}

void FromDialog(const TProxyDialogValues& values, TProxySettings& settings) {
    settings.ProxyHost = values.Server;
    settings.ProxyPort = values.Port;
    settings.ProxyUse = values.Use ? "Yes" : "No";
}

TProxySettings& ProgramProxySettings() {
    static TProxySettings settings;
    return settings;
}

const std::string& ProgramSettingsFileName() {
    static const std::string name =
        SettingsFileNameFor(platform::ProgramFolder(platform::TFolderUse::fuConfig), platform::ExecutablePath());
    return name;
}

void LoadProgramProxySettings() {
    ProgramProxySettings() = LoadProxySettings(ProgramSettingsFileName(), platform::ReadInternetSettings());
}

void SaveProgramProxySettings() { SaveProxySettings(ProgramSettingsFileName(), ProgramProxySettings()); }

}  // namespace zelvora
