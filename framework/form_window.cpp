/*
 * Implements the top-level widget of a form and forwards its Qt events to the form, wrapping each
 * call into it in Guarded. Every forward first checks form_, which Detach clears, so events after
 * the form is gone are dropped. Frame mouse events go to the form's TFormInput, painting draws the
 * frame from the form's layout, and platform surface events report the native window's creation
 * and destruction. Keys reach the form through an application-wide event filter when it previews
 * keys, and through keyPressEvent otherwise.
 */
#include "form_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QWindow>

#include <xcb/xcb.h>

#include "form_input.h"
#include "frame_painter.h"
#include "widgets.h"
#include "x11_connection.h"
#include "zelvora/framework/application.h"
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

TFormWindow::TFormWindow(TForm& form) : QWidget(nullptr, Qt::Window), form_(&form) {
    client_ = new TControlWidget(form, this);
    client_->setAutoFillBackground(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The filter sees key presses for every object in the application; eventFilter narrows them to
    // this window and its descendants, and the destructor removes it.
    qApp->installEventFilter(this);
}

TFormWindow::~TFormWindow() {
    qApp->removeEventFilter(this);
}

// A form that draws its own frame is frameless whatever its border style; otherwise the border
// style picks the title and button hints.
Qt::WindowFlags TFormWindow::Flags() const {
    Qt::WindowFlags flags = Qt::Window;
    if (form_->FormStyle() == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
    if (form_->OwnFrame()) return flags | Qt::FramelessWindowHint;
    const Qt::WindowFlags titled = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    switch (form_->BorderStyle()) {
    case bsNone: return flags | Qt::FramelessWindowHint;
    case bsSingle: return flags | titled | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    case bsSizeable: return flags | titled | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    case bsDialog: return flags | Qt::Dialog | titled | Qt::WindowCloseButtonHint;
    case bsToolWindow:
    case bsSizeToolWin: return flags | Qt::Tool | titled | Qt::WindowCloseButtonHint;
    }
    return flags;
}

void TFormWindow::Recreate() {
    // Before a native window exists, setting the flags is all that is needed.
    if (!testAttribute(Qt::WA_WState_Created)) {
        if (form_) setWindowFlags(Flags());
        return;
    }
    // Visibility and geometry are saved first so the new native window comes back in the same
    // state and place.
    bool visible = isVisible();
    QRect geometry = this->geometry();
    destroy(true, true);
    if (form_) setWindowFlags(Flags());
    create();
    setGeometry(geometry);
    if (visible) show();
}

void TFormWindow::SetStayOnTop(bool recreate) {
    bool visible = isVisible();
    QRect geometry = this->geometry();
    // Recreating drops the native window so the new flags are applied when create makes it again.
    if (recreate) destroy(true, true);
    setWindowFlags(Flags());  // without a native window: only the flags
    if (recreate) create();
    setGeometry(geometry);
    if (visible) show();
}

void TFormWindow::Place(int left, int top, int width, int height) {
    // A frame drawn by the form may take any size, so the limits are lifted and the geometry is
    // set in one step.
    if (form_->OwnFrame()) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setGeometry(left, top, width, height);
        return;
    }
    TFormBorderStyle style = form_->BorderStyle();
    // Only the sizeable styles get open limits; the others are pinned by setFixedSize to the
    // requested size.
    if (style == bsSizeable || style == bsSizeToolWin) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(width, height);
    } else {
        setFixedSize(width, height);
    }
    move(left, top);
}

void TFormWindow::SetWindowClass() {
    xcb_connection_t* connection = X11Connection();
    // Without an X11 connection or a native window, nothing is set.
    if (!connection || !windowHandle()) return;
    // Instance and class name, each ended by a zero byte.
    static const char kClass[] = "zelvora\0zelvora";
    // sizeof kClass counts the literal's own final terminator, so both names go out ended by a
    // zero byte as 8-bit string data.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(windowHandle()->winId()), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, sizeof kClass, kClass);
    xcb_flush(connection);
}

bool TFormWindow::event(QEvent* event) {
    // Forwards surface creation and destruction so the form can follow its native window across
    // Recreate.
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
    // The record is updated on every call, so each delivery in a chain up the parents is compared
    // with the one just before it.
    lastKey_ = event;
    lastKeyReceiver_ = receiver;
    lastKeyTime_ = key->timestamp();
    lastKeyCode_ = key->key();
    return !repeat;
}

bool TFormWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses are taken, only while the form previews keys, and only for widgets that are
    // this window or inside it.
    if (!form_ || event->type() != QEvent::KeyPress || !form_->KeyPreview() || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != this && !isAncestorOf(widget)) return false;
    if (!FirstDelivery(watched, event)) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    bool taken = false;
    // Returning true stops the key from reaching the watched widget, so a key the form takes goes
    // no further.
    Guarded([&] { taken = form_->PreviewKey(key->key(), ShiftOf(key->modifiers())); });
    return taken;
}

void TFormWindow::keyPressEvent(QKeyEvent* event) {
    // Without key preview, the form still sees the key presses that arrive at the window itself.
    if (form_ && !form_->KeyPreview()) Guarded([&] { form_->PreviewKey(event->key(), ShiftOf(event->modifiers())); });
}

void TFormWindow::paintEvent(QPaintEvent*) {
    if (!form_) return;
    QPainter painter(this);
    // The frame is painted active or inactive according to whether this window is the active one.
    PaintFrame(painter, form_->Layout(), QString::fromStdString(form_->Caption()), isActiveWindow());
}

void TFormWindow::resizeEvent(QResizeEvent*) {
    // Resizes go through NativeWindowResized, while moves below store the bounds directly.
    if (form_) form_->NativeWindowResized();
}

void TFormWindow::moveEvent(QMoveEvent*) {
    if (form_) form_->StoreBounds(x(), y(), width(), height());
}

void TFormWindow::mousePressEvent(QMouseEvent* event) {
    // Press, double-click, move and release all go to FrameEvent, which follows a drag begun on
    // the frame through to the release.
    if (form_) Guarded([&] { form_->input_->FrameEvent(*event); });
}
void TFormWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (form_) Guarded([&] { form_->input_->FrameEvent(*event); });
}
void TFormWindow::mouseMoveEvent(QMouseEvent* event) {
    if (form_) Guarded([&] { form_->input_->FrameEvent(*event); });
}
void TFormWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (form_) Guarded([&] { form_->input_->FrameEvent(*event); });
}

void TFormWindow::closeEvent(QCloseEvent* event) {
    // The platform asks (a window manager's close button, say): the form decides.
    event->ignore();
    // Ignoring the event keeps Qt from closing the widget itself; the closing is left to
    // form_->Close.
    if (form_) Guarded([&] { form_->Close(); });
}

void TFormWindow::showEvent(QShowEvent*) {
    // Schedules a repaint so the frame is drawn when the window appears.
    update();
}

}  // namespace zelvora
