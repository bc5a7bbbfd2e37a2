// Where the program keeps its files, and the per-user Internet proxy settings.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelvora::platform {

// The running program's file (from /proc/self/exe).
std::string ExecutablePath();

enum class TFolderUse { fuConfig, fuCache };
// "The program's folder" for files the program writes: the executable's folder when the
// program may write there; otherwise $XDG_CONFIG_HOME/zelvora (settings) or
// $XDG_CACHE_HOME/zelvora (cached documents), created when missing. ZELVORA_PROGRAM_FOLDER,
// when set, names the folder for both uses instead (a test's own folder, a portable copy).
// Ends without "/".
std::string ProgramFolder(TFolderUse use);

// A value as the Windows registry holds one; Kind tells which member is valid.
struct TRegistryValue {
    enum TKind { rvNone, rvDWord, rvBinary, rvString } Kind = rvNone;
    uint32_t DWord = 0;
    std::vector<uint8_t> Binary;
    std::string String;
};

// The per-user Internet settings "ProxyEnable" and "ProxyServer", made from the proxy variables
// of the environment: http_proxy (or HTTP_PROXY) gives the entry "http=host:port", all_proxy
// (or ALL_PROXY) one proxy for every protocol ("host:port"), or "socks=host:port" when its
// scheme is socks*. Both together make a list ("http=a:1;socks=b:2"). "ProxyEnable" is the
// 32-bit 1 when "ProxyServer" is not empty; both are absent when no variable is set. Schemes,
// user names, passwords and paths of the variables are dropped.
struct TInternetSettings {
    TRegistryValue ProxyEnable;
    TRegistryValue ProxyServer;
};
TInternetSettings InternetSettingsFromEnvironment(const std::function<const char*(const char*)>& getenv);
TInternetSettings ReadInternetSettings();

}  // namespace zelvora::platform
