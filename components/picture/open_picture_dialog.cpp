// The open-picture dialog and its full-size preview (see open_picture_dialog.h).
#include "zelvora/picture/open_picture_dialog.h"

#include <sys/stat.h>

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <cmath>

#include "zelvora/framework/classes.h"
#include "zelvora/framework/formstream.h"
#include "zelvora/picture/draw.h"

// The text forms read by the dialog's constructor (the picture panel) and by the TPreviewForm
// constructor.
extern const zelvora::TFormResource kPicturePanelForm;
extern const zelvora::TFormResource kPreviewForm;

namespace zelvora {

namespace {

// The default preview error handler shows a critical box over the active window, titled with the
// application's display name and showing the error's message.
void ShowInMessageBox(const std::exception& error) {
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                          QString::fromStdString(error.what()));
}

}  // namespace

std::function<void(const std::exception&)> PreviewErrorHandler = ShowInMessageBox;

// Only the message is kept. It is copied into a new runtime_error held by a shared pointer,
// because the caller's exception object is gone when the posted call runs. A zero-delay single
// shot on qApp runs that call from the event loop, and an empty handler makes it do nothing.
void ReportPreviewError(const std::exception& error) {
    // The box is shown from the event loop, never from inside a paint event.
    auto copy = std::make_shared<std::runtime_error>(error.what());
    QTimer::singleShot(0, qApp, [copy] {
        try {
            if (PreviewErrorHandler) PreviewErrorHandler(*copy);
        } catch (...) {
            // An error box that fails has nowhere else to go; the program goes on.
        }
    });
}

// The product is taken in 64 bits, so it cannot overflow before the division, and a result outside
// the 32-bit range also gives -1. Example: MulDiv(3, 5, 2) is 7.5, rounded to 8, and MulDiv(-3, 5,
// 2) gives -8.
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const double r = double(int64_t(a) * b) / double(c);
    const double rounded = std::round(r);  // halves away from zero
    if (rounded > INT32_MAX || rounded < INT32_MIN) return -1;
    return int(rounded);
}

// Example: a 400x100 picture in a 200x100 box is wider than high, so it becomes (0, 0, 200,
// MulDiv(100, 200, 400) = 50), while a 100x400 one becomes 25x100. A square picture takes the last
// branch and is fitted to the box's height.
QRect PreviewPictureRect(QSize box, QSize picture) {
    const int w = picture.width(), h = picture.height();
    if (w <= box.width() && h <= box.height())
        return QRect((box.width() - w) / 2, (box.height() - h) / 2, w, h);
    if (w > h) return QRect(0, 0, box.width(), MulDiv(h, box.width(), w));
    return QRect(0, 0, MulDiv(w, box.height(), h), box.height());
}

// Splits on '|' and takes the parts two at a time, dropping a trailing description that has no
// patterns. Example: "Bitmaps (*.bmp)|*.bmp;*.dib" gives "Bitmaps (*.bmp) (*.bmp *.dib)".
QStringList NameFilters(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        // The dialog shows the description alone (HideNameFilterDetails) and filters by the
        // patterns in the last parentheses.
        result << parts[i] + " (" + patterns.simplified() + ")";
    }
    return result;
}

// --- TPictureBox -------------------------------------------------------------------------

TPictureBox::TPictureBox(TPaintBox& box, bool stretch)
    : box_(box), drawer_(std::make_unique<TGraphicDrawer>(&box.Widget())), stretch_(stretch) {
    // The handler captures this, so the destructor clears it before the object goes.
    box_.OnPaint = [this](TComponent*, QPainter& painter) { Paint(painter); };
}

TPictureBox::~TPictureBox() {
    box_.OnPaint = nullptr;
}

void TPictureBox::SetGraphic(const TGraphic* graphic) {
    drawer_->SetGraphic(graphic);
    failed_ = false;
    box_.Invalidate();
}

void TPictureBox::Paint(QPainter& painter) {
    const QRect r(0, 0, box_.Width(), box_.Height());
    painter.fillRect(r, painter.brush());  // the brush has the box's colour
    const TGraphic* graphic = drawer_->Graphic();
    const int width = graphic ? graphic->Width() : 0, height = graphic ? graphic->Height() : 0;
    // With no picture or a zero-width one, a stretched box stays filled with its colour and any
    // other box shows "(None)" centred.
    if (!graphic || width <= 0) {
        if (stretch_) return;
        const QString text = "(None)";
        const QFontMetrics metrics(painter.font());
        const int tw = metrics.horizontalAdvance(text), th = metrics.height();
        painter.drawText(QRect((r.width() - tw) / 2, (r.height() - th) / 2, tw, th), Qt::AlignLeft | Qt::AlignTop, text);
        return;
    }
    // failed_ is cleared only by SetGraphic, so a picture that threw is not drawn again until
    // another graphic is set.
    if (failed_) return;
    const QRect target = stretch_ ? r : PreviewPictureRect(r.size(), QSize(width, height));
    // Every exception, standard or not, sets failed_ and goes to ReportPreviewError, so none
    // leaves the paint event.
    try {
        drawer_->Draw(painter, target);
    } catch (const std::exception& error) {
        failed_ = true;
        ReportPreviewError(error);
    } catch (...) {
        failed_ = true;
        ReportPreviewError(std::runtime_error("Unknown error while drawing the picture"));
    }
}

// --- TPreviewForm ------------------------------------------------------------------------

TPreviewForm::TPreviewForm(const TGraphic* graphic, TComponent* owner) : TForm(owner), graphic_(graphic) {
    RegisterFrameworkClasses();
    ReadComponentResource(*this, kPreviewForm);
    Panel = &FindFormComponent<TPanel>(*this, "Panel");
    Image = &FindFormComponent<TPaintBox>(*this, "Image");
    image_ = std::make_unique<TPictureBox>(*Image, true);
    image_->SetGraphic(graphic);
    OnKeyDown = [this](TComponent* sender, int& key, TShiftState shift) { FormKeyDown(sender, key, shift); };
    FitToPicture();
}

TPreviewForm::~TPreviewForm() {
    BeginDestruction();
    image_.reset();  // stops an animation while the image is still there
}

// AlignControls runs first so that Panel's client size matches the current form, and runs again
// after the resize to lay the controls out anew. Example: a 300x200 picture in a panel whose
// client area is 100x80 grows the client width by 300 - 100 + 10 = 210 and the height by 130.
void TPreviewForm::FitToPicture() {
    if (!graphic_ || graphic_->Width() <= 0) return;
    AlignControls();
    SetClientWidth(ClientWidth() + graphic_->Width() - Panel->ClientWidth() + 10);
    SetClientHeight(ClientHeight() + graphic_->Height() - Panel->ClientHeight() + 10);
    AlignControls();
}

// Esc is consumed (key set to 0) before the form closes, and other keys pass through unchanged.
void TPreviewForm::FormKeyDown(TComponent*, int& key, TShiftState) {
    if (key == Qt::Key_Escape) {
        key = 0;
        Close();
    }
}

// --- TOpenPictureDialog ------------------------------------------------------------------

TOpenPictureDialog::TOpenPictureDialog(QWidget* parent) : QFileDialog(parent) {
    // The grid layout and the "fileNameEdit" line edit used below exist only in Qt's own widget
    // dialog, not in a native one.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::HideNameFilterDetails, true);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);

    RegisterFrameworkClasses();
    panel_ = std::make_unique<TPanel>(nullptr);
    ReadComponentResource(*panel_, kPicturePanelForm);
    PicturePanel = panel_.get();
    PictureLabel = &FindFormComponent<TLabel>(*panel_, "PictureLabel");
    PreviewButton = &FindFormComponent<TSpeedButton>(*panel_, "PreviewButton");
    PaintPanel = &FindFormComponent<TPanel>(*panel_, "PaintPanel");
    PaintBox = &FindFormComponent<TPaintBox>(*panel_, "PaintBox");
    // preview_ refers to PaintBox, which the panel owns, so the destructor resets preview_ before
    // panel_.
    preview_ = std::make_unique<TPictureBox>(*PaintBox);
    PreviewButton->OnClick = [this](TComponent*) { PreviewClick(); };
    PaintBox->OnDblClick = [this](TComponent*) { PreviewClick(); };

    // Beside the file list: the non-native dialog lays itself out in a grid, which gets a
    // column for the panel's area, at least as large as the panel was laid out.
    panelArea_ = new QWidget(this);
    panelArea_->setMinimumSize(PicturePanel->Width(), PicturePanel->Height());
    panelArea_->installEventFilter(this);
    PicturePanel->Widget().setParent(panelArea_);
    PicturePanel->Widget().show();
    // The area gets a new column at the grid's right, spanning every row, and without a grid
    // layout it is not added at all.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(panelArea_, 0, grid->columnCount(), grid->rowCount(), 1);

    connect(this, &QFileDialog::currentChanged, this, [this](const QString& file) { SelectionChanged(file); });
    // A name typed into the file name box selects that file too.
    if (auto* edit = findChild<QLineEdit*>("fileNameEdit")) {
        // A relative name is resolved against the dialog's current directory, and empty text
        // clears the preview. Comparing with current_ avoids reloading a file that currentChanged
        // already loaded.
        connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
            const QString path = text.isEmpty() ? QString() : directory().absoluteFilePath(text);
            if (path != current_) SelectionChanged(path);
        });
    }
}

TOpenPictureDialog::~TOpenPictureDialog() {
    preview_.reset();  // stops an animation before its image goes
    panel_.reset();
}

void TOpenPictureDialog::PlacePanel() {
    // Runs on each resize of panelArea_. The button sits 2 pixels in from the paint panel's right
    // edge, so a paint panel at left 8 and width 150 with a 23-wide button puts the button at 8 +
    // 150 - 23 - 2 = 133.
    PicturePanel->SetBounds(0, 0, panelArea_->width(), panelArea_->height());
    PreviewButton->SetLeft(PaintPanel->Left() + PaintPanel->Width() - PreviewButton->Width() - 2);
}

void TOpenPictureDialog::ClearPicture() {
    preview_->SetGraphic(nullptr);  // stops an animation before its image goes
    picture_.SetGraphic(nullptr);
}

void TOpenPictureDialog::SelectionChanged(const QString& fileName) {
    current_ = fileName;
    const std::string name = fileName.toStdString();
    struct stat info {};
    // A name that is empty, or one that stat() cannot find, counts as invalid and is never loaded.
    bool valid = !name.empty() && ::stat(name.c_str(), &info) == 0;
    // The old picture is cleared before loading, so its animation stops before picture_ is
    // replaced.
    ClearPicture();
    if (valid) {
        try {
            picture_.LoadFromFile(name);
        } catch (...) {
            // Any failure of the picture becomes "Picture:" and an empty preview.
            valid = false;
        }
    }
    if (valid && picture_.Graphic()) {
        PictureLabel->SetCaption(Format(" (%dx%d)", {std::to_string(picture_.Width()), std::to_string(picture_.Height())}));
        PreviewButton->SetEnabled(true);
        preview_->SetGraphic(picture_.Graphic());
    } else {
        // picture_ is emptied here as well, so after any failure Picture() has no graphic.
        ClearPicture();
        PictureLabel->SetCaption("Picture:");
        PreviewButton->SetEnabled(false);
    }
    PaintBox->Invalidate();
}

void TOpenPictureDialog::PreviewClick() {
    if (!picture_.Graphic()) return;
    // The form lives only for this call: ShowModal blocks, and the form is destroyed when the
    // method returns.
    TPreviewForm form(picture_.Graphic());
    // Kept above the dialog by the window manager.
    form.Handle();
    // Without a window handle the form is shown with no transient parent.
    if (QWindow* window = form.Widget().windowHandle()) window->setTransientParent(windowHandle());
    form.ShowModal();
}

bool TOpenPictureDialog::eventFilter(QObject* watched, QEvent* event) {
    // The base filter still runs, and its result is returned.
    if (watched == panelArea_ && event->type() == QEvent::Resize) PlacePanel();
    return QFileDialog::eventFilter(watched, event);
}

void TOpenPictureDialog::showEvent(QShowEvent* event) {
    // Each showing starts with an empty panel, since the same dialog may be executed again after
    // an earlier selection.
    ClearPicture();
    PictureLabel->SetCaption("Picture:");
    PreviewButton->SetEnabled(false);
    QFileDialog::showEvent(event);
}

void TOpenPictureDialog::done(int result) {
    // Hides any tooltip on screen, such as the button's hint, so it does not outlive the dialog.
    QToolTip::hideText();
    ClearPicture();  // closing stops the animation
    QFileDialog::done(result);
}

bool TOpenPictureDialog::Execute() {
    if (!Filter.empty()) {
        const QStringList filters = NameFilters(Filter);
        setNameFilters(filters);
        // FilterIndex counts from 1, and an index outside 1 to the number of filters leaves the
        // dialog's default selection.
        if (FilterIndex >= 1 && FilterIndex <= filters.size()) selectNameFilter(filters[FilterIndex - 1]);
    }
    if (!InitialDir.empty()) setDirectory(QString::fromStdString(InitialDir));
    if (!Title.empty()) setWindowTitle(QString::fromStdString(Title));
    // A cancel, or an accept with no selected file, leaves FileName unchanged.
    const bool chosen = exec() == QDialog::Accepted && !selectedFiles().isEmpty();
    if (chosen) FileName = selectedFiles().front().toStdString();
    return chosen;
}

}  // namespace zelvora
