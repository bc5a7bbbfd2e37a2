// The New Version check without its window: fetches the product-information document into the
// cached file, reads it, and decides the buttons, texts and questions the window shows. The
// window implements TNewVersionView and calls the handlers; nothing here knows a widget.
//
// Files are replaced only whole: a fetch streams the body into a temporary file beside its
// target and renames it over the target when the request succeeded, so a failed check keeps
// the cached document and a failed download keeps an older release. Nothing is held in memory
// but the document being read (at most kProductInfoMaxSize bytes).
#pragma once

#include <QTimer>
#include <functional>
#include <string>

#include "zelvora/net/httpprot.h"
#include "zelvora/net/productinfo.h"
#include "zelvora/net/proxy_settings.h"

namespace zelvora {

class TNewVersionView {
public:
    virtual ~TNewVersionView() = default;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetGetEnabled(bool enabled) = 0;
    virtual void SetAbortEnabled(bool enabled) = 0;
    virtual void ShowButtons(const TProductInfoButtons& buttons) = 0;
    // Loads the rich text into the text box; a text that cannot be read leaves what is shown.
    virtual void ShowRichText(const TRichTextBlock& text) = 0;
    // An error box with an OK button.
    virtual void ShowError(const std::string& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool Confirm(const std::string& text) = 0;
    // The two launchers: the web page with the program for web pages, a downloaded file with
    // the program associated with it.
    virtual void OpenURL(const std::string& address) = 0;
    virtual void OpenFile(const std::string& path) = 0;
};

class TNewVersionChecker {
public:
    // datPath: the cached document; downloadFolder: where releases are stored.
    TNewVersionChecker(TNewVersionView& view, std::string datPath, std::string downloadFolder);
    TNewVersionChecker(const TNewVersionChecker&) = delete;
    TNewVersionChecker& operator=(const TNewVersionChecker&) = delete;

    THttpCli HttpCli1;
    QTimer Timer1;          // re-enables the Get button
    QTimer timerAutoAbort;  // aborts a check that takes too long (120 s)

    const std::string& DatPath() const { return datPath_; }
    const TProductInfoRecord& Record() const { return record_; }

    // When the window is made: reads the cached document if there is one.
    void Created();
    // Reads and applies a document file.
    void Load(const std::string& path);
    void UpdateButtons();
    // One GET of url into the target file; false (after telling the user) when it failed.
    bool Fetch(const std::string& url, const std::string& target);

    void Get(const TProxySettings& proxy);  // the Get button, with the settings in effect
    void Abort();
    void GotoSite();
    void Download();

private:
    TNewVersionView& view_;
    std::string datPath_, downloadFolder_;
    TProductInfoBytes raw_{};
    TProductInfoRecord record_;
};

}  // namespace zelvora
