// The New Version window and the proxy settings dialog. Both only show what the check
// (net/newversion.h) and the settings (net/proxy_settings.h) decide; their layouts are the text
// forms newversion.zfm and proxy_settings.zfm beside this folder's sources.
//
// For the main window:
//   auto* form = Application()->CreateForm<TNewVersionForm>();    // once, at start-up
//   form->ShowModal();                                            // from the Help menu
//   if (OfferNewVersionAtStartup(std::rand() % 10)) form->ShowModal();   // each time it shows
// The proxy settings are loaded and saved with LoadProgramProxySettings() at start and
// SaveProgramProxySettings() at the end (net/proxy_settings.h); the window's Settings button
// edits them in the TEditProxySettingsForm given to it (made on first use when none is).
#pragma once

#include <memory>
#include <string>

#include "zelvora/components/executor.h"
#include "zelvora/framework/comctrls.h"
#include "zelvora/framework/extctrls.h"
#include "zelvora/framework/form.h"
#include "zelvora/framework/richedit.h"
#include "zelvora/framework/spin.h"
#include "zelvora/framework/stdctrls.h"
#include "zelvora/net/newversion.h"
#include "zelvora/net/proxy_settings.h"

namespace zelvora {

// Registers the classes these forms hold (the framework's and TqlxExecutor).
void RegisterNewVersionClasses();

class TEditProxySettingsForm : public TForm {
public:
    explicit TEditProxySettingsForm(TComponent* owner);
    const char* ClassName() const override { return "TEditProxySettingsForm"; }

    // Shows the settings, runs the dialog modally and stores what it holds on OK; true on OK.
    bool Edit(TProxySettings& settings);

    TBevel* Bevel1;
    TLabel *Label1, *Label2;
    TEdit* edProxyServer;
    TSpinEdit* seProxyPort;
    TCheckBox* cbProxyUse;
    TButton *OKBtn, *CancelBtn;
};

class TNewVersionForm : public TForm, private TNewVersionView {
public:
    // Reads the cached document when there is one. datPath: the cached document (default: the
    // program's cache folder + "zvnewversion.dat"); releases are downloaded beside it.
    explicit TNewVersionForm(TComponent* owner, std::string datPath = {});
    ~TNewVersionForm() override;
    const char* ClassName() const override { return "TNewVersionForm"; }

    TPanel* Panel1;
    TSpeedButton *sbGetButton, *sbAbortButton, *sbSettings, *sbGotoSite, *sbDownloadDirect;
    TSplitter* Splitter1;
    TRichEdit* RichEdit1;
    TStatusBar* StatusBar1;
    TqlxExecutor *qlxExecutor1, *qlxExecutor2;

    TNewVersionChecker& Checker() { return *checker_; }
    THttpCli& HttpCli1() { return checker_->HttpCli1; }
    QTimer& Timer1() { return checker_->Timer1; }
    QTimer& timerAutoAbort() { return checker_->timerAutoAbort; }

    // The dialog of the Settings button and the settings it edits (default: the program's).
    TEditProxySettingsForm* ProxySettingsForm = nullptr;
    TProxySettings* ProxySettings = nullptr;

private:
    // The button handlers; an error raised in one is shown in a message box.
    void Guarded(const std::function<void()>& handler);

    void SetStatusText(const std::string& text) override;
    void SetGetEnabled(bool enabled) override;
    void SetAbortEnabled(bool enabled) override;
    void ShowButtons(const TProductInfoButtons& buttons) override;
    void ShowRichText(const TRichTextBlock& text) override;
    void ShowError(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    void OpenURL(const std::string& address) override;
    void OpenFile(const std::string& path) override;

    std::unique_ptr<TNewVersionChecker> checker_;
};

// The cached document of the program: its cache folder + "zvnewversion.dat".
std::string NewVersionDatPath();
// Whether the main window shows the New Version window as it becomes visible: the draw (0 to
// 9) is 1 and there is no cached document yet.
bool OfferNewVersionAtStartup(int draw, const std::string& datPath = NewVersionDatPath());

}  // namespace zelvora
