// Small text helpers the network code shares (not part of its interface).
#pragma once

#include <cctype>
#include <cstdint>
#include <string>

namespace zelvora {

// Without leading and trailing blanks and control characters.
inline std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && uint8_t(s[b]) <= ' ') ++b;
    while (e > b && uint8_t(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

inline std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(uint8_t(c)));
    return s;
}

}  // namespace zelvora
