// The proxy settings of the update check: host, port and whether to use them, loaded from the
// program's settings file at start (or, the first time, from the platform's per-user Internet
// settings), edited in the settings dialog and written back at the end.
#pragma once

#include <cstdint>
#include <string>

#include "zelvora/platform/settings.h"

namespace zelvora {

struct TProxySettings {
    std::string ProxyHost;
    int32_t ProxyPort = 80;
    std::string ProxyUse = "No";  // "Yes" in any letter case means use the proxy
    bool Used() const;
};

// The settings file: folder + the program's file name in lower case with ".ini" in place of
// its extension (a name without one gets ".ini" appended): "zelvora" gives "zelvora.ini".
std::string SettingsFileNameFor(const std::string& folder, const std::string& executablePath);

// Reads the settings file; without a section "SectionData" the values start empty / 80 / "No"
// and the platform's Internet settings ("ProxyEnable", "ProxyServer") fill them.
TProxySettings LoadProxySettings(const std::string& fileName, const platform::TInternetSettings& platform);
// Fills settings from the platform's values; missing or unusable values change nothing.
void ApplyInternetSettings(const platform::TInternetSettings& platform, TProxySettings& settings);
// Writes the three values to section "SectionData"; raises EIniFileException when it cannot.
void SaveProxySettings(const std::string& fileName, const TProxySettings& settings);

// What the settings dialog shows, and what it gives back on OK.
struct TProxyDialogValues {
    std::string Server;
    int32_t Port = 0;
    bool Use = false;
};
TProxyDialogValues ToDialog(const TProxySettings& settings);
void FromDialog(const TProxyDialogValues& values, TProxySettings& settings);

// The program's settings, one set per process: LoadProgramProxySettings computes the file
// name once (in the program's folder) and reads it; SaveProgramProxySettings writes it back.
TProxySettings& ProgramProxySettings();
void LoadProgramProxySettings();
void SaveProgramProxySettings();
const std::string& ProgramSettingsFileName();

}  // namespace zelvora
