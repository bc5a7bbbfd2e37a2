// TZelvoraForm: the main window (layout in zelvora_form.zfm). It shows the working picture in a scroll box, offers every
// command through its menu bar, reads out the colour under the mouse, grabs the transparent
// colour from the picture, shows that colour and a scan's progress in its status bar, and holds
// the settings that steer the region scanner.
//
// The commands are public so that tests can run them without the menu; those that show a
// dialog take the dialog's answer from a chooser that tests may replace.
#pragma once

#include <QImage>
#include <functional>
#include <optional>
#include <string>

#include "zelvora/app/main_rules.h"
#include "zelvora/components/extended_image.h"
#include "zelvora/framework/form.h"
#include "zelvora/region/scanner.h"

class QPainter;

namespace zelvora {

class TSettingsForm;
class TRegionPreviewForm;
class TNewVersionForm;
class TStatusBar;
class TScrollBox;
class TMenuItem;

class TZelvoraForm : public TForm {
public:
    explicit TZelvoraForm(TComponent* owner);
    ~TZelvoraForm() override;
    const char* ClassName() const override { return "TZelvoraForm"; }

    // Fields (the scanner's live in Scanner()).
    bool GrabbingColor() const { return grabbingColor_; }
    bool HideMainForm = true;
    TRegionScanner& Scanner() { return scanner_; }
    const std::string& SaveName() const { return saveName_; }
    TqlxExtendedImage& Image() const { return *image_; }
    // The text of status panel 1.
    const std::string& PanelText() const;

    // The windows the commands use, created by the program's entry (may stay unset in tests).
    TSettingsForm* SettingsForm = nullptr;
    TRegionPreviewForm* PreviewForm = nullptr;
    TNewVersionForm* NewVersionForm = nullptr;

    // Each time the window becomes visible (also when it comes back after a preview) a number
    // from 0 to 9 is drawn; on 1, while the New Version window has no cached document, that
    // window is shown modally. The draw comes from a generator seeded from the clock each time;
    // tests replace it.
    std::function<int()> DrawNumber;

    // Commands.
    void OpenCommand();
    void SaveAsCommand();
    void ExitCommand();
    void CopyCommand();
    void PasteCommand();
    void SettingsCommand();
    void GrabColorCommand();
    void PreviewCommand();
    void AboutCommand();
    void MoreCommand();
    void NewVersionCommand();
    void CancelGrabColor();
    // Opens a picture file as Open does after its dialog (also for a dropped file).
    void OpenPictureFile(const std::string& fileName);
    // Whether the clipboard holds a picture (the Edit menu's update).
    static bool ClipboardHasPicture();

    // The file dialogs' answers: a file name, or nothing when the user cancels.
    std::function<std::optional<std::string>()> ChooseOpenFile;
    std::function<std::optional<std::string>()> ChooseSaveFile;

    // The image control's events (public for tests).
    void ImageMouseMove(int x, int y);
    void ImageMouseUp(int x, int y);
    void ImageMouseLeave();

    // Draws the status bar's owner-drawn panels 0 and 2 into r (panel rectangle).
    void DrawPanel(QPainter& painter, int panel, const TPanelRect& r);
    TStatusBar& StatusBar() const { return *statusBar_; }
    TMenuItem& MenuItem(const char* name) const;

private:
    void ConnectMenu();
    void Shown();
    void SetWorkingPicture(const TBitmap& bitmap);
    void SetPanelText(const std::string& text);
    void UpdateEditMenu();
    std::optional<std::string> RunOpenDialog();
    std::optional<std::string> RunSaveDialog();

    bool grabbingColor_ = false;
    bool closeAfterKey_ = false;  // stands in for the preview window's while there is none
    TRegionScanner scanner_;
    std::string saveName_ = kInitialSaveName;

    TScrollBox* scrollBox_ = nullptr;
    TStatusBar* statusBar_ = nullptr;
    TqlxExtendedImage* image_ = nullptr;
    class TDropFilter;
    TDropFilter* dropFilter_ = nullptr;
};

// The QBPOINTER cross-hair cursor (made from our own drawing).
QCursor QBPointerCursor();

}  // namespace zelvora
