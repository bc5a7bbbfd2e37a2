// Processes: start a program with posix_spawn, wait for it, and never leave anything behind.
//
// A start takes the program's name and a command line, as the launcher's attempts are written:
// the command line is split into arguments by the quoting rules of desktop-entry Exec lines
// (spaces separate; double quotes group, and inside them a backslash escapes ", `, $ and \).
// With a program name the arguments follow it; without one the first argument is the program.
// A name without "/" is looked up on PATH. The child gets the caller's environment and
// current directory, only the standard descriptors 0 to 2 (every other descriptor is closed in
// it, whatever its close-on-exec flag), default signal handling and an empty signal mask.
//
// Every started process is waited for exactly once: by Wait, or, for one that nobody waits
// for, by Release, which hands it to a reaper thread so that it never stays a zombie.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zelvora::platform {

// The arguments of a command line (desktop-entry Exec quoting). An unterminated quote runs to
// the end of the text.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// The text that SplitCommandLine reads back as the one argument arg.
std::string QuoteArgument(const std::string& arg);

class TProcess {
public:
    TProcess() = default;
    ~TProcess();  // releases a process nobody waited for
    TProcess(TProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    TProcess& operator=(TProcess&& other) noexcept;
    TProcess(const TProcess&) = delete;
    TProcess& operator=(const TProcess&) = delete;

    // Starts a process. program: std::nullopt takes the program from the command line; an
    // empty name is refused (ENOENT), as a system refuses an empty module name. Returns 0, or
    // the errno of the failure (the program missing, not executable, ...).
    int Start(const std::optional<std::string>& program, const std::string& commandLine);

    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Blocks until the process ends and returns its exit status (128 + signal number for a
    // process ended by a signal).
    int Wait();
    // Leaves the process to run on; it is reaped when it ends.
    void Release();

private:
    pid_t pid_ = -1;
};

// The system's text for an errno value.
std::string SystemErrorText(int error);

}  // namespace zelvora::platform
