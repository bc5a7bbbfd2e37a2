// The New Version window and the proxy dialog on the offscreen platform: their layouts as the
// text forms give them, and a check end to end against nginx with the message boxes answered
// by the test.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "net_test_support.h"
#include "qt_test_support.h"
#include "zelvora/components/newversion_form.h"
#include "zelvora/framework/dialogs.h"

using namespace zelvora;
namespace fs = std::filesystem;

namespace {

// Each test gets its own scratch folder and its own folder in the nginx tree, both keyed by the
// process id and the test name's first eight characters. Message boxes are captured rather than
// shown, and the product-information URL points at a CGI inside that nginx folder.
class NewVersionFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        zelvora::testing::App();
        // The names cut to eight characters, such as "LayoutFr", "GetShows" and "Failures", must
        // stay distinct across this fixture, or two tests would share folders.
        const std::string name = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).substr(0, 8);
        folder_ = fs::temp_directory_path() / ("zv-nvform-" + std::to_string(getpid()) + "-" + name);
        fs::create_directories(folder_);
        // The folder "f-<name>" under the nginx document root is what the path
        // /f-<name>/cgi-bin/productinfo.cgi in the URL below reaches.
        www_ = fs::path(std::getenv("ZELVORA_NET_SERVERS")) / "nginx" / "www" / ("f-" + name);
        fs::create_directories(www_ / "cgi-bin");
        setenv("ZELVORA_PRODUCT_INFO_URL",
               ("http://127.0.0.1:" + test::ServerPort("nginx") + "/f-" + name + "/cgi-bin/productinfo.cgi?zelvora").c_str(), 1);
        // Every box's text is recorded. When the low four flag bits select a yes/no box, the
        // answer is No, which turns down the overwrite question in GetShowsTheDocument. Every
        // other box gets OK.
        SetMessageBoxHandler([this](const std::string& text, const std::string&, uint32_t flags) {
            boxes_.push_back(text);
            return (flags & 0x0F) == MB_YESNO ? IDNO : IDOK;
        });
        // The form's data file lives in the scratch folder, so
        // FailuresAreShownOnceAndLeftInTheStatusBar can check that a failed check leaves no such
        // file.
        form_ = std::make_unique<TNewVersionForm>(nullptr, (folder_ / "zvnewversion.dat").string());
        // The settings dialog writes into proxy_ through this pointer, which
        // SettingsDialogEditsTheProxySettings reads back.
        form_->ProxySettings = &proxy_;
    }
    void TearDown() override {
        // The form goes first, while the handler that captures this fixture is still installed;
        // only then is the handler cleared.
        form_.reset();
        SetMessageBoxHandler({});
        fs::remove_all(folder_);
        fs::remove_all(www_);
    }
    // Writes an RTF news document and has the productinfo tool build the CGI record from it plus
    // the given options. Paths are single-quoted for the shell.
    void Publish(const std::string& options) {
        std::ofstream(www_ / "news.rtf") << "{\\rtf1\\qc{\\b Zelvora 2.0b} is out.\\par}";
        const std::string command = std::string(ZELVORA_PRODUCTINFO) + " write '" + (www_ / "cgi-bin" / "productinfo.cgi").string() +
                                    "' --rtf '" + (www_ / "news.rtf").string() + "' --min-size 120x300 " + options;
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // The first status-bar panel carries the outcome of a check, such as "Done." or the failure
    // reason.
    std::string Status() { return form_->StatusBar1->Panels(0)->Text(); }

    fs::path folder_, www_;
    TProxySettings proxy_;
    std::vector<std::string> boxes_;
    std::unique_ptr<TNewVersionForm> form_;
};

TEST_F(NewVersionFormTest, LayoutFromTheTextForm) {
    TNewVersionForm& f = *form_;
    EXPECT_EQ(f.Caption(), "New Version");
    EXPECT_EQ(f.ClientWidth(), 543);
    EXPECT_EQ(f.ClientHeight(), 394);
    EXPECT_EQ(f.Position(), poScreenCenter);
    // No region: the window manager frames the window, the form draws none of its own.
    EXPECT_FALSE(f.OwnFrame());  // the window manager frames it
    EXPECT_EQ(f.BorderStyle(), bsSizeable);
    EXPECT_EQ(f.Width(), 543);
    EXPECT_EQ(f.Height(), 394);
    EXPECT_EQ(f.Layout().Client(), (TFrameRect{0, 0, 543, 394}));
    // Before any check, the five speed buttons sit in Panel1 at top 4 and lefts 4, 32, 60, 104 and
    // 136; only Get and Settings are enabled.
    struct Button {
        TSpeedButton* button;
        int left;
        const char* hint;
        bool enabled;
    } buttons[] = {
        {f.sbGetButton, 4, "Get latest information about Zelvora", true},
        {f.sbAbortButton, 32, "Abort", false},
        {f.sbSettings, 60, "Edit Settings...", true},
        {f.sbGotoSite, 104, "Jump to our Zelvora web page.", false},
        {f.sbDownloadDirect, 136, "Download latest version", false},
    };
    for (const Button& b : buttons) {
        // Labels any failure inside the loop with the button's hint.
        SCOPED_TRACE(b.hint);
        EXPECT_EQ(b.button->Left(), b.left);
        EXPECT_EQ(b.button->Top(), 4);
        EXPECT_EQ(b.button->Hint(), b.hint);
        EXPECT_EQ(b.button->Enabled(), b.enabled);
        EXPECT_FALSE(b.button->Glyph().Empty());
        EXPECT_EQ(b.button->Glyph().Pixmap().width(), 16);
        EXPECT_EQ(b.button->Parent(), f.Panel1);
    }
    EXPECT_EQ(f.Panel1->Align(), alTop);
    EXPECT_EQ(f.Panel1->Height(), 29);
    EXPECT_EQ(f.Splitter1->Align(), alLeft);
    EXPECT_EQ(f.RichEdit1->Align(), alClient);
    EXPECT_TRUE(f.RichEdit1->ReadOnly());
    EXPECT_EQ(f.RichEdit1->ScrollBars(), ssVertical);
    EXPECT_EQ(f.RichEdit1->MinWidth(), 200);
    EXPECT_EQ(f.RichEdit1->MinHeight(), 100);
    EXPECT_EQ(f.RichEdit1->Lines(),
              (std::vector<std::string>{"", "**** Zelvora, Free Delphi and C++Builder Developer Tool ****", "",
                                        "Press the first button to retrieve information about the Zelvora directly from our website. ",
                                        "", "As the Zelvora is freeware this feature is free as well!", "", "", "",
                                        "Version 1.1Beta ", "Release date jan 15 1999", "",
                                        "Zelvora is made by the Zelvora developers.", "", "",
                                        "Questions and bug reports: zelvora-dev@users.noreply.example"}));
    ASSERT_EQ(f.StatusBar1->PanelCount(), 1);
    EXPECT_EQ(f.StatusBar1->Panels(0)->Width(), 50);
    EXPECT_EQ(f.HttpCli1().Sender, "Zelvora New Version Checker");
    EXPECT_EQ(f.HttpCli1().ProxyPort, "80");
    // 120000 ms, so a check that gets no answer is ended after two minutes.
    EXPECT_EQ(f.timerAutoAbort().interval(), 120000);
    EXPECT_FALSE(f.Timer1().isActive());
    for (TqlxExecutor* e : {f.qlxExecutor1, f.qlxExecutor2}) {
        EXPECT_TRUE(e->Wait);
        EXPECT_TRUE(e->HideOwner);
        EXPECT_EQ(e->Visibility, TMyVisibility::NORMAL);
    }
}

TEST_F(NewVersionFormTest, TheTextBoxNeverKeepsTheFocus) {
    form_->Show();
    QTextEdit& editor = form_->RichEdit1->Editor();
    // processEvents lets the focus change be delivered before asking where the focus ended up.
    for (QWidget* target : {static_cast<QWidget*>(&editor), editor.viewport()}) {  // a click focuses the viewport
        target->setFocus();
        QCoreApplication::processEvents();
        EXPECT_FALSE(editor.hasFocus() || editor.viewport()->hasFocus()) << target->metaObject()->className();
    }
    form_->Hide();
}

TEST_F(NewVersionFormTest, GetShowsTheDocument) {
    Publish("--version 2.0 --suffix b --web-page http://127.0.0.1/zelvora/ --download-name z.bin "
            "--download-url http://127.0.0.1/z.bin --delay 30");
    // The check runs to completion within Click, since its outcome is asserted straight after.
    form_->sbGetButton->Click();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(Status(), "Done.");
    // The RTF group "{\b Zelvora 2.0b} is out.\par" gives one line of plain text followed by an
    // empty line.
    EXPECT_EQ(form_->RichEdit1->Lines(), (std::vector<std::string>{"Zelvora 2.0b is out.", ""}));  // \par ends a line
    EXPECT_EQ(form_->RichEdit1->MinWidth(), 300);
    EXPECT_TRUE(form_->sbGotoSite->Enabled());
    EXPECT_TRUE(form_->sbDownloadDirect->Enabled());
    // The hint joins --version 2.0 and --suffix b into "2.0b".
    EXPECT_EQ(form_->sbDownloadDirect->Hint(), "Download Zelvora version 2.0b.");
    EXPECT_FALSE(form_->sbGetButton->Enabled());  // the record's delay
    EXPECT_FALSE(form_->sbAbortButton->Enabled());
    // Download asks first; No ends it.
    form_->sbDownloadDirect->Click();
    // The download target is --download-name inside the scratch folder; the handler's No leaves it
    // unwritten.
    EXPECT_EQ(boxes_, std::vector<std::string>{"Overwrite " + (folder_ / "z.bin").string()});
    EXPECT_FALSE(fs::exists(folder_ / "z.bin"));
}

TEST_F(NewVersionFormTest, FailuresAreShownOnceAndLeftInTheStatusBar) {
    form_->sbGetButton->Click();  // nothing published: 404
    // With nothing published the server answers 404, and the box carries the status code and
    // reason.
    EXPECT_EQ(boxes_, std::vector<std::string>{"Failed : 404 Not Found"});
    EXPECT_EQ(Status(), "Not Found");
    // Get is enabled again after a failure, so the user can retry.
    EXPECT_TRUE(form_->sbGetButton->Enabled());
    EXPECT_FALSE(fs::exists(folder_ / "zvnewversion.dat"));
    // A silent server: the auto-abort timer (shortened here) ends the check.
    test::ScriptedPeer silent([](test::PeerConn& c) { c.ReadAll(); });
    setenv("ZELVORA_PRODUCT_INFO_URL", ("http://127.0.0.1:" + silent.PortText() + "/cgi-bin/productinfo.cgi?zelvora").c_str(), 1);
    form_->timerAutoAbort().setInterval(300);
    // Clearing the boxes makes the next expectation count only the abort's box, which still
    // carries the "404" prefix.
    boxes_.clear();
    form_->sbGetButton->Click();
    EXPECT_EQ(boxes_, std::vector<std::string>{"Failed : 404 Connection aborted on request"});
    EXPECT_EQ(Status(), "Connection aborted on request");
}

TEST_F(NewVersionFormTest, SettingsDialogEditsTheProxySettings) {
    TEditProxySettingsForm& d = *new TEditProxySettingsForm(form_.get());
    // Points the settings button at this dialog instead of one the form would make itself.
    form_->ProxySettingsForm = &d;
    EXPECT_EQ(d.Caption(), "Settings");
    EXPECT_EQ(d.BorderStyle(), bsDialog);
    EXPECT_FALSE(d.OwnFrame());  // the window manager frames it
    EXPECT_EQ(d.Width(), 384);
    EXPECT_EQ(d.ClientWidth(), 384);
    EXPECT_EQ(d.ClientHeight(), 104);
    EXPECT_EQ(d.edProxyServer->MaxLength(), 120);
    EXPECT_EQ(d.seProxyPort->MaxValue(), 99999);
    EXPECT_EQ(d.seProxyPort->MinValue(), 0);
    EXPECT_EQ(d.seProxyPort->MaxLength(), 6);
    EXPECT_TRUE(d.OKBtn->Default());
    EXPECT_TRUE(d.CancelBtn->Cancel());

    // ProxyUse is held as the text "Yes" or "No", which the dialog shows as its checkbox.
    proxy_ = {"old.host", 3128, "No"};
    // OK takes what the dialog holds.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(d.edProxyServer->Text(), "old.host");
        EXPECT_EQ(d.seProxyPort->Value(), 3128);
        EXPECT_FALSE(d.cbProxyUse->Checked());
        d.edProxyServer->SetText("new.host");
        // 99999 is the spin edit's MaxValue, so the upper bound itself is accepted.
        d.seProxyPort->SetValue(99999);
        d.cbProxyUse->SetChecked(true);
        d.OKBtn->Click();
    });
    form_->sbSettings->Click();
    EXPECT_EQ(proxy_.ProxyHost, "new.host");
    EXPECT_EQ(proxy_.ProxyPort, 99999);
    EXPECT_EQ(proxy_.ProxyUse, "Yes");
    // Cancel changes nothing.
    QTimer::singleShot(0, [&] {
        // Edits made before Cancel must not reach proxy_.
        d.edProxyServer->SetText("ignored");
        d.CancelBtn->Click();
    });
    form_->sbSettings->Click();
    EXPECT_EQ(proxy_.ProxyHost, "new.host");
}

TEST(NewVersionStartup, OfferedOnADrawOfOneWithoutACachedDocument) {
    const fs::path dat = fs::temp_directory_path() / ("zv-offer-" + std::to_string(getpid()));
    // Without a data file, only draw 1 of the draws 0 to 9 offers the check.
    for (int draw = 0; draw < 10; ++draw) EXPECT_EQ(OfferNewVersionAtStartup(draw, dat.string()), draw == 1);
    // An empty file is enough: its existence alone suppresses the offer.
    std::ofstream(dat) << "";
    EXPECT_FALSE(OfferNewVersionAtStartup(1, dat.string()));
    fs::remove(dat);
}

}  // namespace
