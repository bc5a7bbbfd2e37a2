// The launcher against a private XDG world: desktop entries whose Exec lines run a small script
// that records the arguments it was given.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "qt_test_support.h"
#include "zelvora/components/executor.h"
#include "zelvora/framework/form.h"

using namespace zelvora;
namespace fs = std::filesystem;

namespace {

// A missing file reads as an empty string.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const std::string& text, bool executable = false) {
    fs::create_directories(p.parent_path());
    // The file is truncated, so an entry rewritten by a later row fully replaces the earlier one.
    std::ofstream(p, std::ios::trunc) << text;
    // owner_all gives only the owner read, write and execute rights.
    if (executable) fs::permissions(p, fs::perms::owner_all);
}

class ExecutorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps runs of the suite in parallel from sharing a root.
        root_ = fs::temp_directory_path() / ("zv-executor-" + std::to_string(getpid()));
        fs::create_directories(root_);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root_ / "sysdata").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root_ / "sysconfig").c_str(), 1);
        // With no desktop name set, only the plain mimeapps.list under XDG_CONFIG_HOME decides the
        // defaults.
        unsetenv("XDG_CURRENT_DESKTOP");
        // The shared MIME database is the system's; everything else in the XDG folders is ours.
        fs::create_directories(root_ / "sysdata");
        fs::create_directory_symlink("/usr/share/mime", root_ / "sysdata" / "mime");
        // The recorder: one line per argument, "[program name]" first.
        const std::string script = "#!/bin/sh\n{ printf '[%s]\\n' \"$(basename \"$0\")\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > \"" +
                                   (root_ / "log.tmp").string() + "\" && mv \"" + (root_ / "log.tmp").string() + "\" \"" +
                                   (root_ / "log").string() + "\"\n";
        WriteFile(root_ / "bin" / "browser", script, true);
        // The space in this name is what exercises the quoting of the program path in the Exec
        // lines.
        WriteFile(root_ / "bin" / "my browser", script, true);
        WriteFile(root_ / "bin" / "viewer", script, true);
        WriteFile(root_ / "config" / "mimeapps.list",
                  "[Default Applications]\ntext/html=zvbrowser.desktop\ntext/plain=missing.desktop;zvviewer.desktop\n");
        WriteFile(root_ / "sysdata" / "applications" / "zvviewer.desktop",
                  "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + (root_ / "bin" / "viewer").string() + " %f\n");
        WriteFile(root_ / "doc.txt", "a document\n");
        // A release as it is downloaded: not executable.
        WriteFile(root_ / "release.txt", "#!/bin/sh\nexit 0\n");
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    void SetUp() override {
        zelvora::testing::App();
        // A log left by an earlier test would otherwise be read as this test's output.
        fs::remove(root_ / "log");
        owner_ = std::make_unique<TForm>(nullptr);
        owner_->OnHide = [this](TComponent*) { events_ += "hide "; };
        owner_->OnShow = [this](TComponent*) { events_ += "show "; };
        owner_->Show();
        // The Show above fires OnShow. Clearing afterwards leaves only the launcher's hide and
        // show in events_.
        events_.clear();
    }
    void SetBrowserExec(const std::string& exec) {
        // The entry sits in XDG_DATA_HOME and carries a "print" action that runs the viewer with
        // --print on the URL.
        WriteFile(root_ / "data" / "applications" / "zvbrowser.desktop",
                  "[Desktop Entry]\nType=Application\nName=Browser\nExec=" + exec +
                      "\nActions=print;\n\n[Desktop Action print]\nExec=" + Bin("viewer") + " --print %u\n");
    }
    // What the recorder wrote, waiting for a program that runs on its own.
    std::string Log() {
        // Waits up to 500×20 ms, which is ten seconds, for the started program to write its
        // record.
        for (int i = 0; i < 500 && !fs::exists(root_ / "log"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string text = ReadFile(root_ / "log");
        fs::remove(root_ / "log");
        return text;
    }
    static std::string Bin(const std::string& name) { return (root_ / "bin" / name).string(); }

    static fs::path root_;
    std::unique_ptr<TForm> owner_;
    std::string events_;
};
// A static member needs this single definition outside the class.
fs::path ExecutorTest::root_;

// The edge cases of the launcher, one row each. Exec lines use "$BIN/" for the recorder's folder.
TEST_F(ExecutorTest, LaunchPathsAndTheirEdgeCases) {
    struct Row {
        const char* story;
        std::string exec;        // the browser entry's Exec line
        std::string fileName;    // FileName (relative names are under the test root)
        std::string launchType;
        std::string operation;
        std::string commandLine;
        bool openUrl;            // OpenURL(commandLine) instead of Execute
        bool failed;
        // An empty log means no program may run in that row, and the loop then checks that no log
        // file appears.
        std::string log;         // what the started program recorded ("" when none ran)
        std::string commandAfter;
        std::string events;      // the owner form's hide/show
        std::string error;
    } rows[] = {
        {"B1: an executable starts directly; the owner hides until it ends", "", Bin("viewer"), "", "", "", false, false,
         "[viewer]\n", "", "hide show ", ""},
        {"A1: an executable with parameters", "", Bin("viewer"), "", "", "one \"two words\"", false, false,
         "[viewer]\n[one]\n[two words]\n", "one \"two words\"", "hide show ", ""},
        {"B3: a document opens in its type's program (B1 and B2 fail)", "", "doc.txt", "", "", "", false, false,
         "[viewer]\n[" + (root_ / "doc.txt").string().substr(0, 0) + "doc.txt]\n", "", "hide show ", ""},
        {"B3: a downloaded release is not executable and opens in its type's program", "", "release.txt", "", "", "",
         false, false, "[viewer]\n[release.txt]\n", "", "hide show ", ""},
        {"D5: quoted program, fixed argument of several characters", "\"$BIN/my browser\" --new-window", "", "", "",
         "http://x/", true, false, "[my browser]\n[--new-window]\n[http://x/]\n", "--new-window http://x/", "", ""},
        {"D5: a fixed argument of one character is taken alike", "\"$BIN/my browser\" -n", "", "", "", "http://x/", true,
         false, "[my browser]\n[-n]\n[http://x/]\n", "-n http://x/", "", ""},
        {"D5: quoted program without arguments", "\"$BIN/browser\"", "", "", "", "http://x/", true, false,
         "[browser]\n[http://x/]\n", "http://x/", "", ""},
        {"D4.1: unquoted program and a quoted placeholder; Wait and HideOwner apply", "$BIN/browser \"%u\"", "", ".html",
         "", "http://x/", false, false, "[browser]\n[http://x/]\n", "http://x/", "hide show ", ""},
        {"D4.1: quoted program with a space and a quoted placeholder", "\"$BIN/my browser\" \"%u\"", "", "", "",
         "http://x/", true, false, "[my browser]\n[http://x/]\n", "http://x/", "", ""},
        {"D4.3: the usual Exec line, unquoted field code", "$BIN/browser --new %U", "", "", "", "http://x/", true, false,
         "[browser]\n[--new]\n[http://x/]\n", "http://x/", "", ""},
        {"D6: neither quote nor placeholder fails with the system's text", "$BIN/browser --x", "", "", "", "http://x/",
         true, true, "", "http://x/", "", "No such file or directory"},
        {"D3: no entry for the document type", "", "", ".no-such-type-zv", "", "http://x/", false, true, "", "http://x/",
         "", "No such file or directory"},
        {"D: another verb runs the entry's action", "$BIN/browser %u", "", ".html", "print", "http://x/", false, false,
         "[viewer]\n[--print]\n[http://x/]\n", "http://x/", "hide show ", ""},
        {"C: neither FileName nor LaunchType", "", "", "", "", "", false, true, "", "", "", "No such file or directory"},
        {"FileName and LaunchType together start nothing", "", Bin("viewer"), ".html", "", "", false, true, "", "", "",
         "Invalid argument"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.story);
        std::string exec = row.exec;
        // Each "$BIN" becomes the test's bin folder. The search restarts from the beginning after
        // each replacement.
        for (size_t at = exec.find("$BIN"); at != std::string::npos; at = exec.find("$BIN"))
            exec.replace(at, 4, (root_ / "bin").string());
        // Rows without an Exec line still get a browser entry, one whose program does not exist,
        // replacing the previous row's entry.
        SetBrowserExec(exec.empty() ? "$BIN/none %u" : exec);
        // Relative FileName values, such as "doc.txt", are resolved against the test root.
        fs::current_path(root_);
        TqlxExecutor launcher(owner_.get());
        launcher.FileName = row.fileName;
        launcher.LaunchType = row.launchType;
        launcher.LaunchOperation = row.operation;
        launcher.CommandLine = row.commandLine;
        events_.clear();
        // Both calls return true on failure, which row.failed states.
        const bool failed = row.openUrl ? launcher.OpenURL(row.commandLine) : launcher.Execute();
        EXPECT_EQ(failed, row.failed);
        EXPECT_EQ(launcher.ErrorMessage(), row.error);
        EXPECT_EQ(launcher.CommandLine, row.commandAfter);
        EXPECT_EQ(events_, row.events);
        if (!row.log.empty()) {
            EXPECT_EQ(Log(), row.log);
        } else {
            EXPECT_FALSE(fs::exists(root_ / "log"));
        }
    }
}

TEST_F(ExecutorTest, RepeatedOpenKeepsAddingTheFixedArgumentAndSuccessClearsTheError) {
    SetBrowserExec("\"" + Bin("browser") + "\" --new-window");
    TqlxExecutor launcher(owner_.get());
    // An earlier failure leaves its text...
    launcher.FileName = (root_ / "missing-program").string();
    // A nonexistent program fails with the system's error text.
    EXPECT_TRUE(launcher.Execute());
    EXPECT_EQ(launcher.ErrorMessage(), "No such file or directory");
    launcher.FileName.clear();
    // ...which a success clears.
    EXPECT_FALSE(launcher.OpenURL("http://x/"));
    EXPECT_EQ(launcher.ErrorMessage(), "");
    EXPECT_EQ(Log(), "[browser]\n[--new-window]\n[http://x/]\n");
    // OpenURL sets CommandLine afresh; Execute alone puts the argument in front once more.
    EXPECT_FALSE(launcher.Execute());
    EXPECT_EQ(launcher.CommandLine, "--new-window --new-window http://x/");
    EXPECT_EQ(Log(), "[browser]\n[--new-window]\n[--new-window]\n[http://x/]\n");
}

TEST_F(ExecutorTest, WaitingNeedsAFormOwner) {
    TComponent plainOwner(nullptr);
    // The launcher is owned by plainOwner, which frees it, so no delete follows.
    auto* launcher = new TqlxExecutor(&plainOwner);
    launcher->FileName = Bin("viewer");
    // The viewer runs before the exception, and the next line checks its record.
    EXPECT_THROW(launcher->Execute(), EInvalidCast);  // raised once the program has started
    EXPECT_EQ(Log(), "[viewer]\n");
    // With HideOwner off, waiting alone does not touch the owner and succeeds even though the
    // owner is not a form.
    launcher->HideOwner = false;  // waiting alone does not touch the owner
    EXPECT_FALSE(launcher->Execute());
    EXPECT_EQ(Log(), "[viewer]\n");
}

TEST(ExecutorShowCommands, FollowTheVisibilityTable) {
    // Gives the expected show command for each of the 14 visibility values, indexed by value.
    const int expected[] = {0, 1, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 10};
    for (int v = 0; v < 14; ++v) EXPECT_EQ(TqlxExecutor::ShowCommand(TMyVisibility(v)), expected[v]) << v;
}

}  // namespace
