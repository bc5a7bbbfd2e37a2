// TqlxExecutor: starts a program, or opens a file or an address with the program associated
// with it, optionally hiding its owner form and waiting until the program ends.
//
// Execute tries the attempts of one path in order until one starts a process:
//   A  FileName and CommandLine:  FileName with " " + CommandLine; the associated program with
//      the same; no program, command line = associated program + "  " + CommandLine.
//   B  FileName alone:            FileName; no program, command line FileName; no program,
//      command line = associated program + " " + FileName.
//   C  neither FileName nor LaunchType: the associated program of nothing (fails).
//   D  LaunchType alone:          the command template of the document type, see below.
// On Linux the associated program of a file is the file itself when it is executable, else
// the default application of its MIME type (XDG mimeapps.list and desktop entries); the
// template of a document type is the Exec line of the default application for the type of
// LaunchType (".html": text/html), for the verb LaunchOperation ("open": the entry's Exec,
// others: [Desktop Action <verb>]). Field codes (%u, %U, %f, %F) stand where the template's "%"
// stands; program names and command lines follow the Exec quoting rules (platform/process.h).
// Visibility has no counterpart in X11 and is only kept. The exit code is read and not used.
// FileName and LaunchType both set: nothing is started and Execute fails (EINVAL's text).
#pragma once

#include <string>

#include "zelvora/framework/component.h"

namespace zelvora {

enum class TMyVisibility {
    HIDE, SHOWNORMAL, NORMAL, SHOWMINIMIZED, SHOWMAXIMIZED, MAXIMIZE, SHOWNOACTIVATE, SHOW,
    MINIMIZE, SHOWMINNOACTIVE, SHOWNA, RESTORE, SHOWDEFAULT, MAX
};

class EInvalidCast : public Exception {
public:
    EInvalidCast() : Exception("Invalid class typecast") {}
};

class TqlxExecutor : public TComponent {
public:
    explicit TqlxExecutor(TComponent* owner);
    const char* ClassName() const override { return "TqlxExecutor"; }

    TMyVisibility Visibility = TMyVisibility::NORMAL;
    bool HideOwner = true;
    bool Wait = true;
    std::string FileName;
    std::string LaunchType;
    std::string LaunchOperation;
    std::string CommandLine;
    const std::string& ErrorMessage() const { return errorMessage_; }

    // True when the launch failed (ErrorMessage then holds the system's text).
    bool Execute();
    bool OpenURL(const std::string& address);

    // The show command each Visibility passes to a started program.
    static int ShowCommand(TMyVisibility visibility);

    void PublishProperties(TPropertyList& properties) override;

private:
    std::string errorMessage_;
};

}  // namespace zelvora
