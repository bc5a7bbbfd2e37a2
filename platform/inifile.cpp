#include "zelvora/platform/inifile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvora::platform {
namespace {

constexpr off_t kMaxIniSize = 1 << 20;

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// "[name]" gives name; anything else is no section header.
bool SectionOf(const std::string& line, std::string& name) {
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return false;
    const size_t close = t.find(']');
    if (close == std::string::npos) return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

bool KeyOf(const std::string& line, std::string& key, std::string& value) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') return false;
    const size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return true;
}

}  // namespace

bool TIniFile::Load(std::vector<std::string>& lines) const {
    lines.clear();
    struct stat st {};
    if (stat(fileName_.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxIniSize) return false;
    std::ifstream in(fileName_, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return true;
}

bool TIniFile::SectionExists(const std::string& section) const {
    std::vector<std::string> lines;
    Load(lines);
    std::string name;
    for (const auto& line : lines)
        if (SectionOf(line, name) && SameName(name, section)) return true;
    return false;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const {
    std::vector<std::string> lines;
    Load(lines);
    bool inSection = false;
    std::string name, k, v;
    for (const auto& line : lines) {
        if (SectionOf(line, name)) {
            inSection = SameName(name, section);
        } else if (inSection && KeyOf(line, k, v) && SameName(k, key)) {
            return v;
        }
    }
    return defaultValue;
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const {
    const std::string text = ReadString(section, key, "");
    if (text.empty()) return defaultValue;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(hex ? text.c_str() + 2 : text.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || end == text.c_str() || v < INT32_MIN || v > (hex ? int64_t(UINT32_MAX) : INT32_MAX))
        return defaultValue;
    return int32_t(uint32_t(v));
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    std::vector<std::string> lines;
    if (!Load(lines)) throw EIniFileException("Unable to write to " + fileName_);
    const std::string entry = key + "=" + value;
    bool inSection = false, found = false, done = false;
    size_t insertAt = 0;
    std::string name, k, v;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        if (SectionOf(lines[i], name)) {
            if (inSection) done = true;
            inSection = SameName(name, section);
            if (inSection) {
                found = true;
                insertAt = i + 1;
            }
        } else if (inSection) {
            if (KeyOf(lines[i], k, v) && SameName(k, key)) {
                lines[i] = entry;
                done = true;
                insertAt = SIZE_MAX;
            } else if (!Trim(lines[i]).empty()) {
                insertAt = i + 1;
            }
        }
    }
    if (!found) {
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
        lines.push_back("[" + section + "]");
        lines.push_back(entry);
    } else if (insertAt != SIZE_MAX) {
        lines.insert(lines.begin() + ptrdiff_t(insertAt), entry);
    }
    const std::string temp = fileName_ + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const auto& line : lines) out << line << '\n';
        out.flush();
        if (!out) {
            std::remove(temp.c_str());
            throw EIniFileException("Unable to write to " + fileName_);
        }
    }
    if (std::rename(temp.c_str(), fileName_.c_str()) != 0) {
        std::remove(temp.c_str());
        throw EIniFileException("Unable to write to " + fileName_);
    }
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

}  // namespace zelvora::platform
