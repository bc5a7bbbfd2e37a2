// Controls: components with a place on screen.
//
// TControl has bounds (Left, Top, Width, Height, relative to its parent's client area), a
// visibility and a parent; its widget is the Qt side of it. TWinControl is a windowed control:
// it can parent other controls and has a window handle (HWND) with a window procedure and a
// shape. TGraphicControl is a windowless control: it only paints, and its parent hands it the
// mouse (mouse-down, -move, -up, and CM_MOUSEENTER / CM_MOUSELEAVE when the pointer enters or
// leaves it; while a button is held the control that took the press keeps getting the moves,
// wherever the pointer goes).
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "zelvora/framework/component.h"
#include "zelvora/framework/window.h"

class QPainter;
class QMouseEvent;

namespace zelvora {

class TWinControl;
class TMouseRouter;

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftFlag : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };
using TShiftState = uint8_t;

using TSenderEvent = std::function<void(TComponent* Sender)>;
// A control's message handler (see TControl::WindowProc).
using TWndMethod = std::function<void(TMessage& Message)>;
using TMouseEvent = std::function<void(TComponent* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TComponent* Sender, TShiftState Shift, int X, int Y)>;

class TControl : public TComponent {
public:
    // The control takes the widget; the widget must not have a parent yet.
    TControl(TComponent* owner, QWidget* widget);
    ~TControl() override;
    const char* ClassName() const override { return "TControl"; }

    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int value) { SetBounds(value, top_, width_, height_); }
    void SetTop(int value) { SetBounds(left_, value, width_, height_); }
    void SetWidth(int value) { SetBounds(left_, top_, value, height_); }
    void SetHeight(int value) { SetBounds(left_, top_, width_, value); }
    virtual void SetBounds(int left, int top, int width, int height);

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool value);

    QWidget& Widget() const { return *widget_; }
    void Invalidate();

    // Sends a message to this control's WindowProc and returns its result.
    LRESULT Perform(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // The control's message handler: WndProc unless replaced. It belongs to the control, not
    // to a native window, so a replacement stays across re-creation of the window and sees the
    // old window's WM_DESTROY and the new one's WM_CREATE. To hook, keep the old value, set a
    // new one that passes on to it, and put the old one back to unhook. (Procedures set with
    // SetWindowProc on the native window run first and go with that window.)
    TWndMethod WindowProc;

    void PublishProperties(TPropertyList& properties) override;

    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;

protected:
    friend class TMouseRouter;
    friend class TWinControl;

    // The control's message dispatcher; the base answers CM_MOUSEENTER and CM_MOUSELEAVE by
    // calling the two handlers below.
    virtual void WndProc(TMessage& message);
    virtual void CMMouseEnter(TMessage& message) {}
    virtual void CMMouseLeave(TMessage& message) {}
    // Mouse handling; the base raises the events. Coordinates are the control's own.
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);

    // Places the widget; a form overrides it (its bounds are on the screen).
    virtual void UpdateWidgetGeometry();
    // Takes bounds the widget already has (moved or resized from outside).
    void StoreBounds(int left, int top, int width, int height);

private:
    QPointer<QWidget> widget_;
    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
};

// A windowless control: paints into its parent, gets the mouse from it.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* owner);
    const char* ClassName() const override { return "TGraphicControl"; }

protected:
    friend class TGraphicWidget;
    virtual void Paint(QPainter& painter) {}
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;
    const char* ClassName() const override { return "TWinControl"; }

    // The window handle; made on first use.
    virtual HWND Handle();
    bool HandleAllocated() const { return handle_ != nullptr; }

    int ControlCount() const { return int(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(size_t(index)); }
    // The topmost visible windowless child at a point of the client area, or nullptr.
    TControl* GraphicControlAt(int x, int y) const;

    // The widget child controls live in; its top-left corner is the client origin.
    virtual QWidget& ClientWidget() const { return Widget(); }
    int ClientWidth() const;
    int ClientHeight() const;

    // Pointer input arriving at the client widget (the widgets call these).
    virtual void ClientMouseEvent(QMouseEvent& event);
    void ClientMouseLeft();

protected:
    // For descendants that bring their own widget (a form).
    TWinControl(TComponent* owner, QWidget* widget);
    void SetHandle(std::unique_ptr<TWindowHandle> handle);
    void ReleaseHandle();
    TWindowHandle* HandleObject() const { return handle_.get(); }
    TMouseRouter& Router() { return *router_; }
    // The procedure a new handle starts with: it runs WindowProc.
    TWndProc DefaultProcedure();

private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);

    std::vector<TControl*> controls_;
    std::unique_ptr<TWindowHandle> handle_;
    std::unique_ptr<TMouseRouter> router_;
};

// A plain windowed control that can hold others.
class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner);
    const char* ClassName() const override { return "TPanel"; }
};

}  // namespace zelvora
