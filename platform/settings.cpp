#include "zelvora/platform/settings.h"

#include <cstdlib>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvora::platform {

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

std::string ProgramFolder(TFolderUse use) {
    if (const char* chosen = std::getenv("ZELVORA_PROGRAM_FOLDER"); chosen && *chosen) {
        std::string folder = chosen;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        mkdir(folder.c_str(), 0700);
        return folder;
    }
    const std::string exe = ExecutablePath();
    const size_t slash = exe.rfind('/');
    if (slash != std::string::npos) {
        std::string folder = exe.substr(0, slash);
        if (folder.empty()) folder = "/";
        if (access(folder.c_str(), W_OK) == 0) return folder;
    }
    const char* home = std::getenv("HOME");
    const bool config = use == TFolderUse::fuConfig;
    const char* xdg = std::getenv(config ? "XDG_CONFIG_HOME" : "XDG_CACHE_HOME");
    std::string base = xdg && *xdg ? xdg : std::string(home ? home : "") + (config ? "/.config" : "/.cache");
    mkdir(base.c_str(), 0700);
    std::string folder = base + "/zelvora";
    mkdir(folder.c_str(), 0700);
    return folder;
}

namespace {

// "scheme://user:password@host:port/path" -> scheme and "host:port".
void SplitProxyUrl(std::string url, std::string& scheme, std::string& hostPort) {
    scheme.clear();
    const size_t sep = url.find("://");
    if (sep != std::string::npos) {
        scheme = url.substr(0, sep);
        for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
        url = url.substr(sep + 3);
    }
    const size_t slash = url.find('/');
    if (slash != std::string::npos) url.resize(slash);
    const size_t at = url.rfind('@');
    if (at != std::string::npos) url = url.substr(at + 1);
    hostPort = url;
}

}  // namespace

TInternetSettings InternetSettingsFromEnvironment(const std::function<const char*(const char*)>& getenv) {
    auto first = [&](const char* a, const char* b) -> std::string {
        for (const char* name : {a, b}) {
            const char* v = getenv(name);
            if (v && *v) return v;
        }
        return {};
    };
    std::string entries, scheme, hostPort;
    const std::string http = first("http_proxy", "HTTP_PROXY");
    if (!http.empty()) {
        SplitProxyUrl(http, scheme, hostPort);
        if (!hostPort.empty()) entries = "http=" + hostPort;
    }
    const std::string all = first("all_proxy", "ALL_PROXY");
    if (!all.empty()) {
        SplitProxyUrl(all, scheme, hostPort);
        if (!hostPort.empty()) {
            const bool socks = scheme.rfind("socks", 0) == 0;
            if (socks)
                entries += (entries.empty() ? "" : ";") + std::string("socks=") + hostPort;
            else if (entries.empty())
                entries = hostPort;
        }
    }
    TInternetSettings settings;
    if (!entries.empty()) {
        settings.ProxyServer.Kind = TRegistryValue::rvString;
        settings.ProxyServer.String = entries;
        settings.ProxyEnable.Kind = TRegistryValue::rvDWord;
        settings.ProxyEnable.DWord = 1;
    }
    return settings;
}

TInternetSettings ReadInternetSettings() {
    return InternetSettingsFromEnvironment([](const char* name) { return std::getenv(name); });
}

}  // namespace zelvora::platform
