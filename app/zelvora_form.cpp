/*
 * Implements the main window: the constructor builds the layout, checks its three key components,
 * and connects the menu, status bar, image mouse events, scanner progress and file drops to the
 * members below. The scanner holds the state most of them share: the transparent colour that Grab
 * Color sets and panel 0 shows, and the progress position that SaveAs's scan updates and panel 2
 * draws. Grab Color is a mode held in grabbingColor_ together with the scroll box's cursor, and
 * most commands begin by leaving it. Dialogs go through replaceable choosers, so tests can run the
 * commands without user input.
 */
#include "zelvora/app/zelvora_form.h"

#include <QApplication>
#include <QBitmap>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <chrono>
#include <random>

#include "zelvora/app/default_picture.h"
#include "zelvora/app/settings_form.h"
#include "zelvora/app/splash_form.h"
#include "zelvora/components/classes.h"
#include "zelvora/components/newversion_form.h"
#include "zelvora/components/preview.h"
#include "zelvora/imaging/gifimage.h"
#include "zelvora/picture/open_picture_dialog.h"
#include "zelvora/framework/application.h"
#include "zelvora/framework/comctrls.h"
#include "zelvora/framework/formstream.h"
#include "zelvora/framework/menus.h"
#include "zelvora/imaging/icon.h"
#include "zelvora/imaging/picture.h"
#include "zelvora/region/region_file.h"

// The stored layout the constructor reads into this window, giving its components, menu items and
// caption.
extern const zelvora::TFormResource kZelvoraFormResource;

namespace zelvora {

namespace {

// A number from 0 to 9 from a generator freshly seeded from the clock.
int DrawFromClock() {
    // The clock count is truncated to unsigned for the seed, and the generator is reseeded on
    // every call, so two calls within one clock tick give the same number.
    std::mt19937 generator(unsigned(std::chrono::system_clock::now().time_since_epoch().count()));
    return std::uniform_int_distribution<int>(0, 9)(generator);
}

QImage ToClipboardImage(const TBitmap& bitmap) {
    return ToQImage(bitmap).convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// Each filter is a description and its patterns separated by '|', with patterns joined by ';'; the
// pairs follow one another in the same string.
const char* const kOpenFilter =
    "All (*.gif;*.jpg;*.jpeg;*.bmp;*.ico)|*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png|GIF Image (*.gif)|*.gif|"
    "JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|"
    "PNG Image (*.png)|*.png";
// Turned into Qt name filters by NameFilters when the Save dialog is built.
const char* const kSaveFilter = "Region Files (*.rgn)|*.rgn|All Files (*.*)|*.*";

// A picture file dropped anywhere on the window opens as Open would.
class TZelvoraForm::TDropFilter : public QObject {
public:
    // Keeps a reference to the form; the form owns the filter and removes and deletes it in its
    // destructor.
    explicit TDropFilter(TZelvoraForm& form) : form_(form) {}

protected:
    // Both DragEnter and DragMove must be accepted for the drop to be offered; returning true
    // consumes the event, while returning false leaves anything other than a single local file to
    // the widget's normal handling.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(event);
            if (FileOf(*drag).isEmpty()) return false;
            drag->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            QString file = FileOf(*drop);
            if (file.isEmpty()) return false;
            drop->acceptProposedAction();
            form_.OpenPictureFile(file.toStdString());
            return true;
        }
        return false;
    }

private:
    // An empty result means "not a droppable file": no data, no URLs, more than one URL, or a URL
    // that is not a local file.
    static QString FileOf(const QDropEvent& event) {
        const QMimeData* data = event.mimeData();
        if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls()[0].isLocalFile()) return {};
        return data->urls()[0].toLocalFile();
    }
    TZelvoraForm& form_;
};

QCursor QBPointerCursor() {
    // A thin cross with a gap at its centre and a small ring: the pixel under the hot spot
    // stays visible while grabbing its colour.
    QBitmap shape(32, 32), mask(32, 32);
    // Starts fully transparent: a mask pixel of 0 hides the cursor there, whatever the shape
    // holds.
    shape.fill(Qt::color0);
    mask.fill(Qt::color0);
    QPainter s(&shape), m(&mask);
    // Each stroke is 1 pixel wide in the shape and 3 wide in the mask, so in Qt's bitmap cursors
    // it shows as a black line with a white pixel on each side, visible on both dark and light
    // pictures.
    auto line = [&](int x1, int y1, int x2, int y2) {
        s.setPen(QPen(Qt::color1, 1));
        s.drawLine(x1, y1, x2, y2);
        m.setPen(QPen(Qt::color1, 3));
        m.drawLine(x1, y1, x2, y2);
    };
    line(15, 1, 15, 11);
    line(15, 19, 15, 29);
    line(1, 15, 11, 15);
    line(19, 15, 29, 15);
    s.setPen(QPen(Qt::color1, 1));
    s.drawEllipse(QPoint(15, 15), 6, 6);
    m.setPen(QPen(Qt::color1, 3));
    m.drawEllipse(QPoint(15, 15), 6, 6);
    // Both painters must end before the bitmaps are handed to QCursor, or the drawing may not be
    // in them.
    s.end();
    m.end();
    // The hot spot (15, 15) is the centre of the gap, since the arms stop at 11 and start again at
    // 19.
    return QCursor(shape, mask, 15, 15);
}

TZelvoraForm::TZelvoraForm(TComponent* owner) : TForm(owner) {
    RegisterQlxComponents();
    ReadComponentResource(*this, kZelvoraFormResource);
    scrollBox_ = dynamic_cast<TScrollBox*>(FindComponent("ScrollBox1"));
    statusBar_ = dynamic_cast<TStatusBar*>(FindComponent("StatusBar1"));
    image_ = dynamic_cast<TqlxExtendedImage*>(FindComponent("qlxExtendedImage"));
    // Everything below dereferences these pointers unchecked, so a layout without them fails here
    // instead.
    if (!scrollBox_ || !statusBar_ || !image_) throw Exception("The main window's layout lacks a component");

    // Window creation, in this order (the title comes with the layout).
    HideMainForm = true;
    scanner_.FilterIndex = sfNormal;
    grabbingColor_ = false;
    scanner_.UseCornerPixel = true;

    ConnectMenu();
    // Adapts the framework's draw event to DrawPanel, copying the framework rectangle's edges into
    // a TPanelRect.
    statusBar_->OnDrawPanel = [this](TStatusBar*, TStatusPanel* panel, QPainter& painter, const TRect& r) {
        DrawPanel(painter, panel->Index(), TPanelRect{r.Left, r.Top, r.Right, r.Bottom});
    };
    image_->OnMouseMove = [this](TComponent*, TShiftState, int x, int y) { ImageMouseMove(x, y); };
    image_->OnMouseUp = [this](TComponent*, TMouseButton, TShiftState, int x, int y) { ImageMouseUp(x, y); };
    image_->OnMouseLeave = [this](TComponent*) { ImageMouseLeave(); };

    // The scan runs synchronously inside SaveAsCommand, so the bar is repainted immediately;
    // waiting for the event loop would show nothing until the scan ends. The position is stored in
    // the scanner because DrawPanel reads it there.
    scanner_.OnProgress = [this](const TScanProgress& progress) {
        SetPanelText(progress.Text);
        scanner_.ProgressPosition = progress.Position;
        statusBar_->Widget().repaint();
    };

    DrawNumber = DrawFromClock;
    OnShow = [this](TComponent*) { Shown(); };
    ChooseOpenFile = [this] { return RunOpenDialog(); };
    ChooseSaveFile = [this] { return RunSaveDialog(); };

    // The filter sits on the client widget, which also accepts drops; the destructor removes it
    // before deleting it.
    dropFilter_ = new TDropFilter(*this);
    ClientWidget().setAcceptDrops(true);
    ClientWidget().installEventFilter(dropFilter_);

    // The default picture; its top-left pixel is the first transparent colour.
    SetWorkingPicture(MakeDefaultPicture());
    // This must follow SetWorkingPicture, because it reads the pixel from the picture just set.
    scanner_.TransparentColor = image_->Picture().Pixel(0, 0);
}

TZelvoraForm::~TZelvoraForm() {
    // The drop filter is removed before it is deleted, so no event can reach it once freed.
    BeginDestruction();
    ClientWidget().removeEventFilter(dropFilter_);
    delete dropFilter_;
}

TMenuItem& TZelvoraForm::MenuItem(const char* name) const {
    // Missing items throw; ConnectMenu runs in the constructor, so a layout without one of the
    // listed items fails at construction.
    auto* item = dynamic_cast<TMenuItem*>(FindComponent(name));
    if (!item) throw Exception(std::string("The main window's menu has no ") + name);
    return *item;
}

void TZelvoraForm::ConnectMenu() {
    // Each item's click captures its own member pointer and calls it on this form.
    auto connect = [this](const char* name, void (TZelvoraForm::*command)()) {
        MenuItem(name).OnClick = [this, command](TComponent*) { (this->*command)(); };
    };
    connect("Open1", &TZelvoraForm::OpenCommand);
    connect("SaveAs1", &TZelvoraForm::SaveAsCommand);
    connect("Exit1", &TZelvoraForm::ExitCommand);
    connect("Edit1", &TZelvoraForm::UpdateEditMenu);  // runs as the menu opens
    connect("Copy1", &TZelvoraForm::CopyCommand);
    connect("Paste1", &TZelvoraForm::PasteCommand);
    connect("Settings1", &TZelvoraForm::SettingsCommand);
    connect("GrabColor1", &TZelvoraForm::GrabColorCommand);
    connect("Preview1", &TZelvoraForm::PreviewCommand);
    connect("More1", &TZelvoraForm::MoreCommand);
    connect("About1", &TZelvoraForm::AboutCommand);
    connect("NewVersion1", &TZelvoraForm::NewVersionCommand);
}

void TZelvoraForm::Shown() {
    // The program's entry shows the window outside any event handler: what fails here goes to
    // the error box like a command's failure.
    try {
        // Nothing happens without a New Version window or while it is already showing, so a second
        // Show cannot stack another modal copy.
        if (!NewVersionForm || NewVersionForm->Visible()) return;
        if (OfferNewVersionAtStartup(DrawNumber(), NewVersionForm->Checker().DatPath())) NewVersionForm->ShowModal();
    } catch (const std::exception& e) {
        // Without an application object (as in tests) the exception reaches the caller of Show.
        if (!Application()) throw;
        Application()->HandleException(e);
    }
}

// --- status bar --------------------------------------------------------------------------

void TZelvoraForm::DrawPanel(QPainter& painter, int panel, const TPanelRect& r) {
    // Rectangles have exclusive right and bottom edges, so {2,2,15,17} becomes QRect(2,2,13,15).
    auto toRect = [](const TPanelRect& p) { return QRect(p.Left, p.Top, p.Right - p.Left, p.Bottom - p.Top); };
    if (panel == 0) {
        // The frame is filled black first and the swatch drawn over it, one pixel further in,
        // leaving a one-pixel black border; for a panel {0,0,17,19} the frame is {2,2,15,17} and
        // the fill {3,3,14,16}.
        TSwatchLayout swatch = SwatchLayout(r);
        painter.setPen(Qt::NoPen);
        painter.fillRect(toRect(swatch.Frame), Qt::black);
        TColor c = PlainColor(scanner_.TransparentColor);
        // The plain value is 0x00BBGGRR, so red is the low byte: 0x00804020 gives red 0x20, green
        // 0x40, blue 0x80.
        painter.fillRect(toRect(swatch.Fill), QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
    } else if (panel == 2) {
        for (const TPanelRect& block : ProgressBlocks(r, scanner_.ProgressPosition, scanner_.ProgressMax))
            painter.fillRect(toRect(block), QColor(0, 0, 128));
    }
}

void TZelvoraForm::SetPanelText(const std::string& text) {
    statusBar_->Panels(1)->SetText(text);
}

const std::string& TZelvoraForm::PanelText() const {
    return statusBar_->Panels(1)->Text();
}

// --- picture -----------------------------------------------------------------------------

void TZelvoraForm::SetWorkingPicture(const TBitmap& bitmap) {
    // Only the image changes; the transparent colour, save name and caption stay as they were,
    // which is how Paste leaves them.
    image_->SetPicture(bitmap);
}

void TZelvoraForm::OpenPictureFile(const std::string& fileName) {
    TPicture picture;
    // A load failure throws here, before anything in the window has changed.
    picture.LoadFromFile(fileName);
    TBitmap bitmap;
    // An icon is drawn onto a bitmap of its size; other graphics are assigned; with no graphic at
    // all, the empty bitmap becomes the picture.
    if (auto* icon = dynamic_cast<TIcon*>(picture.Graphic())) {
        bitmap.SetSize(icon->Width(), icon->Height());
        bitmap.Canvas().Draw(0, 0, *icon);
    } else if (picture.Graphic()) {
        bitmap.Assign(*picture.Graphic());
    }
    SetWorkingPicture(bitmap);
    std::string fullPath = QFileInfo(QString::fromStdString(fileName)).absoluteFilePath().toStdString();
    // The save name comes from the name as given, the title from its absolute path: opening
    // logo.gif gives "logo.rgn" and a title ending in the full path.
    saveName_ = SaveNameForPicture(fileName);
    SetCaption(TitleForPicture(fullPath));
}

std::optional<std::string> TZelvoraForm::RunOpenDialog() {
    TOpenPictureDialog dialog(&Widget());
    dialog.setObjectName("OpenPictureDialog1");
    dialog.Filter = kOpenFilter;
    // The pane animates into the picture's own buffer while the dialog is up.
    DefaultRenderFlags &= ~rfPaintDirect;
    bool chosen = false;
    try {
        chosen = dialog.Execute();
    } catch (...) {
        DefaultRenderFlags |= rfPaintDirect;
        throw;
    }
    DefaultRenderFlags |= rfPaintDirect;
    // An empty file name counts as a cancel.
    if (!chosen || dialog.FileName.empty()) return std::nullopt;
    return dialog.FileName;
}

std::optional<std::string> TZelvoraForm::RunSaveDialog() {
    QFileDialog dialog(&Widget(), "Save As");
    dialog.setObjectName("SaveDialog1");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);  // the descriptions as the filter has them
    dialog.setNameFilters(NameFilters(kSaveFilter));
    dialog.setDefaultSuffix(QString());  // a name typed without ".rgn" is used as typed
    // Suggests the current save name: "Quenbrooke.rgn" at first, or the opened picture's name with
    // ".rgn".
    dialog.selectFile(QString::fromStdString(saveName_));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles()[0].toStdString();
}

// --- commands ----------------------------------------------------------------------------

void TZelvoraForm::CancelGrabColor() {
    // Can be called at any time; when not grabbing, the cursor is left alone.
    if (!grabbingColor_) return;
    grabbingColor_ = false;
    scrollBox_->ClientWidget().unsetCursor();
}

void TZelvoraForm::OpenCommand() {
    CancelGrabColor();
    std::optional<std::string> file = ChooseOpenFile();
    if (!file) return;
    OpenPictureFile(*file);
}

void TZelvoraForm::SaveAsCommand() {
    CancelGrabColor();
    std::optional<std::string> file = ChooseSaveFile();
    if (!file) return;
    // The area under the closed dialog repaints before the scan.
    QCoreApplication::processEvents();
    // The scanner's bands go to the file as they are made, so the region is never held whole.
    try {
        // The scan reads the picture currently in the image control, with the scanner's settings
        // as they are now.
        WriteRegionFile([this](BandReceiver& out) { scanner_.Scan(image_->Picture(), out); }, *file);
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();  // the user reads the system's words, not the library's
    } catch (const std::length_error&) {
        throw EOutOfResources();
    }
}

void TZelvoraForm::ExitCommand() {
    CancelGrabColor();
    Close();
}

void TZelvoraForm::CopyCommand() {
    // Copies the working picture itself, not a region made from it.
    QApplication::clipboard()->setImage(ToClipboardImage(image_->Picture()));
}

bool TZelvoraForm::ClipboardHasPicture() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasImage();
}

void TZelvoraForm::PasteCommand() {
    if (!ClipboardHasPicture()) return;
    QImage image = qvariant_cast<QImage>(QApplication::clipboard()->mimeData()->imageData());
    // Clipboard data that does not convert to an image leaves the working picture unchanged.
    if (image.isNull()) return;
    SetWorkingPicture(BitmapFromQImage(image));
}

void TZelvoraForm::UpdateEditMenu() {
    MenuItem("Paste1").SetEnabled(ClipboardHasPicture());
}

void TZelvoraForm::SettingsCommand() {
    CancelGrabColor();
    if (!SettingsForm) return;
    // The dialog binds references to these fields and writes through them only on OK; the
    // close-after-key value goes to the preview window's field, or to the form's own field when
    // there is no preview window.
    SettingsForm->Execute({scanner_.UseCornerPixel, scanner_.TransparentColor, scanner_.FilterIndex, HideMainForm,
                           PreviewForm ? PreviewForm->CloseAfterKey : closeAfterKey_});
}

void TZelvoraForm::GrabColorCommand() {
    CancelGrabColor();
    // Turns the corner-pixel option off as the grab begins, so the grabbed colour is the one in
    // effect; the settings dialog can turn it back on.
    scanner_.UseCornerPixel = false;
    grabbingColor_ = true;
    scrollBox_->ClientWidget().setCursor(QBPointerCursor());
}

void TZelvoraForm::PreviewCommand() {
    CancelGrabColor();
    if (!PreviewForm) return;
    const TBitmap& picture = image_->Picture();
    // The preview gets a generator instead of a region, so the scan runs only when the preview
    // calls it; the lambda holds a reference to the image control's current picture.
    PreviewForm->Preview(picture, [this, &picture] { return scanner_.GenerateRegion(picture); }, this, HideMainForm);
}

void TZelvoraForm::AboutCommand() {
    CancelGrabColor();
    // The form is the splash's owner; each About makes a new splash, and its own timer ends the
    // modal showing.
    auto* about = new TSplashScreenForm(this);
    about->ShowModal();
}

void TZelvoraForm::MoreCommand() {
    CancelGrabColor();
    QMessageBox box(QMessageBox::Information, "More",
                    "The qlx components\n\n"
                    "Zelvora makes its regions for two run-time components that go on your own forms:\n\n"
                    "TqlxResourceInline keeps a block of bytes inside the form's stored properties.\n"
                    "TqlxRegionInline turns stored region data into the shape of its form's window and keeps "
                    "it there when the form is resized or its window is made again.\n\n"
                    "Save a region with File > Save As, put it into a TqlxRegionInline, and your form takes "
                    "the outline of your picture.",
                    QMessageBox::Ok, &Widget());
    box.setObjectName("MoreForm");
    box.exec();
}

void TZelvoraForm::NewVersionCommand() {
    // Unlike the other dialogs, this one leaves a running Grab Color as it is.
    if (NewVersionForm) NewVersionForm->ShowModal();
}

// --- colour readout and Grab Color ----------------------------------------------------------

void TZelvoraForm::ImageMouseMove(int x, int y) {
    // Outside the image control, the readout is cleared.
    if (image_->MouseState() != msInside) {
        SetPanelText("");
        return;
    }
    const TBitmap& picture = image_->Picture();
    // Points in the control that lie beyond the picture's size leave the last readout standing.
    if (x < 0 || y < 0 || x >= picture.Width() || y >= picture.Height()) return;
    TColor color = PlainColor(picture.Pixel(x, y));
    SetPanelText(ColorReadout(color));
    // While grabbing, the transparent colour follows the mouse, and panel 0 is repainted at once
    // to show it.
    if (grabbingColor_) {
        scanner_.TransparentColor = color;
        statusBar_->Widget().repaint();
    }
}

void TZelvoraForm::ImageMouseUp(int x, int y) {
    // A mouse-up ends the grab only when it happens inside the image control during a grab.
    if (image_->MouseState() != msInside || !grabbingColor_) return;
    const TBitmap& picture = image_->Picture();
    grabbingColor_ = false;
    scrollBox_->ClientWidget().unsetCursor();
    // A release beyond the picture's size ends the grab but keeps the colour last set by
    // ImageMouseMove; inside it, the pixel is stored as the picture holds it, without PlainColor.
    if (x >= 0 && y >= 0 && x < picture.Width() && y < picture.Height()) scanner_.TransparentColor = picture.Pixel(x, y);
    statusBar_->Widget().repaint();
}

void TZelvoraForm::ImageMouseLeave() {
    // Clears only the readout; a grab in progress and its cursor stay.
    SetPanelText("");
}

}  // namespace zelvora
