/*
 * Builds the New Version window and the proxy settings dialog from their form resources and wires
 * the window to a TNewVersionChecker. Each constructor registers the stream classes, reads its
 * layout and looks up every named component. The window then creates the checker with itself as
 * the view, and the private view overrides below are how the checker sets status, buttons and rich
 * text, asks questions and opens addresses or files. Every button click and the first Created call
 * run inside Guarded, so a std::exception becomes an error box instead of leaving the handler.
 */
#include "zelvora/components/newversion_form.h"

#include <sys/stat.h>

#include "zelvora/framework/classes.h"
#include "zelvora/framework/dialogs.h"
#include "zelvora/framework/formstream.h"
#include "zelvora/platform/settings.h"

extern const zelvora::TFormResource kNewVersionForm;
extern const zelvora::TFormResource kEditProxySettingsForm;

namespace zelvora {
// Both constructors call this before ReadComponentResource, so the TqlxExecutor components named
// in the layout can be found afterwards.
void RegisterNewVersionClasses() {
    RegisterFrameworkClasses();
    RegisterClass<TqlxExecutor>("TqlxExecutor");
}

// --- TEditProxySettingsForm --------------------------------------------------------------

TEditProxySettingsForm::TEditProxySettingsForm(TComponent* owner) : TForm(owner) {
    RegisterNewVersionClasses();
    ReadComponentResource(*this, kEditProxySettingsForm);
    Bevel1 = &FindFormComponent<TBevel>(*this, "Bevel1");
    Label1 = &FindFormComponent<TLabel>(*this, "Label1");
    Label2 = &FindFormComponent<TLabel>(*this, "Label2");
    edProxyServer = &FindFormComponent<TEdit>(*this, "edProxyServer");
    seProxyPort = &FindFormComponent<TSpinEdit>(*this, "seProxyPort");
    cbProxyUse = &FindFormComponent<TCheckBox>(*this, "cbProxyUse");
    OKBtn = &FindFormComponent<TButton>(*this, "OKBtn");
    CancelBtn = &FindFormComponent<TButton>(*this, "CancelBtn");
}

bool TEditProxySettingsForm::Edit(TProxySettings& settings) {
    // The settings are converted for display first, and they are written back through FromDialog
    // only on OK, so Cancel leaves them untouched.
    const TProxyDialogValues shown = ToDialog(settings);
    edProxyServer->SetText(shown.Server);
    seProxyPort->SetValue(shown.Port);
    cbProxyUse->SetChecked(shown.Use);
    if (ShowModal() != mrOk) return false;
    FromDialog({edProxyServer->Text(), seProxyPort->Value(), cbProxyUse->Checked()}, settings);
    return true;
}

// --- TNewVersionForm ---------------------------------------------------------------------

std::string NewVersionDatPath() {
    return platform::ProgramFolder(platform::TFolderUse::fuCache) + "/zvnewversion.dat";
}

bool OfferNewVersionAtStartup(int draw, const std::string& datPath) {
    struct stat st {};
    // True only when the draw is exactly 1 and stat cannot read datPath. With a draw of 1 and the
    // file present, the result is false.
    return draw == 1 && stat(datPath.c_str(), &st) != 0;
}

TNewVersionForm::TNewVersionForm(TComponent* owner, std::string datPath) : TForm(owner) {
    RegisterNewVersionClasses();
    ReadComponentResource(*this, kNewVersionForm);
    Panel1 = &FindFormComponent<TPanel>(*this, "Panel1");
    sbGetButton = &FindFormComponent<TSpeedButton>(*this, "sbGetButton");
    sbAbortButton = &FindFormComponent<TSpeedButton>(*this, "sbAbortButton");
    sbSettings = &FindFormComponent<TSpeedButton>(*this, "sbSettings");
    sbGotoSite = &FindFormComponent<TSpeedButton>(*this, "sbGotoSite");
    sbDownloadDirect = &FindFormComponent<TSpeedButton>(*this, "sbDownloadDirect");
    Splitter1 = &FindFormComponent<TSplitter>(*this, "Splitter1");
    RichEdit1 = &FindFormComponent<TRichEdit>(*this, "RichEdit1");
    StatusBar1 = &FindFormComponent<TStatusBar>(*this, "StatusBar1");
    qlxExecutor1 = &FindFormComponent<TqlxExecutor>(*this, "qlxExecutor1");
    qlxExecutor2 = &FindFormComponent<TqlxExecutor>(*this, "qlxExecutor2");

    if (datPath.empty()) datPath = NewVersionDatPath();
    // For "/var/cache/zv.dat" the folder is "/var/cache". A path whose only slash is its first
    // character, such as "/zv.dat", gives an empty folder, and that is replaced by "." below.
    std::string folder = datPath.substr(0, datPath.find_last_of('/'));
    // The view base is private, so the form is converted to it here inside the class, where that
    // conversion is allowed.
    TNewVersionView& view = *this;
    checker_ = std::make_unique<TNewVersionChecker>(view, datPath, folder.empty() ? "." : folder);

    sbGetButton->OnClick = [this](TComponent*) {
        // The settings are chosen at click time: the form's own ProxySettings when it is set, else
        // the program's.
        Guarded([this] { checker_->Get(ProxySettings ? *ProxySettings : ProgramProxySettings()); });
    };
    sbAbortButton->OnClick = [this](TComponent*) { Guarded([this] { checker_->Abort(); }); };
    sbGotoSite->OnClick = [this](TComponent*) { Guarded([this] { checker_->GotoSite(); }); };
    sbDownloadDirect->OnClick = [this](TComponent*) { Guarded([this] { checker_->Download(); }); };
    sbSettings->OnClick = [this](TComponent*) {
        Guarded([this] {
            // The dialog is created once, owned by this form, and reused on later clicks.
            if (!ProxySettingsForm) ProxySettingsForm = new TEditProxySettingsForm(this);
            ProxySettingsForm->Edit(ProxySettings ? *ProxySettings : ProgramProxySettings());
        });
    };
    // This runs through Guarded too, so a std::exception raised while the checker starts shows an
    // error box instead of escaping the constructor.
    Guarded([this] { checker_->Created(); });
}

TNewVersionForm::~TNewVersionForm() {
    BeginDestruction();
    // The checker is released explicitly after BeginDestruction, inside the destructor body, so it
    // goes before the TForm base and its components are torn down.
    checker_.reset();
}

// Only std::exception is caught; any other exception still leaves the handler.
void TNewVersionForm::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        MessageBox(e.what(), "New Version", MB_OK | MB_ICONERROR);
    }
}

void TNewVersionForm::SetStatusText(const std::string& text) {
    // Only the first panel shows text, and nothing happens when the bar has no panels.
    if (StatusBar1->PanelCount() > 0) StatusBar1->Panels(0)->SetText(text);
}

void TNewVersionForm::SetGetEnabled(bool enabled) { sbGetButton->SetEnabled(enabled); }
void TNewVersionForm::SetAbortEnabled(bool enabled) { sbAbortButton->SetEnabled(enabled); }

void TNewVersionForm::ShowButtons(const TProductInfoButtons& buttons) {
    sbGotoSite->SetEnabled(buttons.GotoSite);
    sbDownloadDirect->SetEnabled(buttons.Download);
    sbDownloadDirect->SetHint(buttons.DownloadHint);
}

void TNewVersionForm::ShowRichText(const TRichTextBlock& text) {
    RichEdit1->SetMinHeight(text.MinHeight);
    RichEdit1->SetMinWidth(text.MinWidth);
    RichEdit1->LoadRtf(text.Data);  // text that cannot be read leaves what is shown
}

void TNewVersionForm::ShowError(const std::string& text) { MessageBox(text, "New Version", MB_OK | MB_ICONERROR); }

bool TNewVersionForm::Confirm(const std::string& text) {
    return MessageBox(text, "New Version", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void TNewVersionForm::OpenURL(const std::string& address) { qlxExecutor1->OpenURL(address); }

void TNewVersionForm::OpenFile(const std::string& path) {
    // FileName must be set before Execute, which runs whatever file it names.
    qlxExecutor2->FileName = path;
    qlxExecutor2->Execute();
}

}  // namespace zelvora
