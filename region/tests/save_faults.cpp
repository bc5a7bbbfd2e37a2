// Faults in the system calls that save files, for tests of what a save does when the disk
// fails it. ZELVORA_SAVE_FAULT="CALL:TEXT:ERRNO" makes CALL fail with the error number ERRNO
// when the path it works on contains TEXT; ERRNO 0 makes the call wait until the process ends
// instead. CALL is one of
//   fsync-file    fsync of a regular file (a temporary, say)
//   fsync-folder  fsync of a folder
//   rename        rename, matched against the new name
// Linked into a test program these functions take the place of the C library's for the whole
// program; preloaded (LD_PRELOAD) they do so in a program the test runs.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

template <typename Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The error the fault chosen gives call on path: -1 for none, 0 to wait.
int FaultFor(const char* call, const std::string& path) {
    const char* chosen = std::getenv("ZELVORA_SAVE_FAULT");
    if (!chosen) return -1;
    const std::string fault = chosen;
    const size_t first = fault.find(':'), last = fault.rfind(':');
    if (first == std::string::npos || first == last) return -1;
    if (fault.compare(0, first, call) != 0 || first != std::char_traits<char>::length(call)) return -1;
    if (path.find(fault.substr(first + 1, last - first - 1)) == std::string::npos) return -1;
    return std::atoi(fault.c_str() + last + 1);
}

int Fail(int error) {
    if (error == 0)
        for (;;) ::pause();
    errno = error;
    return -1;
}

std::string PathOf(int fd) {
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = ::readlink(link, path, sizeof path);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto real = Real<int (*)(int)>("fsync");
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        int error = FaultFor(S_ISDIR(st.st_mode) ? "fsync-folder" : "fsync-file", PathOf(fd));
        if (error >= 0) return Fail(error);
    }
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    int error = FaultFor("rename", to);
    if (error >= 0) return Fail(error);
    return real(from, to);
}
