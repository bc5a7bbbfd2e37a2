// TOpenPictureDialog: Qt's own (non-native) file-open dialog with a picture panel beside the
// file list, and TPreviewForm, the full-size preview it opens. Both lay their controls out
// from text forms (picture_panel.zfm, preview_form.zfm).
//
// The panel ("PicturePanel") holds the size label "PictureLabel", the speed button
// "PreviewButton" (hint "Preview") and the framed "PaintPanel" with the "PaintBox" that draws
// the selected picture. Selecting a file loads it through the format registry; any failure
// shows "Picture:", disables the button and empties the picture. The dialog never touches the
// picture the caller opens afterwards: it only previews.
//
// Use: set Filter ("Description|patterns|..." pairs, patterns separated by ';'), call
// Execute(), read FileName.
#pragma once

#include <QFileDialog>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "zelvora/framework/extctrls.h"
#include "zelvora/framework/form.h"
#include "zelvora/framework/stdctrls.h"
#include "zelvora/imaging/picture.h"

namespace zelvora {

class TGraphicDrawer;

// Where errors raised while a preview paints go: the application's error box. Painting never
// shows a box itself; the handler runs from the event loop just after. The default shows the
// message in a message box; the main window may route it elsewhere.
extern std::function<void(const std::exception& error)> PreviewErrorHandler;
// Reports an error raised while painting (once per picture shown: a picture that fails to
// paint would otherwise fail again at every repaint).
void ReportPreviewError(const std::exception& error);

// MulDiv: a * b / c rounded to nearest (halves away from zero); -1 when c is 0.
int MulDiv(int a, int b, int c);

// Where the paint box draws a picture of size picture in a box of size box: centred at its own
// size when it fits, else scaled keeping its proportions from the top-left corner (a picture
// wider than high takes the box's width).
QRect PreviewPictureRect(QSize box, QSize picture);

// Draws a picture into a paint box's client area: centred and scaled (or stretched over the
// whole box), or "(None)" when there is no picture. Errors while drawing go to
// ReportPreviewError once per picture. The paint box must outlive this object.
class TPictureBox {
public:
    explicit TPictureBox(TPaintBox& box, bool stretch = false);
    ~TPictureBox();
    void SetGraphic(const TGraphic* graphic);
    TGraphicDrawer& Drawer() { return *drawer_; }
    TPaintBox& Box() const { return box_; }

private:
    void Paint(QPainter& painter);

    TPaintBox& box_;
    std::unique_ptr<TGraphicDrawer> drawer_;
    bool stretch_;
    bool failed_ = false;
};

// The full-size preview: "PreviewForm", caption "Preview", a sizeable tool window with the
// window manager's frame, centred on the screen; Esc closes it. Its panel "Panel" (single
// border, border width 5) holds the image "Image", which shows the picture stretched; the
// client area is grown at construction so that the picture shows at its own size.
class TPreviewForm : public TForm {
public:
    explicit TPreviewForm(const TGraphic* graphic, TComponent* owner = nullptr);
    ~TPreviewForm() override;
    const char* ClassName() const override { return "TPreviewForm"; }

    TPanel* Panel;
    TPaintBox* Image;
    // Grows the client area by picture size - panel client size + 10 on each axis (nothing
    // for an empty picture).
    void FitToPicture();

private:
    void FormKeyDown(TComponent* sender, int& key, TShiftState shift);

    const TGraphic* graphic_;
    std::unique_ptr<TPictureBox> image_;
};

class TOpenPictureDialog : public QFileDialog {
public:
    explicit TOpenPictureDialog(QWidget* parent = nullptr);
    ~TOpenPictureDialog() override;

    // Shows the dialog modally; true when a file was chosen (then in FileName).
    bool Execute();
    std::string FileName;
    // Pairs of description and patterns: "All (*.gif;*.bmp)|*.gif;*.bmp|Bitmaps (*.bmp)|*.bmp".
    std::string Filter;
    int FilterIndex = 1;  // 1-based, as the filter's entries are counted
    std::string InitialDir;
    std::string Title;

    // The previewed picture (empty when nothing valid is selected).
    const TPicture& Picture() const { return picture_; }

    // The picture panel, read from its text form; it owns the other four.
    TPanel* PicturePanel;
    TLabel* PictureLabel;
    TSpeedButton* PreviewButton;
    TPanel* PaintPanel;
    TPaintBox* PaintBox;
    // What draws the picture into PaintBox (its animation, its errors).
    TGraphicDrawer& Drawer() { return preview_->Drawer(); }

    // The platform reports a new current file (also called by the dialog's own signal).
    void SelectionChanged(const QString& fileName);
    // Opens the full-size preview (button click, paint-box double-click).
    void PreviewClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ClearPicture();
    // Places the panel over its area of the dialog and the button on the paint panel.
    void PlacePanel();

    std::unique_ptr<TPanel> panel_;  // PicturePanel
    QWidget* panelArea_;             // the dialog's area the panel covers
    std::unique_ptr<TPictureBox> preview_;
    TPicture picture_;
    QString current_;  // the file the preview was last asked for
};

// The filter in the form Qt's dialog takes: one name filter per pair, the description shown
// and the patterns in parentheses.
QStringList NameFilters(const std::string& filter);

}  // namespace zelvora
