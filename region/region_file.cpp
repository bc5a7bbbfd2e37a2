#include "zelvora/region/region_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelvora {

std::vector<uint8_t> RegionToBytes(HRGN rgn) {
    uint32_t size = GetRegionData(rgn, 0, nullptr);
    std::vector<uint8_t> bytes(size, 0);
    if (size > 0) GetRegionData(rgn, size, bytes.data());
    return bytes;
}

std::string SuggestedRegionFileName(const std::string& picturePath) {
    size_t slash = picturePath.find_last_of('/');
    size_t dot = picturePath.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return picturePath + ".rgn";
    return picturePath.substr(0, dot) + ".rgn";
}

void WriteRegionFile(HRGN rgn, const std::string& path) { WriteRegionFile(RegionToBytes(rgn), path); }

namespace {

class TempFile {
public:
    explicit TempFile(const std::string& target) {
        name_ = target + ".XXXXXX";
        fd_ = ::mkostemp(name_.data(), O_CLOEXEC);
    }
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!kept_) ::unlink(name_.c_str());
    }
    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void Keep() { kept_ = true; }

private:
    std::string name_;
    int fd_ = -1;
    bool kept_ = false;
};

[[noreturn]] void RaiseWriteError(const std::string& path, int error) {
    throw ERegionWriteError(Format("Cannot write file %s (%s)", {path, std::strerror(error)}));
}

}  // namespace

void WriteRegionFile(const std::vector<uint8_t>& bytes, const std::string& path) {
    // A target that exists must be a file we may write, as when it is opened for writing.
    struct stat existing {};
    bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && (S_ISDIR(existing.st_mode) || ::access(path.c_str(), W_OK) != 0)) throw EFCreateError(path);

    TempFile temp(path);
    if (temp.fd() < 0) throw EFCreateError(path);
    mode_t mode;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(temp.fd(), mode);

    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(temp.fd(), p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) RaiseWriteError(path, n < 0 ? errno : ENOSPC);
        p += n;
        left -= size_t(n);
    }
    if (::fsync(temp.fd()) != 0) RaiseWriteError(path, errno);
    if (!temp.Close()) RaiseWriteError(path, errno);
    if (::rename(temp.name().c_str(), path.c_str()) != 0) {
        int error = errno;
        if (error == EACCES || error == EPERM || error == EISDIR || error == EROFS) throw EFCreateError(path);
        RaiseWriteError(path, error);
    }
    temp.Keep();
}

}  // namespace zelvora
