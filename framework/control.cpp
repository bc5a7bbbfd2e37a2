/*
 * Implements the control layer on Qt widgets. TControl keeps bounds, visibility and similar state
 * and pushes each change to its widget. TGraphicControl paints into a mouse-transparent widget,
 * and TWinControl owns a client widget that holds its children and lays out aligned ones. Mouse
 * input on a windowed control's widget goes through ClientMouseEvent to a TMouseRouter, which
 * picks the graphic child under the pointer or the control itself, holds that target while a
 * button is down, converts coordinates, and sends enter and leave messages. Perform delivers
 * messages through the replaceable WindowProc handler.
 */
#include "zelvora/framework/control.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "mouse_router.h"
#include "widgets.h"
#include "zelvora/framework/application.h"
#include "zelvora/framework/form.h"
#include "zelvora/framework/menus.h"
#include "zelvora/framework/properties.h"
#include <qdrawutil.h>

namespace zelvora {

// --- widgets -----------------------------------------------------------------------------

TShiftState ShiftStateOf(const QMouseEvent& event) {
    TShiftState s = 0;
    Qt::KeyboardModifiers m = event.modifiers();
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    Qt::MouseButtons b = event.buttons();
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
    // A double click is reported as ssDouble in the shift state; the router passes it to MouseDown
    // like a press.
    if (event.type() == QEvent::MouseButtonDblClick) s |= ssDouble;
    return s;
}

TMouseButton MouseButtonOf(const QMouseEvent& event) {
    switch (event.button()) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    // Any other button, including no button on a move, is reported as left.
    default: return mbLeft;
    }
}

TControlWidget::TControlWidget(TWinControl& control, QWidget* parent) : QWidget(parent), control_(control) {
    // Tracking delivers moves with no button held, which the router needs to follow hover.
    setMouseTracking(true);
}

void TControlWidget::mousePressEvent(QMouseEvent* event) {
    Guarded([&] { control_.ClientMouseEvent(*event); });
}
void TControlWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    Guarded([&] { control_.ClientMouseEvent(*event); });
}
void TControlWidget::mouseMoveEvent(QMouseEvent* event) {
    Guarded([&] { control_.ClientMouseEvent(*event); });
}
void TControlWidget::mouseReleaseEvent(QMouseEvent* event) {
    Guarded([&] { control_.ClientMouseEvent(*event); });
}

void TControlWidget::enterEvent(QEnterEvent*) {
    // The pointer may come straight from a windowless sibling. The parent's client area gets
    // no leave event then (the pointer is still inside it as far as the window system goes),
    // so the parent is told here that its own client area no longer has the pointer.
    Guarded([&] {
        if (TWinControl* parent = control_.Parent()) parent->ClientMouseLeft();
        control_.Perform(CM_MOUSEENTER);
    });
}

void TControlWidget::leaveEvent(QEvent*) {
    Guarded([&] {
        control_.ClientMouseLeft();
        control_.Perform(CM_MOUSELEAVE);
    });
}

void TControlWidget::resizeEvent(QResizeEvent*) {
    // Lays out aligned children again whenever Qt resizes the widget, including resizes that did
    // not come through SetBounds.
    Guarded([&] { control_.AlignControls(); });
}

TGraphicWidget::TGraphicWidget(TGraphicControl& control) : control_(control) {
    // Clicks fall through to the parent's widget, where the router finds this control by its
    // stored bounds.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TGraphicWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRect(event->rect());  // a control may paint only what is exposed
    Guarded([&] { control_.Paint(painter); });
}

// --- mouse router ------------------------------------------------------------------------

TControl* TMouseRouter::ControlAt(const QPoint& p) const {
    // Works in the owner's client coordinates. A visible graphic child under the point is the
    // target; otherwise the owner itself is.
    TControl* child = owner_.GraphicControlAt(p.x(), p.y());
    return child ? child : &owner_;
}

void TMouseRouter::Hover(TControl* control) {
    // Only graphic children are tracked as hovered; the owner's own enter and leave come from its
    // widget's events.
    TControl* graphic = control == &owner_ ? nullptr : control;
    if (graphic == hover_) return;
    TControl* previous = hover_;
    hover_ = graphic;
    if (previous) previous->Perform(CM_MOUSELEAVE);
    if (hover_) hover_->Perform(CM_MOUSEENTER);
}

void TMouseRouter::Press(QMouseEvent& event) {
    QPoint p = event.position().toPoint();
    // While a target is captured it keeps getting presses, so a second button pressed during a
    // drag goes to the same control.
    TControl* target = capture_ ? capture_ : ControlAt(p);
    capture_ = target;
    // Coordinates are made relative to the target. Example: a child at Left 10, Top 5 pressed at
    // client point (14, 8) gets (4, 3).
    target->MouseDown(MouseButtonOf(event), ShiftStateOf(event), p.x() - (target == &owner_ ? 0 : target->Left()),
                      p.y() - (target == &owner_ ? 0 : target->Top()));
}

void TMouseRouter::Move(QMouseEvent& event) {
    QPoint p = event.position().toPoint();
    TControl* target = capture_;
    // Hover changes only while nothing is captured, so dragging out of a child sends it no leave
    // until the release.
    if (!target) {
        target = ControlAt(p);
        Hover(target);
    }
    int dx = target == &owner_ ? 0 : target->Left(), dy = target == &owner_ ? 0 : target->Top();
    target->MouseMove(ShiftStateOf(event), p.x() - dx, p.y() - dy);
}

void TMouseRouter::Release(QMouseEvent& event) {
    QPoint p = event.position().toPoint();
    TControl* target = capture_ ? capture_ : ControlAt(p);
    // On a release, buttons() lists the buttons still held, so the capture ends only when the last
    // one is released.
    if (event.buttons() == Qt::NoButton) capture_ = nullptr;
    int dx = target == &owner_ ? 0 : target->Left(), dy = target == &owner_ ? 0 : target->Top();
    target->MouseUp(MouseButtonOf(event), ShiftStateOf(event), p.x() - dx, p.y() - dy);
    // Once the capture ends, hover moves to whatever is now under the pointer, sending the leave
    // held back during the drag.
    if (!capture_) Hover(ControlAt(p));
}

void TMouseRouter::Left() {
    // A leave during a capture is ignored; the release puts hover right.
    if (!capture_) Hover(&owner_);
}

void TMouseRouter::Forget(TControl* control) {
    // Called as a child is removed, so the router keeps no pointer to it.
    if (capture_ == control) capture_ = nullptr;
    if (hover_ == control) hover_ = nullptr;
}

// --- TControl ----------------------------------------------------------------------------

TControl::TControl(TComponent* owner, QWidget* widget) : TComponent(owner), widget_(widget) {
    // WindowProc starts as the control's own WndProc and can be replaced to intercept messages
    // passed to Perform.
    WindowProc = [this](TMessage& message) { WndProc(message); };
}

TControl::~TControl() {
    BeginDestruction();
    DestroyComponents();
    // Leaving the parent before the widget goes takes this control out of the parent's list and
    // its router.
    SetParent(nullptr);
    delete widget_.data();
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent_) parent_->RemoveControl(this);
    parent_ = parent;
    if (!widget_) return;
    // Widgets sit on the parent's client widget, which can differ from the parent's outer widget;
    // a scroll box has a separate content widget.
    widget_->setParent(parent ? &parent->ClientWidget() : nullptr);
    if (parent) {
        // Geometry and visibility are pushed only once there is a parent, since a parentless
        // widget that is shown would become its own top-level window.
        parent->InsertControl(this);
        UpdateWidgetGeometry();
        widget_->setVisible(visible_);
    }
}

TComponent* TControl::GetParentComponent() const {
    return parent_;
}

void TControl::SetParentComponent(TComponent* parent) {
    if (auto* windowed = dynamic_cast<TWinControl*>(parent)) SetParent(windowed);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // Negative sizes are clamped to zero, and resized compares the clamped values, so a pure move
    // skips the relayout. Example: SetBounds(5, 5, -3, 10) on a 0x10 control stores 0x10 and
    // counts as a move only.
    const bool resized = std::max(width, 0) != width_ || std::max(height, 0) != height_;
    left_ = left;
    top_ = top;
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    UpdateWidgetGeometry();
    // A windowed control lays its aligned children out at once: its widget gets the resize
    // event only when it is shown, and a hidden form's layout is read before that.
    if (auto* windowed = dynamic_cast<TWinControl*>(this); resized && windowed) windowed->AlignControls();
    // The parent then lays out again if this control is aligned; a scroll box also updates its
    // scroll range.
    if (parent_) parent_->ControlBoundsChanged(this);
}

// Unlike SetBounds, this only records the values: no clamping, no widget update and no layout.
void TControl::StoreBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

void TControl::UpdateWidgetGeometry() {
    // Geometry is in the coordinates of the parent's client widget.
    if (widget_) widget_->setGeometry(left_, top_, width_, height_);
}

void TControl::SetVisible(bool value) {
    visible_ = value;
    // The same rule as in SetParent: a widget is shown or hidden only while it has a parent.
    if (widget_ && parent_) widget_->setVisible(value);
    // Hiding or showing an aligned control gives its strip to the others or takes it back.
    if (parent_ && align_ != alNone) parent_->AlignControls();
}

const TEnumNames& AlignNames() {
    static const TEnumNames names{"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"};
    return names;
}

void TControl::SetEnabled(bool value) {
    enabled_ = value;
    if (widget_) widget_->setEnabled(value);
}

void TControl::SetHint(const std::string& value) {
    hint_ = value;
    if (widget_) widget_->setToolTip(QString::fromStdString(value));
}

void TControl::SetAlign(TAlign value) {
    align_ = value;
    if (parent_) parent_->AlignControls();
}

void TControl::SetFont(const TFont& value) {
    font_ = value;
    FontChanged();
}

void TControl::FontChanged() {
    if (widget_) widget_->setFont(ToQFont(font_));
}

void TControl::SetColor(TColor value) {
    color_ = value;
    ColorChanged();
}

void TControl::SetPopupMenu(TPopupMenu* value) {
    // The link to the old menu is dropped and the new one linked, so a destroyed menu clears
    // popupMenu_ through Notification.
    if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
    popupMenu_ = value;
    if (value) value->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == popupMenu_) popupMenu_ = nullptr;
}

bool TControl::ContextPopup(int screenX, int screenY) {
    // Walks up the parent chain, so a control without its own menu uses the nearest ancestor's;
    // returns false when none has one.
    for (TControl* c = this; c; c = c->parent_) {
        if (c->popupMenu_) {
            c->popupMenu_->Popup(screenX, screenY);
            return true;
        }
    }
    return false;
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::PublishColor(TPropertyList& p, TColor defaultColor) {
    p.NamedInteger("Color", ColorIdents(), [this] { return int32_t(Color()); },
                   [this](int32_t v) { SetColor(TColor(v)); }, [this, defaultColor] { return color_ != defaultColor; });
}

TForm* GetParentForm(TControl* control) {
    while (control && !dynamic_cast<TForm*>(control)) control = control->Parent();
    return static_cast<TForm*>(control);
}

void TControl::Invalidate() {
    if (widget_) widget_->update();
}

LRESULT TControl::Perform(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    TMessage message{msg, wParam, lParam, 0};
    // A copy: the handler may replace itself while it runs.
    TWndMethod handler = WindowProc;
    if (handler) handler(message);
    // Result stays 0 when no handler is installed or the handler does not set it.
    return message.Result;
}

void TControl::WndProc(TMessage& message) {
    switch (message.Msg) {
    case CM_MOUSEENTER: CMMouseEnter(message); break;
    case CM_MOUSELEAVE: CMMouseLeave(message); break;
    default: break;
    }
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::PublishProperties(TPropertyList& p) {
    TComponent::PublishProperties(p);
    p.Integer("Left", [this] { return Left(); }, [this](int32_t v) { SetLeft(v); });
    p.Integer("Top", [this] { return Top(); }, [this](int32_t v) { SetTop(v); });
    p.Integer("Width", [this] { return Width(); }, [this](int32_t v) { SetWidth(v); });
    p.Integer("Height", [this] { return Height(); }, [this](int32_t v) { SetHeight(v); });
    p.Boolean("Visible", [this] { return Visible(); }, [this](bool v) { SetVisible(v); });
    p.Enumeration<TAlign>("Align", AlignNames(), [this] { return Align(); }, [this](TAlign v) { SetAlign(v); },
                          [this] { return align_ != alNone; });
    p.Boolean("Enabled", [this] { return Enabled(); }, [this](bool v) { SetEnabled(v); }, [this] { return !enabled_; });
    p.String("Hint", [this] { return Hint(); }, [this](const std::string& v) { SetHint(v); },
             [this] { return !hint_.empty(); });
    p.Component("PopupMenu", [this]() -> TComponent* { return PopupMenu(); },
                [this](TComponent* c) { SetPopupMenu(dynamic_cast<TPopupMenu*>(c)); });
}

// --- TGraphicControl ---------------------------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner, new TGraphicWidget(*this)) {}

// --- TWinControl -------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TWinControl(owner, nullptr) {}

// A windowed control created without a widget gets a plain TControlWidget, which forwards mouse,
// enter, leave and resize events to it.
TWinControl::TWinControl(TComponent* owner, QWidget* widget)
    : TControl(owner, widget ? widget : new TControlWidget(*this)), router_(std::make_unique<TMouseRouter>(*this)) {}

TWinControl::~TWinControl() {
    BeginDestruction();
    DestroyComponents();
    // Children owned elsewhere are let go, not destroyed.
    while (!controls_.empty()) controls_.back()->SetParent(nullptr);
    ReleaseHandle();
}

HWND TWinControl::Handle() {
    // The handle is created on first request, and its default procedure routes window messages
    // back into Perform.
    if (!handle_) SetHandle(std::make_unique<TWindowHandle>(Widget(), ClientWidget(), DefaultProcedure(), false));
    return handle_.get();
}

TWndProc TWinControl::DefaultProcedure() {
    return [this](HWND, uint32_t msg, WPARAM wParam, LPARAM lParam) { return Perform(msg, wParam, lParam); };
}

void TWinControl::SetHandle(std::unique_ptr<TWindowHandle> handle) {
    handle_ = std::move(handle);
}

void TWinControl::ReleaseHandle() {
    handle_.reset();
}

void TWinControl::InsertControl(TControl* control) {
    controls_.push_back(control);
}

void TWinControl::RemoveControl(TControl* control) {
    std::erase(controls_, control);
    // Forgetting the child keeps capture and hover from pointing to a removed or destroyed
    // control.
    router_->Forget(control);
}

TControl* TWinControl::GraphicControlAt(int x, int y) const {
    // Searched last-first, so that of overlapping children the one inserted last is found.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* c = *it;
        // Windowed children get mouse events through their own widgets, so only graphic children
        // are hit-tested here.
        if (!dynamic_cast<TGraphicControl*>(c) || !c->Visible()) continue;
        if (x >= c->Left() && x < c->Left() + c->Width() && y >= c->Top() && y < c->Top() + c->Height()) return c;
    }
    return nullptr;
}

int TWinControl::ClientWidth() const {
    // BorderInset is taken off both sides, and the result is never negative.
    return std::max(ClientWidget().width() - 2 * BorderInset(), 0);
}

int TWinControl::ClientHeight() const {
    return std::max(ClientWidget().height() - 2 * BorderInset(), 0);
}

void TWinControl::ClientMouseEvent(QMouseEvent& event) {
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: router_->Press(event); break;
    case QEvent::MouseMove: router_->Move(event); break;
    case QEvent::MouseButtonRelease: {
        router_->Release(event);
        // A right click opens the popup menu of the control under the pointer.
        if (event.button() == Qt::RightButton) {
            QPoint global = event.globalPosition().toPoint();
            // Looked up by position after the release, so the menu of a graphic child under the
            // pointer is used if it has one, else the nearest ancestor's.
            router_->ControlAt(event.position().toPoint())->ContextPopup(global.x(), global.y());
        }
        break;
    }
    default: break;
    }
}

void TWinControl::ControlBoundsChanged(TControl* control) {
    if (control->Align() != alNone) AlignControls();
}

void TWinControl::AlignControls() {
    // Re-entry guard: each child's SetBounds calls ControlBoundsChanged, which would otherwise
    // start another layout inside this one.
    if (aligning_) return;
    aligning_ = true;
    const int inset = BorderInset() + AlignInset();
    // The free rectangle shrinks as each aligned child takes a strip. Top and bottom children span
    // the full width first, then left and right ones take the remaining height, and client
    // children get what is left, each group in insertion order.
    int left = inset, top = inset, right = ClientWidget().width() - inset, bottom = ClientWidget().height() - inset;
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (TControl* c : controls_) {
            if (c->Align() != align || !c->Visible()) continue;
            switch (align) {
            case alTop:
                // Example: a 200x150 client with inset 0, a 20-high alTop child and a 19-high
                // alBottom child leave left and right children from top 20 to 131, 111 pixels
                // high.
                c->SetBounds(left, top, right - left, c->Height());
                top += c->Height();
                break;
            case alBottom:
                c->SetBounds(left, bottom - c->Height(), right - left, c->Height());
                bottom -= c->Height();
                break;
            case alLeft:
                c->SetBounds(left, top, c->Width(), bottom - top);
                left += c->Width();
                break;
            case alRight:
                c->SetBounds(right - c->Width(), top, c->Width(), bottom - top);
                right -= c->Width();
                break;
            default:
                c->SetBounds(left, top, right - left, bottom - top);
                break;
            }
        }
    }
    aligning_ = false;
}

void TWinControl::ClientMouseLeft() {
    router_->Left();
}

const TEnumNames& BevelCutNames() {
    static const TEnumNames names{"bvNone", "bvLowered", "bvRaised"};
    return names;
}

namespace {

class TPanelWidget : public TControlWidget {
public:
    explicit TPanelWidget(TPanel& panel) : TControlWidget(panel), panel_(panel) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Guarded([&] { panel_.Paint(painter); });
    }

private:
    TPanel& panel_;
};

}  // namespace

TPanel::TPanel(TComponent* owner) : TWinControl(owner, new TPanelWidget(*this)) {
    // Auto-fill paints the palette's Window colour behind the panel, and ColorChanged sets that
    // colour.
    Widget().setAutoFillBackground(true);
}

void TPanel::SetCaption(const std::string& value) {
    caption_ = value;
    Invalidate();
}

void TPanel::SetBevelOuter(TBevelCut value) {
    bevelOuter_ = value;
    FrameChanged();
}

void TPanel::SetBevelInner(TBevelCut value) {
    bevelInner_ = value;
    FrameChanged();
}

void TPanel::SetBorderWidth(int value) {
    borderWidth_ = std::max(value, 0);
    FrameChanged();
}

void TPanel::SetBorderStyle(TFormBorderStyle value) {
    // Only bsSingle is kept; every other form style becomes bsNone.
    borderStyle_ = value == bsSingle ? bsSingle : bsNone;
    FrameChanged();
}

void TPanel::FrameChanged() {
    AlignControls();
    Invalidate();
}

int TPanel::AlignInset() const {
    // Each bevel takes one pixel and BorderWidth adds its own value. Example: a raised outer
    // bevel, no inner bevel and BorderWidth 2 give 3, so aligned children start 3 pixels further
    // in than BorderInset alone.
    return (bevelOuter_ != bvNone ? 1 : 0) + borderWidth_ + (bevelInner_ != bvNone ? 1 : 0);
}

void TPanel::ColorChanged() {
    QPalette palette = Widget().palette();
    palette.setColor(QPalette::Window, ToQColor(Color()));
    Widget().setPalette(palette);
    Invalidate();
}

void TPanel::Paint(QPainter& painter) {
    QRect r(0, 0, Widget().width(), Widget().height());
    // Drawn from the outside in: single border line, outer bevel, BorderWidth gap, inner bevel.
    // The caption is centred in the rectangle that is left.
    if (borderStyle_ == bsSingle) {
        qDrawPlainRect(&painter, r, Qt::black, 1);
        r.adjust(1, 1, -1, -1);
    }
    if (bevelOuter_ != bvNone) {
        qDrawShadePanel(&painter, r, Widget().palette(), bevelOuter_ == bvLowered, 1);
        r.adjust(1, 1, -1, -1);
    }
    r.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
    if (bevelInner_ != bvNone) qDrawShadePanel(&painter, r, Widget().palette(), bevelInner_ == bvLowered, 1);
    if (caption_.empty()) return;
    painter.setFont(ToQFont(Font()));
    painter.setPen(ToQColor(Font().Color));
    painter.drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic, QString::fromStdString(caption_));
}

void TPanel::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TWinControl::MouseUp(button, shift, x, y);
    // x and y are relative to the panel, so a click fires only for a left release inside it;
    // pressing and then dragging out cancels the click.
    if (button == mbLeft && x >= 0 && y >= 0 && x < Width() && y < Height()) Click();
}

void TPanel::PublishProperties(TPropertyList& p) {
    TWinControl::PublishProperties(p);
    p.Enumeration<TBevelCut>("BevelOuter", BevelCutNames(), [this] { return BevelOuter(); },
                             [this](TBevelCut v) { SetBevelOuter(v); }, [this] { return bevelOuter_ != bvRaised; });
    p.Enumeration<TBevelCut>("BevelInner", BevelCutNames(), [this] { return BevelInner(); },
                             [this](TBevelCut v) { SetBevelInner(v); }, [this] { return bevelInner_ != bvNone; });
    p.Integer("BorderWidth", [this] { return BorderWidth(); }, [this](int32_t v) { SetBorderWidth(v); },
              [this] { return borderWidth_ != 0; });
    // Offers only the two border styles that SetBorderStyle keeps.
    static const TEnumNames borderStyles{"bsNone", "bsSingle"};
    p.Enumeration<TFormBorderStyle>("BorderStyle", borderStyles, [this] { return BorderStyle(); },
                                    [this](TFormBorderStyle v) { SetBorderStyle(v); },
                                    [this] { return borderStyle_ != bsNone; });
    p.String("Caption", [this] { return Caption(); }, [this](const std::string& v) { SetCaption(v); },
             [this] { return !caption_.empty(); });
    PublishColor(p);
    PublishFont(p, EditFont(), [this] { FontChanged(); Invalidate(); });
}

}  // namespace zelvora
