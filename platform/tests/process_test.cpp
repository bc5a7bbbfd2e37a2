#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "zelvora/platform/associations.h"
#include "zelvora/platform/process.h"
#include "zelvora/platform/settings.h"

namespace zelvora::platform {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CommandLine, SplitsByExecQuotingRules) {
    struct Case {
        const char* text;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {" a  b ", {"a", "b"}},
        {"\"/opt/my app/run\" --x", {"/opt/my app/run", "--x"}},
        {"\"a \\\"q\\\" \\\\ \\$ \\`\"", {"a \"q\" \\ $ `"}},
        {"\"\"", {""}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"open", {"open"}},  // an unterminated quote runs to the end
        {"\"a\\n\"", {"a\\n"}},  // only ", `, $ and \ are escaped
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.text), c.args) << c.text;
    for (std::string arg : {"plain", "with space", "q\"uote", "back\\slash", "", "$HOME"})
        EXPECT_EQ(SplitCommandLine(QuoteArgument(arg)), std::vector<std::string>{arg}) << arg;
}

TEST(Process, StartsWaitsAndReadsTheExitCode) {
    TProcess p;
    ASSERT_EQ(p.Start(std::string("/bin/sh"), "-c \"exit 7\""), 0);
    EXPECT_EQ(p.Wait(), 7);
    EXPECT_FALSE(p.Running());
    // Without a program name the command line's first word is the program, found on PATH.
    ASSERT_EQ(p.Start(std::nullopt, "sh -c \"kill -TERM $$\""), 0);
    EXPECT_EQ(p.Wait(), 128 + SIGTERM);
}

TEST(Process, FailuresComeBackAsErrno) {
    TProcess p;
    EXPECT_EQ(p.Start(std::string(""), "x"), ENOENT);
    EXPECT_EQ(p.Start(std::nullopt, ""), ENOENT);
    EXPECT_EQ(p.Start(std::string("/nonexistent/program"), ""), ENOENT);
    const fs::path plain = fs::temp_directory_path() / ("zv-not-exec-" + std::to_string(getpid()));
    std::ofstream(plain) << "#!/bin/sh\n";
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(p.Start(plain.string(), ""), EACCES);
    fs::remove(plain);
    EXPECT_FALSE(p.Running());
    EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
}

TEST(Process, ChildGetsNoDescriptorBeyondTheStandardOnes) {
    // A descriptor without close-on-exec, as a careless library would leave one.
    const int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 3);
    const fs::path out = fs::temp_directory_path() / ("zv-fds-" + std::to_string(getpid()));
    TProcess p;
    ASSERT_EQ(p.Start(std::string("/bin/sh"), "-c \"ls /proc/self/fd > " + out.string() + "\""), 0);
    EXPECT_EQ(p.Wait(), 0);
    close(fd);
    // ls itself opens one descriptor for the folder it lists.
    std::string listing = ReadFile(out);
    fs::remove(out);
    int count = 0;
    for (char c : listing) count += c == '\n';
    EXPECT_EQ(count, 4) << listing;
}

TEST(Process, ReleasedProcessLeavesNoZombie) {
    pid_t pid;
    {
        TProcess p;
        ASSERT_EQ(p.Start(std::string("/bin/sh"), "-c \"sleep 0.2\""), 0);
        pid = p.Pid();
    }  // released unwaited
    // Once the reaper has collected it, the process id no longer names a child of ours.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD && kill(pid, 0) != 0) break;
        usleep(20000);
    }
    EXPECT_NE(kill(pid, 0), 0) << "a zombie or a running process remains";
}

TEST(ProgramFolder, IsTheExecutablesFolderWhenWritable) {
    const std::string exe = ExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(ProgramFolder(TFolderUse::fuConfig), fs::path(exe).parent_path().string());
}

TEST(ProgramFolder, TheEnvironmentNamesAnotherFolderForBothUses) {
    const fs::path chosen = fs::temp_directory_path() / ("zv-folder-" + std::to_string(getpid())) / "program";
    fs::remove_all(chosen.parent_path());
    fs::create_directories(chosen.parent_path());
    setenv("ZELVORA_PROGRAM_FOLDER", (chosen.string() + "/").c_str(), 1);
    EXPECT_EQ(ProgramFolder(TFolderUse::fuConfig), chosen.string());  // made when missing
    EXPECT_EQ(ProgramFolder(TFolderUse::fuCache), chosen.string());
    EXPECT_TRUE(fs::is_directory(chosen));
    setenv("ZELVORA_PROGRAM_FOLDER", "", 1);  // empty: as if unset
    EXPECT_EQ(ProgramFolder(TFolderUse::fuCache), fs::path(ExecutablePath()).parent_path().string());
    unsetenv("ZELVORA_PROGRAM_FOLDER");
    fs::remove_all(chosen.parent_path());
}

TEST(InternetSettings, EnvironmentBecomesTheRegistryValues) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> env;
        std::string server;  // empty: both values absent
    } cases[] = {
        {{}, ""},
        {{{"http_proxy", "http://proxyhost:8080/"}}, "http=proxyhost:8080"},
        {{{"HTTP_PROXY", "user:pw@proxyhost"}}, "http=proxyhost"},
        {{{"http_proxy", "http://a:1"}, {"HTTP_PROXY", "http://b:2"}}, "http=a:1"},
        {{{"all_proxy", "http://all:3128"}}, "all:3128"},
        {{{"ALL_PROXY", "socks5h://s:1080"}}, "socks=s:1080"},
        {{{"http_proxy", "h:1"}, {"all_proxy", "socks5://s:2"}}, "http=h:1;socks=s:2"},
        {{{"http_proxy", ""}}, ""},
    };
    for (const auto& c : cases) {
        auto settings = InternetSettingsFromEnvironment([&](const char* name) -> const char* {
            for (const auto& [k, v] : c.env)
                if (k == name) return v.c_str();
            return nullptr;
        });
        if (c.server.empty()) {
            EXPECT_EQ(settings.ProxyServer.Kind, TRegistryValue::rvNone);
            EXPECT_EQ(settings.ProxyEnable.Kind, TRegistryValue::rvNone);
        } else {
            EXPECT_EQ(settings.ProxyServer.String, c.server);
            EXPECT_EQ(settings.ProxyEnable.Kind, TRegistryValue::rvDWord);
            EXPECT_EQ(settings.ProxyEnable.DWord, 1u);
        }
    }
}

TEST(Associations, MimeTypesOfExtensions) {
    EXPECT_EQ(MimeTypeOfExtension(".html"), "text/html");
    EXPECT_EQ(MimeTypeOfExtension("html"), "text/html");
    EXPECT_EQ(MimeTypeOfExtension(".no-such-extension-zv"), "");
    EXPECT_EQ(MimeTypeOfExtension(""), "");
}

}  // namespace
}  // namespace zelvora::platform
