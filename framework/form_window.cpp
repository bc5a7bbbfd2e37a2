#include "form_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPlatformSurfaceEvent>

#include "form_input.h"
#include "frame_painter.h"
#include "widgets.h"
#include "zelvora/framework/form.h"

namespace zelvora {

namespace {

TShiftState ShiftOf(Qt::KeyboardModifiers m) {
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    return s;
}

}  // namespace

TFormWindow::TFormWindow(TForm& form) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), form_(&form) {
    client_ = new TControlWidget(form, this);
    client_->setAutoFillBackground(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    qApp->installEventFilter(this);
}

TFormWindow::~TFormWindow() {
    qApp->removeEventFilter(this);
}

void TFormWindow::Recreate() {
    bool visible = isVisible();
    QRect geometry = this->geometry();
    destroy(true, true);
    create();
    setGeometry(geometry);
    if (visible) show();
}

void TFormWindow::SetFrameless(bool value, bool recreate) {
    bool visible = isVisible();
    QRect geometry = this->geometry();
    if (recreate) destroy(true, true);
    setWindowFlag(Qt::FramelessWindowHint, value);
    if (recreate) create();
    setGeometry(geometry);
    if (visible) show();
}

void TFormWindow::SetStayOnTop(bool value, bool recreate) {
    bool visible = isVisible();
    QRect geometry = this->geometry();
    if (recreate) destroy(true, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, value);  // without a native window: only the flag
    if (recreate) create();
    setGeometry(geometry);
    if (visible) show();
}

bool TFormWindow::event(QEvent* event) {
    if (form_ && event->type() == QEvent::PlatformSurface) {
        auto* surface = static_cast<QPlatformSurfaceEvent*>(event);
        if (surface->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated) form_->NativeWindowCreated();
        else form_->NativeWindowDestroying();
    }
    return QWidget::event(event);
}

bool TFormWindow::FirstDelivery(QObject* receiver, QEvent* event) {
    // Qt re-sends an ignored key to the parent widgets: those deliveries are not new keys. A
    // re-delivery is the same event object going to a parent of the widget that had it last;
    // the next key may well be made at the same address, but it starts again at the focus
    // widget (or the window), and it has a time and a key of its own.
    auto* key = static_cast<QKeyEvent*>(event);
    bool repeat = event == lastKey_ && key->timestamp() == lastKeyTime_ && key->key() == lastKeyCode_ &&
                  lastKeyReceiver_ && receiver != lastKeyReceiver_ && receiver->isWidgetType() &&
                  lastKeyReceiver_->isWidgetType() &&
                  static_cast<QWidget*>(receiver)->isAncestorOf(static_cast<QWidget*>(lastKeyReceiver_));
    lastKey_ = event;
    lastKeyReceiver_ = receiver;
    lastKeyTime_ = key->timestamp();
    lastKeyCode_ = key->key();
    return !repeat;
}

bool TFormWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!form_ || event->type() != QEvent::KeyPress || !form_->KeyPreview() || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != this && !isAncestorOf(widget)) return false;
    if (!FirstDelivery(watched, event)) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    return form_->PreviewKey(key->key(), ShiftOf(key->modifiers()));
}

void TFormWindow::keyPressEvent(QKeyEvent* event) {
    if (form_ && !form_->KeyPreview()) form_->PreviewKey(event->key(), ShiftOf(event->modifiers()));
}

void TFormWindow::paintEvent(QPaintEvent*) {
    if (!form_) return;
    QPainter painter(this);
    PaintFrame(painter, form_->Layout(), QString::fromStdString(form_->Caption()), isActiveWindow());
}

void TFormWindow::resizeEvent(QResizeEvent*) {
    if (form_) form_->NativeWindowResized();
}

void TFormWindow::moveEvent(QMoveEvent*) {
    if (form_) form_->StoreBounds(x(), y(), width(), height());
}

void TFormWindow::mousePressEvent(QMouseEvent* event) {
    if (form_) form_->input_->FrameEvent(*event);
}
void TFormWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (form_) form_->input_->FrameEvent(*event);
}
void TFormWindow::mouseMoveEvent(QMouseEvent* event) {
    if (form_) form_->input_->FrameEvent(*event);
}
void TFormWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (form_) form_->input_->FrameEvent(*event);
}

void TFormWindow::closeEvent(QCloseEvent* event) {
    // The platform asks (a window manager's close button, say): the form decides.
    event->ignore();
    if (form_) form_->Close();
}

void TFormWindow::showEvent(QShowEvent*) {
    update();
}

}  // namespace zelvora
