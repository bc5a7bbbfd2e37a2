/*
 * Implements the top-level form, which owns a TFormWindow and a TFormInput and backs them with a
 * Win32-style handle whose procedure hears WM_CREATE, WM_SIZE and WM_DESTROY. The handle is
 * created lazily, or when the window reports creation. A change of border style, system frame or
 * form style destroys and recreates it, keeping the client size. Menu and popup-parent links are
 * tracked through free notifications, so removing either clears the pointer. ShowModal runs a
 * nested QEventLoop that SetModalResult or Close ends, and Close may hide the form, end the
 * application or queue deletion.
 */
#include "zelvora/framework/form.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "form_input.h"
#include "form_window.h"
#include "zelvora/framework/application.h"
#include "zelvora/framework/menus.h"
#include "zelvora/framework/properties.h"
#include <QMenuBar>

namespace zelvora {

const TEnumNames& FormStyleNames() {
    static const TEnumNames names{"fsNormal", "fsStayOnTop"};
    return names;
}

const TEnumNames& PositionNames() {
    static const TEnumNames names{"poDesigned", "poScreenCenter"};
    return names;
}

// The window receives a reference to the form while the form is still being constructed.
TForm::TForm(TComponent* owner) : TForm(owner, new TFormWindow(*this)) {}

TForm::TForm(TComponent* owner, TFormWindow* window)
    : TWinControl(owner, window), window_(window), input_(std::make_unique<TFormInput>(*this, *window)) {
    // The form starts hidden, and its outer size follows from a 320 by 240 client area and the
    // frame metrics.
    TControl::SetVisible(false);
    SetClientWidth(320);
    SetClientHeight(240);
}

TForm::~TForm() {
    // Marking destruction makes SetMenu skip restoring the client height and makes Notification
    // skip resizing.
    BeginDestruction();
    // A running ShowModal loop is told to stop.
    if (modalLoop_) modalLoop_->quit();
    SetMenu(nullptr);
    SetPopupParent(nullptr);
    // Children only lose their pointer here; this form is being destroyed, so they hold no link
    // back to it.
    for (TForm* child : popupChildren_) child->popupParent_ = nullptr;
    popupChildren_.clear();
    // The window goes first, so its procedure sees WM_DESTROY while our components are still
    // here (marked as being destroyed); then the components.
    window_->hide();
    NativeWindowDestroying();
    window_->Detach();
    DestroyComponents();
}

// --- native window -----------------------------------------------------------------------

HWND TForm::Handle() {
    if (!HandleObject()) {
        // Normally the window calls NativeWindowCreated itself; the second check covers the case
        // where it did not.
        window_->winId();  // makes the native window; NativeWindowCreated follows
        if (!HandleObject()) NativeWindowCreated();
    }
    return HandleObject();
}

void TForm::NativeWindowCreated() {
    if (HandleObject()) return;
    SetHandle(std::make_unique<TWindowHandle>(*window_, window_->Client(), DefaultProcedure(), true));
    // Recording the starting size keeps NativeWindowResized from sending WM_SIZE for the size the
    // window was created with.
    sizeSent_ = window_->size();
    // Transient links go with the old window: made again before anyone shows the new one.
    UpdateTransientParent();
    for (TForm* child : popupChildren_) child->UpdateTransientParent();
    // WM_CREATE goes out only after the transient links are restored.
    SendMessage(HandleObject(), WM_CREATE, 0, 0);
}

void TForm::UpdateTransientParent() {
    QWindow* mine = window_->windowHandle();
    if (!mine) return;
    QWindow* parent = popupParent_ ? popupParent_->window_->windowHandle() : nullptr;
    if (mine->transientParent() != parent) mine->setTransientParent(parent);
}

void TForm::SetPopupParent(TForm* value) {
    // Setting the same parent again does nothing. Otherwise the old parent drops this form from
    // its children and notifications, the new parent adds it, and the transient link is updated.
    if (value == popupParent_) return;
    if (popupParent_) {
        std::erase(popupParent_->popupChildren_, this);
        popupParent_->RemoveFreeNotification(this);
    }
    popupParent_ = value;
    if (value) {
        value->popupChildren_.push_back(this);
        value->FreeNotification(this);
    }
    UpdateTransientParent();
}

void TForm::SetMenu(TMainMenu* value) {
    if (value == menu_) return;
    // The client height is saved first, so the outer height changes by the height of the menu bar.
    // For example, with a client height of 240 and a 20-pixel bar added, the outer size is
    // computed for 260.
    int clientHeight = ClientHeight();
    if (menu_) {
        menu_->MenuBar().hide();
        menu_->MenuBar().setParent(nullptr);
        menu_->RemoveFreeNotification(this);
    }
    menu_ = value;
    if (value) {
        value->FreeNotification(this);
        value->MenuBar().setParent(window_);
        value->MenuBar().show();
    }
    if (!IsDestroying()) SetClientHeight(clientHeight);
}

int TForm::MenuHeight() const {
    // Without a menu the height is zero, and layout ignores the menu bar.
    return menu_ ? menu_->MenuBar().sizeHint().height() : 0;
}

void TForm::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    // Only removals matter here. When the menu is removed, the layout is redone so the client area
    // takes over the bar's strip.
    if (operation != TOperation::opRemove) return;
    if (component == menu_) {
        menu_ = nullptr;
        if (!IsDestroying()) NativeWindowResized();
    }
    if (component == popupParent_) popupParent_ = nullptr;
    // This is safe for components that are not children, because nothing is erased then.
    std::erase(popupChildren_, component);
}

void TForm::ColorChanged() {
    QPalette palette = window_->Client().palette();
    palette.setColor(QPalette::Window, ToQColor(Color()));
    window_->Client().setPalette(palette);
}

void TForm::NativeWindowDestroying() {
    if (!HandleObject()) return;
    SendMessage(HandleObject(), WM_DESTROY, 0, 0);
    ReleaseHandle();
}

void TForm::NativeWindowResized() {
    TFrameLayout layout = Layout();
    TFrameRect client = layout.Client();
    // The menu height is clipped to the client height. For example, with a client height of 15 and
    // a 20-pixel bar, the bar gets 15 and the client widget gets 0.
    int menu = std::min(MenuHeight(), client.Height());
    if (menu_) menu_->MenuBar().setGeometry(client.Left, client.Top, client.Width(), menu);
    window_->Client().setGeometry(client.Left, client.Top + menu, client.Width(), client.Height() - menu);
    // The bounds record Qt's actual window geometry, not the requested one.
    StoreBounds(window_->x(), window_->y(), window_->width(), window_->height());
    // Qt reports a hidden window's new size only when it is shown; the window procedure hears
    // of each size once, whichever way it arrives first.
    QSize size = window_->size();
    if (HandleObject() && size != sizeSent_) {
        sizeSent_ = size;
        // WM_SIZE carries the frame layout's client size, which includes the menu bar strip.
        SendMessage(HandleObject(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
    }
    window_->update();
}

void TForm::RecreateWnd() {
    if (HandleObject()) window_->Recreate();
}

// --- geometry ----------------------------------------------------------------------------

TFrameLayout TForm::Layout() const {
    // The layout is derived from the current frame metrics and the form's outer width and height.
    return TFrameLayout(FrameMetrics(borderStyle_), Width(), Height());
}

QWidget& TForm::ClientWidget() const {
    return window_->Client();
}

void TForm::UpdateWidgetGeometry() {
    window_->setGeometry(Left(), Top(), Width(), Height());
    NativeWindowResized();
}

void TForm::SetClientWidth(int value) {
    int width, height;
    // Only the width from the result is applied; the current outer height is kept.
    TFrameLayout::OuterSizeFor(FrameMetrics(borderStyle_), value, ClientHeight() + MenuHeight(), width, height);
    SetBounds(Left(), Top(), width, Height());
}

void TForm::SetClientHeight(int value) {
    int width, height;
    TFrameLayout::OuterSizeFor(FrameMetrics(borderStyle_), ClientWidth(), value + MenuHeight(), width, height);
    SetBounds(Left(), Top(), Width(), height);
}

void TForm::SetBorderStyle(TFormBorderStyle value) {
    if (value == borderStyle_) return;
    // The client size is read with the old metrics so that it survives the switch to the new ones.
    int clientWidth = ClientWidth(), clientHeight = ClientHeight();
    borderStyle_ = value;
    int width, height;
    TFrameLayout::OuterSizeFor(FrameMetrics(value), clientWidth, clientHeight + MenuHeight(), width, height);
    // The old window goes with the old frame (its procedure hears WM_DESTROY, not the new
    // size); the new one comes with the new size.
    bool recreate = HandleObject() != nullptr;
    // Destroying the handle before SetBounds means the old procedure never hears the new size.
    if (recreate) NativeWindowDestroying();
    SetBounds(Left(), Top(), width, height);
    if (recreate) window_->Recreate();
}

TBorderMetrics TForm::FrameMetrics(TFormBorderStyle style) const {
    // A system frame is drawn outside the form, so the form's own metrics become those of bsNone.
    return TBorderMetrics::For(systemFrame_ ? bsNone : style);
}

void TForm::SetSystemFrame(bool value) {
    if (value == systemFrame_) return;
    int clientWidth = ClientWidth(), clientHeight = ClientHeight();
    systemFrame_ = value;
    int width, height;
    TFrameLayout::OuterSizeFor(FrameMetrics(borderStyle_), clientWidth, clientHeight + MenuHeight(), width, height);
    // As with a border style change: the old window goes, the new one comes with the new size.
    bool recreate = HandleObject() != nullptr;
    if (recreate) NativeWindowDestroying();
    window_->SetFrameless(!value, false);
    SetBounds(Left(), Top(), width, height);
    if (recreate) window_->Recreate();
}

void TForm::SetFormStyle(TFormStyle value) {
    if (value == formStyle_) return;
    formStyle_ = value;
    // Qt would make a new native window for the new flags behind our back: the old window goes
    // the way a border style change takes it, and the new one comes with the form's procedure.
    bool recreate = HandleObject() != nullptr;
    if (recreate) NativeWindowDestroying();
    // The handle was already released above when one existed, and recreate tells the window
    // whether to build it again.
    window_->SetStayOnTop(value == fsStayOnTop, recreate);
}

void TForm::SetCaption(const std::string& value) {
    caption_ = value;
    window_->setWindowTitle(QString::fromStdString(value));
    window_->update();
}

void TForm::PlaceOnScreen() {
    // Only poScreenCenter moves the form. For example, on a 1920 by 1080 screen at the origin, a
    // 400 by 300 form lands at 760, 390.
    if (position_ != poScreenCenter) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->geometry();
    SetBounds(area.left() + (area.width() - Width()) / 2, area.top() + (area.height() - Height()) / 2, Width(),
              Height());
}

// --- showing and closing -----------------------------------------------------------------

void TForm::Loaded() {
    TWinControl::Loaded();
    // While loading, SetVisible only records the flag. Clearing it and calling Show runs the
    // showing path for real.
    if (Visible()) {
        TControl::SetVisible(false);
        Show();
    }
}

void TForm::SetVisible(bool value) {
    // This returns early only when both the flag and the Qt window already match, so a form that
    // is flagged visible but has a hidden window still gets shown.
    if (value == Visible() && value == window_->isVisible()) return;
    TControl::SetVisible(value);
    if (Loading()) return;
    if (value) {
        // The order is: place the form, create the handle so WM_CREATE comes first, show, raise,
        // activate, and then call OnShow.
        PlaceOnScreen();
        Handle();
        window_->show();
        window_->raise();
        window_->activateWindow();
        if (OnShow) OnShow(this);
    } else {
        window_->hide();
        if (OnHide) OnHide(this);
    }
}

TModalResult TForm::ShowModal() {
    // Calling this on a visible form, or again from inside its own modal loop, throws.
    if (Visible() || modalLoop_) throw EInvalidOperation("Cannot make a visible window modal");
    modalResult_ = mrNone;
    window_->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    modalLoop_ = &loop;
    Show();
    // If OnShow has already set a result, the loop is skipped entirely.
    if (modalResult_ == mrNone) loop.exec();
    modalLoop_ = nullptr;
    // The result is read before Hide, so an OnHide handler cannot change what is returned.
    TModalResult result = modalResult_;
    Hide();
    window_->setWindowModality(Qt::NonModal);
    return result;
}

void TForm::SetModalResult(TModalResult value) {
    modalResult_ = value;
    // Setting mrNone leaves a running modal loop going.
    if (value != mrNone && modalLoop_) modalLoop_->quit();
}

void TForm::Close() {
    // The default action is to hide. OnClose may change it, and caNone cancels the close.
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    // Inside a modal loop, closing only supplies mrCancel if no result is set yet, and ShowModal
    // does the hiding.
    if (modalLoop_) {
        if (modalResult_ == mrNone) SetModalResult(mrCancel);
        return;
    }
    Hide();
    if (Application() && Application()->MainForm() == this) Application()->Terminate();
    // Deletion is queued onto the event loop, so the form is deleted only after Close and its
    // callers have returned.
    if (action == caFree) QMetaObject::invokeMethod(window_, [this] { delete this; }, Qt::QueuedConnection);
}

// --- messages and keys -------------------------------------------------------------------

void TForm::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_NCHITTEST: {
        RECT outer;
        GetWindowRect(HandleObject(), &outer);
        // The screen point is made relative to the window rectangle before the layout tests it.
        // For example, (510, 305) with the window at (500, 300) tests (10, 5).
        message.Result = Layout().HitTest(GET_X_LPARAM(message.LParam) - outer.left,
                                          GET_Y_LPARAM(message.LParam) - outer.top);
        break;
    }
    case WM_CLOSE:
        // Routing WM_CLOSE through Close lets OnClose veto it.
        Close();
        break;
    default:
        TWinControl::WndProc(message);
    }
}

void TForm::ClientMouseEvent(QMouseEvent& event) {
    // The input object gets the first chance at the event; anything it does not handle goes to the
    // base class.
    if (!input_->ClientEvent(event)) TWinControl::ClientMouseEvent(event);
}

bool TForm::PreviewKey(int key, TShiftState shift) {
    // A handler consumes the key by setting it to zero, and zero here means the key was handled.
    KeyDown(key, shift);
    return key == 0;
}

void TForm::KeyDown(int& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TForm::PublishProperties(TPropertyList& p) {
    // Only SystemFrame has a predicate here. The client-size setters depend on the frame metrics
    // and the menu height current at the time they run.
    TComponent::PublishProperties(p);
    p.Integer("Left", [this] { return Left(); }, [this](int32_t v) { SetLeft(v); });
    p.Integer("Top", [this] { return Top(); }, [this](int32_t v) { SetTop(v); });
    p.Enumeration<TFormBorderStyle>("BorderStyle", FormBorderStyleNames(), [this] { return BorderStyle(); },
                                    [this](TFormBorderStyle v) { SetBorderStyle(v); });
    p.Boolean("SystemFrame", [this] { return SystemFrame(); }, [this](bool v) { SetSystemFrame(v); },
              [this] { return systemFrame_; });
    p.String("Caption", [this] { return Caption(); }, [this](const std::string& v) { SetCaption(v); });
    p.Component("Menu", [this]() -> TComponent* { return Menu(); },
                [this](TComponent* c) { SetMenu(dynamic_cast<TMainMenu*>(c)); });
    p.Integer("ClientWidth", [this] { return ClientWidth(); }, [this](int32_t v) { SetClientWidth(v); });
    p.Integer("ClientHeight", [this] { return ClientHeight(); }, [this](int32_t v) { SetClientHeight(v); });
    p.Enumeration<TFormStyle>("FormStyle", FormStyleNames(), [this] { return FormStyle(); },
                              [this](TFormStyle v) { SetFormStyle(v); });
    p.Boolean("KeyPreview", [this] { return KeyPreview(); }, [this](bool v) { SetKeyPreview(v); });
    p.Enumeration<TPosition>("Position", PositionNames(), [this] { return Position(); },
                             [this](TPosition v) { SetPosition(v); });
    // While loading, SetVisible only records the flag, and Loaded shows the form later.
    p.Boolean("Visible", [this] { return Visible(); }, [this](bool v) { SetVisible(v); });
    PublishColor(p);
    PublishFont(p, EditFont(), [this] { FontChanged(); });
    p.Component("PopupMenu", [this]() -> TComponent* { return PopupMenu(); },
                [this](TComponent* c) { SetPopupMenu(dynamic_cast<TPopupMenu*>(c)); });
}

}  // namespace zelvora
