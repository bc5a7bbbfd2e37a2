#include "zelvora/platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace zelvora::platform {

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false, quoted = false;
    for (size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < commandLine.size() && std::strchr("\"`$\\", commandLine[i + 1])) {
                current += commandLine[++i];
            } else {
                current += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inArg) args.push_back(std::move(current));
            current.clear();
            inArg = false;
        } else if (c == '"') {
            quoted = inArg = true;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg) args.push_back(std::move(current));
    return args;
}

std::string QuoteArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\"`$\\'") == std::string::npos) return arg;
    std::string out = "\"";
    for (char c : arg) {
        if (std::strchr("\"`$\\", c)) out += '\\';
        out += c;
    }
    return out + '"';
}

namespace {

struct TSpawnAttributes {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    TSpawnAttributes() {
        posix_spawnattr_init(&attr);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawn_file_actions_init(&actions);
        // Only the standard descriptors go to the child.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }
    ~TSpawnAttributes() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

TProcess::~TProcess() { Release(); }

TProcess& TProcess::operator=(TProcess&& other) noexcept {
    if (this != &other) {
        Release();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

int TProcess::Start(const std::optional<std::string>& program, const std::string& commandLine) {
    Release();
    std::vector<std::string> args = SplitCommandLine(commandLine);
    if (program) {
        if (program->empty()) return ENOENT;
        args.insert(args.begin(), *program);
    }
    if (args.empty() || args.front().empty()) return ENOENT;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    TSpawnAttributes sa;
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &sa.actions, &sa.attr, argv.data(), environ);
    if (error != 0) return error;
    pid_ = pid;
    return 0;
}

int TProcess::Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    pid_ = -1;
    if (r < 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

void TProcess::Release() {
    if (pid_ <= 0) return;
    const pid_t pid = pid_;
    pid_ = -1;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    std::thread([pid] {
        int s = 0;
        while (waitpid(pid, &s, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

std::string SystemErrorText(int error) {
    char buffer[512];
    // The GNU strerror_r returns the text (which need not be in buffer).
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return std::string(text).substr(0, 512);
}

}  // namespace zelvora::platform
