/*
 * Launches a program from the component's public fields. Execute picks one of four paths from
 * whether FileName and LaunchType are empty, builds an ordered list of attempts, and tries them
 * with one TProcess until one starts. A failure stores the system's error text and returns true;
 * success clears that text and returns false. OpenURL only sets the fields and calls Execute.
 * PublishProperties exposes the same fields, each with a test that is true when the value differs
 * from its initial one.
 */
#include "zelvora/components/executor.h"

#include <cerrno>
#include <optional>
#include <unistd.h>
#include <vector>

#include "zelvora/framework/form.h"
#include "zelvora/framework/properties.h"
#include "zelvora/platform/associations.h"
#include "zelvora/platform/process.h"

namespace zelvora {
namespace {

struct TAttempt {
    std::optional<std::string> program;  // nullopt: the command line names the program
    std::string commandLine;
};

// Returns an empty string when getcwd fails, for example when the path does not fit the 4096-byte
// buffer.
std::string CurrentDirectory() {
    std::vector<char> buffer(4096);
    return getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string();
}

// A program name cut from a template: one Exec-quoted word loses its quotes.
std::string ProgramOf(const std::string& text) {
    // Only a text that splits into exactly one word is replaced by that word; zero or several
    // words return the text unchanged.
    const auto words = platform::SplitCommandLine(text);
    return words.size() == 1 ? words.front() : text;
}

// Listed in TMyVisibility's order, so a name's index is the enum's value.
const TEnumNames kVisibilityNames{"HIDE", "SHOWNORMAL", "NORMAL", "SHOWMINIMIZED", "SHOWMAXIMIZED",
                                  "MAXIMIZE", "SHOWNOACTIVATE", "SHOW", "MINIMIZE", "SHOWMINNOACTIVE",
                                  "SHOWNA", "RESTORE", "SHOWDEFAULT", "MAX"};

}  // namespace

TqlxExecutor::TqlxExecutor(TComponent* owner) : TComponent(owner) {}

int TqlxExecutor::ShowCommand(TMyVisibility visibility) {
    // Indexed by the enum's value, one entry per visibility: NORMAL shares 1 with SHOWNORMAL,
    // MAXIMIZE shares 3 with SHOWMAXIMIZED, and MAX shares 10 with SHOWDEFAULT.
    static const int commands[] = {0, 1, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 10};
    return commands[int(visibility)];
}

// The fields keep these values after the call; FileName is left as it was.
bool TqlxExecutor::OpenURL(const std::string& address) {
    Visibility = TMyVisibility::MAXIMIZE;
    Wait = false;
    HideOwner = false;
    LaunchType = ".html";
    LaunchOperation = "open";
    CommandLine = address;
    return Execute();
}

bool TqlxExecutor::Execute() {
    // An empty verb means "open".
    const std::string operation = LaunchOperation.empty() ? "open" : LaunchOperation;
    const std::string directory = CurrentDirectory();
    std::string associated;
    // The associated program is looked up on every path, although only the FileName paths use it.
    platform::FindExecutable(FileName, directory, associated);
    const std::string quotedAssociated = associated.empty() ? std::string() : platform::QuoteArgument(associated);

    std::vector<TAttempt> attempts;
    int error = 0;
    if (!FileName.empty() && LaunchType.empty()) {
        if (!CommandLine.empty()) {
            // The third attempt has two spaces before CommandLine, because two " " pieces are
            // joined.
            attempts = {{FileName, " " + CommandLine},
                        {associated, " " + CommandLine},
                        {std::nullopt, quotedAssociated + " " + " " + CommandLine}};
        } else {
            attempts = {{FileName, ""},
                        {std::nullopt, platform::QuoteArgument(FileName)},
                        {std::nullopt, quotedAssociated + " " + platform::QuoteArgument(FileName)}};
        }
    } else if (FileName.empty() && LaunchType.empty()) {
        // With neither field set, the only attempt is the associated program of an empty FileName,
        // with no arguments.
        attempts = {{associated, ""}};
    } else if (FileName.empty()) {
        const std::string mimeType = platform::MimeTypeOfExtension(LaunchType);
        const std::string command = mimeType.empty() ? std::string() : platform::DefaultApplicationCommand(mimeType, operation);
        const size_t percent = command.find('%');
        if (command.empty()) {
            // No default application: CommandLine itself is started, with an empty program rather
            // than none.
            attempts = {{std::string(), CommandLine}};
        } else if (percent != std::string::npos) {
            // Everything from the "%" on is dropped. For "app %u" and CommandLine "x": percent is
            // 4 and p is 5, so plainCut is "app", withArgs is "app x", and quotedCut is one
            // character shorter than plainCut.
            const size_t p = percent + 1;  // 1-based, as the template's position is counted
            const std::string quotedCut = p > 3 ? command.substr(0, p - 3) : std::string();
            const std::string plainCut = p > 2 ? command.substr(0, p - 2) : std::string();
            const std::string withArgs = plainCut + " " + CommandLine;
            attempts = {{ProgramOf(quotedCut), " " + CommandLine}, {withArgs, ""}, {std::nullopt, withArgs}};
        } else if (command[0] == '"' && command.size() > 1) {
            const size_t close = command.find('"', 1);
            // A quoted program: the text between the quotes; with no closing quote, everything
            // after the opening quote except the last character.
            const std::string path = close == std::string::npos ? command.substr(1, command.size() - 2)
                                                                : command.substr(1, close - 1);
            if (close != std::string::npos) {
                const size_t args = command.find_first_not_of(' ', close + 1);
                // Any words after the closing quote go in front of CommandLine, and the field
                // keeps that change after the call.
                if (args != std::string::npos) CommandLine = command.substr(args) + " " + CommandLine;
            }
            attempts = {{path, CommandLine}};
        } else {
            attempts = {{std::string(), CommandLine}};
        }
    } else {
        error = EINVAL;  // FileName and LaunchType both set: no path applies
    }

    platform::TProcess process;
    // The first start that returns 0 ends the loop; otherwise error keeps the last attempt's code.
    // With no attempts (both fields set), error stays EINVAL.
    for (const TAttempt& attempt : attempts) {
        error = process.Start(attempt.program, attempt.commandLine);
        if (error == 0) break;
    }
    if (error != 0) {
        errorMessage_ = platform::SystemErrorText(error);
        // True means the launch failed.
        return true;
    }
    TForm* owner = nullptr;
    // The owner is hidden only when the call waits, because it is shown again right after the
    // wait; with an owner that is not a form, the started process is released before the throw.
    if (HideOwner && Wait && Owner()) {
        owner = dynamic_cast<TForm*>(Owner());
        if (!owner) {
            process.Release();
            throw EInvalidCast();
        }
        owner->Hide();
    }
    if (Wait) {
        process.Wait();  // the exit code is read and, as no caller looks at it, not used
    } else {
        process.Release();  // still running; reaped when it ends
    }
    // owner is set only when it was hidden above.
    if (owner) owner->Show();
    errorMessage_.clear();
    return false;
}

void TqlxExecutor::PublishProperties(TPropertyList& properties) {
    TComponent::PublishProperties(properties);
    // Each property gets a getter, a setter and a test that is true when the field differs from
    // its initial value.
    properties.Enumeration<TMyVisibility>(
        "Visibility", kVisibilityNames, [this] { return Visibility; }, [this](TMyVisibility v) { Visibility = v; },
        [this] { return Visibility != TMyVisibility::NORMAL; });
    properties.Boolean("HideOwner", [this] { return HideOwner; }, [this](bool v) { HideOwner = v; }, [this] { return !HideOwner; });
    properties.Boolean("Wait", [this] { return Wait; }, [this](bool v) { Wait = v; }, [this] { return !Wait; });
    properties.String("FileName", [this] { return FileName; }, [this](const std::string& v) { FileName = v; },
                      [this] { return !FileName.empty(); });
    properties.String("LaunchType", [this] { return LaunchType; }, [this](const std::string& v) { LaunchType = v; },
                      [this] { return !LaunchType.empty(); });
    properties.String("LaunchOperation", [this] { return LaunchOperation; },
                      [this](const std::string& v) { LaunchOperation = v; }, [this] { return !LaunchOperation.empty(); });
    properties.String("CommandLine", [this] { return CommandLine; }, [this](const std::string& v) { CommandLine = v; },
                      [this] { return !CommandLine.empty(); });
}

}  // namespace zelvora
