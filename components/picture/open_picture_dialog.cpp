// The open-picture dialog and its full-size preview (see open_picture_dialog.h).
#include "zelvora/picture/open_picture_dialog.h"

#include <sys/stat.h>

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

#include "zelvora/picture/draw.h"

namespace zelvora {

namespace {

// The preview button's glyph ("PREVIEWGLYPH"): a magnifying glass over a small picture.
QPixmap PreviewGlyph() {
    QPixmap glyph(16, 16);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(1, 1, 9, 7), QColor(0, 128, 128));
    p.fillRect(QRect(1, 5, 9, 3), QColor(0, 128, 0));
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(255, 255, 255, 160));
    p.drawEllipse(QRectF(5.5, 4.5, 7, 7));
    p.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11.5, 10.5), QPointF(14.5, 13.5));
    return glyph;
}

void ShowInMessageBox(const std::exception& error) {
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                          QString::fromStdString(error.what()));
}

}  // namespace

std::function<void(const std::exception&)> PreviewErrorHandler = ShowInMessageBox;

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

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const double r = double(int64_t(a) * b) / double(c);
    const double rounded = std::round(r);  // halves away from zero
    if (rounded > INT32_MAX || rounded < INT32_MIN) return -1;
    return int(rounded);
}

QRect PreviewPictureRect(QSize box, QSize picture) {
    const int w = picture.width(), h = picture.height();
    if (w <= box.width() && h <= box.height())
        return QRect((box.width() - w) / 2, (box.height() - h) / 2, w, h);
    if (w > h) return QRect(0, 0, box.width(), MulDiv(h, box.width(), w));
    return QRect(0, 0, MulDiv(w, box.height(), h), box.height());
}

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

TPictureBox::TPictureBox(QWidget* parent, bool stretch)
    : QWidget(parent), drawer_(std::make_unique<TGraphicDrawer>(this)), stretch_(stretch) {}

TPictureBox::~TPictureBox() = default;

void TPictureBox::SetGraphic(const TGraphic* graphic) {
    drawer_->SetGraphic(graphic);
    failed_ = false;
    update();
}

void TPictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, palette().color(backgroundRole()));
    const TGraphic* graphic = drawer_->Graphic();
    const int width = graphic ? graphic->Width() : 0, height = graphic ? graphic->Height() : 0;
    if (!graphic || width <= 0) {
        if (stretch_) return;
        const QString text = "(None)";
        const QFontMetrics metrics(font());
        const int tw = metrics.horizontalAdvance(text), th = metrics.height();
        painter.drawText(QRect((r.width() - tw) / 2, (r.height() - th) / 2, tw, th), Qt::AlignLeft | Qt::AlignTop, text);
        return;
    }
    if (failed_) return;
    const QRect target = stretch_ ? r : PreviewPictureRect(r.size(), QSize(width, height));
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

TPreviewForm::TPreviewForm(const TGraphic* graphic, QWidget* parent) : QDialog(parent), graphic_(graphic) {
    setObjectName("PreviewForm");
    setWindowTitle("Preview");
    // A sizeable tool window with the window manager's frame.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel = new QFrame(this);
    Panel->setObjectName("Panel");
    Panel->setFrameStyle(QFrame::Box | QFrame::Plain);  // single border, no bevel
    Panel->setLineWidth(1);
    Panel->setAutoFillBackground(true);
    Panel->setBackgroundRole(QPalette::Base);  // the window background colour
    auto* inner = new QVBoxLayout(Panel);
    inner->setContentsMargins(5, 5, 5, 5);  // border width 5
    Image = new TPictureBox(Panel, true);
    Image->setObjectName("Image");
    Image->setBackgroundRole(QPalette::Base);
    Image->setMinimumSize(1, 1);
    inner->addWidget(Image);
    layout->addWidget(Panel);
    Image->SetGraphic(graphic);
    resize(200, 150);
}

void TPreviewForm::FitToPicture() {
    if (!graphic_ || graphic_->Width() <= 0) return;
    layout()->activate();
    const QSize panelClient = Panel->contentsRect().size();
    const int w = width() + graphic_->Width() - panelClient.width() + 10;
    const int h = height() + graphic_->Height() - panelClient.height() + 10;
    resize(w, h);
    layout()->activate();
}

void TPreviewForm::showEvent(QShowEvent* event) {
    if (!fitted_) {
        fitted_ = true;
        FitToPicture();
        if (QScreen* screen = this->screen()) move(screen->geometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}

void TPreviewForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

// --- TOpenPictureDialog ------------------------------------------------------------------

TOpenPictureDialog::TOpenPictureDialog(QWidget* parent) : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::HideNameFilterDetails, true);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);

    PicturePanel = new QWidget(this);
    PicturePanel->setObjectName("PicturePanel");
    auto* panelLayout = new QGridLayout(PicturePanel);
    panelLayout->setContentsMargins(6, 6, 6, 6);  // border width 6, no bevel
    panelLayout->setSpacing(0);

    PictureLabel = new QLabel("Picture:", PicturePanel);
    PictureLabel->setObjectName("PictureLabel");
    PictureLabel->setFixedHeight(23);
    PictureLabel->setMinimumWidth(157);
    PictureLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    PreviewButton = new QToolButton(PicturePanel);
    PreviewButton->setObjectName("PreviewButton");
    PreviewButton->setFixedSize(23, 22);
    PreviewButton->setIcon(QIcon(PreviewGlyph()));
    PreviewButton->setToolTip("Preview");
    PreviewButton->setAutoRaise(true);  // a flat speed button
    PreviewButton->setEnabled(false);
    connect(PreviewButton, &QToolButton::clicked, this, [this] { PreviewClick(); });

    PaintPanel = new QFrame(PicturePanel);
    PaintPanel->setObjectName("PaintPanel");
    PaintPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);  // lowered outside, raised inside
    PaintPanel->setLineWidth(2);
    auto* paintLayout = new QVBoxLayout(PaintPanel);
    paintLayout->setContentsMargins(2, 2, 2, 2);
    PaintBox = new TPictureBox(PaintPanel);
    PaintBox->setObjectName("PaintBox");
    PaintBox->setMinimumSize(150, 150);
    PaintBox->installEventFilter(this);
    paintLayout->addWidget(PaintBox);

    panelLayout->addWidget(PictureLabel, 0, 0);
    panelLayout->addWidget(PaintPanel, 1, 0, 1, 2);
    // The button sits at the top right, 2 pixels inside the paint panel's right edge.
    panelLayout->addWidget(PreviewButton, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    panelLayout->setColumnStretch(0, 1);
    panelLayout->setRowStretch(1, 1);
    PreviewButton->setContentsMargins(0, 0, 2, 0);

    // Beside the file list: the non-native dialog lays itself out in a grid.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(PicturePanel, 0, grid->columnCount(), grid->rowCount(), 1);
    setTabOrder(PaintPanel, PicturePanel);

    connect(this, &QFileDialog::currentChanged, this, [this](const QString& file) { SelectionChanged(file); });
    // A name typed into the file name box selects that file too.
    if (auto* edit = findChild<QLineEdit*>("fileNameEdit")) {
        connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
            const QString path = text.isEmpty() ? QString() : directory().absoluteFilePath(text);
            if (path != current_) SelectionChanged(path);
        });
    }
}

TOpenPictureDialog::~TOpenPictureDialog() { PaintBox->SetGraphic(nullptr); }

void TOpenPictureDialog::ClearPicture() {
    PaintBox->SetGraphic(nullptr);  // stops an animation before its image goes
    picture_.SetGraphic(nullptr);
}

void TOpenPictureDialog::SelectionChanged(const QString& fileName) {
    current_ = fileName;
    const std::string name = fileName.toStdString();
    struct stat info {};
    bool valid = !name.empty() && ::stat(name.c_str(), &info) == 0;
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
        PictureLabel->setText(QString::asprintf(" (%dx%d)", picture_.Width(), picture_.Height()));
        PreviewButton->setEnabled(true);
        PaintBox->SetGraphic(picture_.Graphic());
    } else {
        ClearPicture();
        PictureLabel->setText("Picture:");
        PreviewButton->setEnabled(false);
    }
    PaintBox->update();
}

void TOpenPictureDialog::PreviewClick() {
    if (!picture_.Graphic()) return;
    TPreviewForm form(picture_.Graphic(), this);
    form.exec();
}

bool TOpenPictureDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PaintBox && event->type() == QEvent::MouseButtonDblClick) {
        PreviewClick();
        return true;
    }
    return QFileDialog::eventFilter(watched, event);
}

void TOpenPictureDialog::showEvent(QShowEvent* event) {
    ClearPicture();
    PictureLabel->setText("Picture:");
    PreviewButton->setEnabled(false);
    QFileDialog::showEvent(event);
}

void TOpenPictureDialog::done(int result) {
    QToolTip::hideText();
    ClearPicture();  // closing stops the animation
    QFileDialog::done(result);
}

bool TOpenPictureDialog::Execute() {
    if (!Filter.empty()) {
        const QStringList filters = NameFilters(Filter);
        setNameFilters(filters);
        if (FilterIndex >= 1 && FilterIndex <= filters.size()) selectNameFilter(filters[FilterIndex - 1]);
    }
    if (!InitialDir.empty()) setDirectory(QString::fromStdString(InitialDir));
    if (!Title.empty()) setWindowTitle(QString::fromStdString(Title));
    const bool chosen = exec() == QDialog::Accepted && !selectedFiles().isEmpty();
    if (chosen) FileName = selectedFiles().front().toStdString();
    return chosen;
}

}  // namespace zelvora
