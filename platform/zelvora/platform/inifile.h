// Initialisation files with the private-profile behaviour: a missing file reads as empty and
// writing creates it; section and key names compare without regard to ASCII case; a value is
// the text after "=" with the surrounding blanks (and one pair of enclosing double quotes)
// removed; lines that are not "key=value" (comments, blank lines) are kept as they are.
//
// Every write reads the file again, changes or appends the one line and replaces the file
// through a temporary file beside it, so a failed write leaves the old file whole. A file
// larger than 1 MiB is not read (it reads as empty) and not rewritten (writes fail).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zelvora/exception.h"

namespace zelvora::platform {

class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

class TIniFile {
public:
    explicit TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}
    const std::string& FileName() const { return fileName_; }

    bool SectionExists(const std::string& section) const;
    std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    // The value as a decimal (or 0x hexadecimal) 32-bit integer; the default when it is not one.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const;
    // Raise EIniFileException "Unable to write to %s" when the file cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);

private:
    bool Load(std::vector<std::string>& lines) const;

    std::string fileName_;
};

}  // namespace zelvora::platform
