#include "zelvora/platform/associations.h"

#include <QMimeDatabase>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "zelvora/platform/process.h"

namespace zelvora::platform {
namespace {

constexpr std::streamsize kMaxFileSize = 1 << 20;

std::string Env(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

std::string Home() { return Env("HOME", "/"); }

std::vector<std::string> SplitList(const std::string& text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// A key file (desktop entry, mimeapps.list): group -> key -> value, escapes of strings undone.
struct TKeyFile {
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> groups;

    bool Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        std::string line;
        std::streamsize total = 0;
        while (std::getline(in, line)) {
            total += std::streamsize(line.size()) + 1;
            if (total > kMaxFileSize) break;
            line = Trim(line);
            if (line.empty() || line[0] == '#') continue;
            if (line[0] == '[' && line.back() == ']') {
                groups.push_back({line.substr(1, line.size() - 2), {}});
            } else if (!groups.empty()) {
                const size_t eq = line.find('=');
                if (eq != std::string::npos) groups.back().second.push_back({Trim(line.substr(0, eq)), Unescape(Trim(line.substr(eq + 1)))});
            }
        }
        return true;
    }
    const std::string* Value(const std::string& group, const std::string& key) const {
        for (const auto& g : groups)
            if (g.first == group)
                for (const auto& kv : g.second)
                    if (kv.first == key) return &kv.second;
        return nullptr;
    }
    static std::string Unescape(const std::string& v) {
        std::string out;
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i] != '\\' || i + 1 == v.size()) {
                out += v[i];
                continue;
            }
            switch (v[++i]) {
                case 's': out += ' '; break;
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case '\\': out += '\\'; break;
                default: out += '\\'; out += v[i]; break;
            }
        }
        return out;
    }
};

std::string ConfigHome() { return Env("XDG_CONFIG_HOME", Home() + "/.config"); }
std::string DataHome() { return Env("XDG_DATA_HOME", Home() + "/.local/share"); }
std::vector<std::string> ConfigDirs() { return SplitList(Env("XDG_CONFIG_DIRS", "/etc/xdg"), ':'); }
std::vector<std::string> DataDirs() { return SplitList(Env("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':'); }

std::vector<std::string> MimeAppsLists() {
    std::vector<std::string> desktops;
    for (const auto& d : SplitList(Env("XDG_CURRENT_DESKTOP", ""), ':')) desktops.push_back(Lower(d));
    std::vector<std::string> lists;
    auto addConfigDir = [&](const std::string& dir) {
        for (const auto& d : desktops) lists.push_back(dir + "/" + d + "-mimeapps.list");
        lists.push_back(dir + "/mimeapps.list");
    };
    addConfigDir(ConfigHome());
    for (const auto& dir : ConfigDirs()) addConfigDir(dir);
    addConfigDir(DataHome() + "/applications");
    for (const auto& dir : DataDirs()) addConfigDir(dir + "/applications");
    return lists;
}

// The file of a desktop-file ID, or empty.
std::string DesktopFilePath(const std::string& id) {
    if (id.empty() || id.find('/') != std::string::npos || id.find("..") != std::string::npos) return {};
    std::vector<std::string> dirs{DataHome()};
    for (const auto& d : DataDirs()) dirs.push_back(d);
    for (const auto& dir : dirs) {
        const std::string base = dir + "/applications/";
        std::string candidate = base + id;
        if (access(candidate.c_str(), R_OK) == 0) return candidate;
        // "vendor-app.desktop" may be vendor/app.desktop.
        std::string nested = id;
        for (size_t dash = nested.find('-'); dash != std::string::npos; dash = nested.find('-', dash + 1)) {
            nested[dash] = '/';
            candidate = base + nested;
            if (access(candidate.c_str(), R_OK) == 0) return candidate;
        }
    }
    return {};
}

// The desktop entry of the default application for a MIME type, read into entry.
bool DefaultApplication(const std::string& mimeType, TKeyFile& entry) {
    if (mimeType.empty()) return false;
    const auto lists = MimeAppsLists();
    for (const char* group : {"Default Applications", "Added Associations"}) {
        for (const auto& list : lists) {
            TKeyFile file;
            if (!file.Read(list)) continue;
            const std::string* ids = file.Value(group, mimeType);
            if (!ids) continue;
            for (const auto& id : SplitList(*ids, ';')) {
                const std::string path = DesktopFilePath(id);
                TKeyFile candidate;
                if (path.empty() || !candidate.Read(path)) continue;
                const std::string* hidden = candidate.Value("Desktop Entry", "Hidden");
                if (hidden && *hidden == "true") continue;
                if (!candidate.Value("Desktop Entry", "Exec")) continue;
                entry = std::move(candidate);
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::string MimeTypeOfFile(const std::string& path) {
    return QMimeDatabase().mimeTypeForFile(QString::fromStdString(path)).name().toStdString();
}

std::string MimeTypeOfExtension(const std::string& extension) {
    if (extension.empty()) return {};
    const QString name = "x" + QString::fromStdString(extension[0] == '.' ? extension : "." + extension);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    return type.isDefault() ? std::string() : type.name().toStdString();
}

std::string DefaultApplicationCommand(const std::string& mimeType, const std::string& verb) {
    TKeyFile entry;
    if (!DefaultApplication(mimeType, entry)) return {};
    const bool open = verb.empty() || Lower(verb) == "open";
    const std::string* exec = open ? entry.Value("Desktop Entry", "Exec") : entry.Value("Desktop Action " + verb, "Exec");
    return exec ? *exec : std::string();
}

int FindExecutable(const std::string& fileName, const std::string& directory, std::string& program) {
    program.clear();
    if (fileName.empty()) return ENOENT;
    const std::string path = fileName[0] == '/' || directory.empty() ? fileName : directory + "/" + fileName;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return ENOENT;
    if (S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0) {
        program = path;
        return 0;
    }
    TKeyFile entry;
    if (!DefaultApplication(MimeTypeOfFile(path), entry)) return ENOEXEC;
    const auto args = SplitCommandLine(*entry.Value("Desktop Entry", "Exec"));
    if (args.empty()) return ENOEXEC;
    program = args.front();
    return 0;
}

}  // namespace zelvora::platform
