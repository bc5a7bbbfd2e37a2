// Controls: components with a place on screen.
//
// TControl has bounds (Left, Top, Width, Height, relative to its parent's client area), a
// visibility and a parent; its widget is the Qt side of it. TWinControl is a windowed control:
// it can parent other controls and has a window handle (HWND) with a window procedure and a
// shape. TGraphicControl is a windowless control: it only paints, and its parent hands it the
// mouse (mouse-down, -move, -up, and CM_MOUSEENTER / CM_MOUSELEAVE when the pointer enters or
// leaves it; while a button is held the control that took the press keeps getting the moves,
// wherever the pointer goes).
//
// Every control has an enabled state, a hint (its tooltip), a font and a colour (published by
// the controls that show them), an alignment in its parent (alTop, alBottom, alLeft, alRight
// take the parent's client edges in that order, alClient what is left) and a popup menu that a
// right click on it opens (or the nearest parent's, when it has none).
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "zelvora/framework/border.h"
#include "zelvora/framework/component.h"
#include "zelvora/framework/graphics.h"
#include "zelvora/framework/window.h"

class QPainter;
class QMouseEvent;

namespace zelvora {

class TWinControl;
class TMouseRouter;
class TPopupMenu;
class TForm;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
const TEnumNames& AlignNames();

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

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& value);
    TAlign Align() const { return align_; }
    void SetAlign(TAlign value);
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& value);
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* value);
    // Opens the popup menu of this control, or of the nearest parent that has one, at a screen
    // point; false when there is none.
    bool ContextPopup(int screenX, int screenY);

    // What a click does: runs OnClick.
    virtual void Click();
    TSenderEvent OnClick;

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
    // The font or colour changed: the widget follows. The base gives the widget the font.
    virtual void FontChanged();
    virtual void ColorChanged() {}
    TFont& EditFont() { return font_; }
    // Publishes Color, stored when it is not defaultColor.
    void PublishColor(TPropertyList& properties, TColor defaultColor = clBtnFace);
    void Notification(TComponent* component, TOperation operation) override;
    // Takes bounds the widget already has (moved or resized from outside).
    void StoreBounds(int left, int top, int width, int height);

private:
    QPointer<QWidget> widget_;
    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    std::string hint_;
    TAlign align_ = alNone;
    TFont font_;
    TColor color_ = clBtnFace;
    TPopupMenu* popupMenu_ = nullptr;
};

// The form a control is on (the control itself when it is a form), or nullptr.
TForm* GetParentForm(TControl* control);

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
    // The client area's size: the client widget's, less a border drawn inside it (a panel's
    // single border).
    int ClientWidth() const;
    int ClientHeight() const;

    // Pointer input arriving at the client widget (the widgets call these).
    virtual void ClientMouseEvent(QMouseEvent& event);
    void ClientMouseLeft();

    // Places the aligned children in the client area.
    void AlignControls();

protected:
    // For descendants that bring their own widget (a form).
    TWinControl(TComponent* owner, QWidget* widget);
    void SetHandle(std::unique_ptr<TWindowHandle> handle);
    void ReleaseHandle();
    TWindowHandle* HandleObject() const { return handle_.get(); }
    TMouseRouter& Router() { return *router_; }
    // A child's bounds changed (the base realigns the aligned children).
    virtual void ControlBoundsChanged(TControl* control);
    // The width of a border drawn inside the client widget, which is no client area (0 here).
    virtual int BorderInset() const { return 0; }
    // How far aligned children keep off the client area's edges (0 here; a panel's border
    // width and bevels).
    virtual int AlignInset() const { return 0; }
    // The procedure a new handle starts with: it runs WindowProc.
    TWndProc DefaultProcedure();

private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);

    std::vector<TControl*> controls_;
    std::unique_ptr<TWindowHandle> handle_;
    std::unique_ptr<TMouseRouter> router_;
    bool aligning_ = false;
};

enum TBevelCut { bvNone, bvLowered, bvRaised };
const TEnumNames& BevelCutNames();

// A windowed control that holds others, with a caption in its middle and a bevel around it.
// A click on it runs OnClick.
//
// From the outside in: a single black border (BorderStyle bsSingle: it lies inside the
// panel's rectangle but outside its client area), the outer bevel, BorderWidth pixels of the
// panel's colour, the inner bevel. Bevels are one pixel wide. Aligned children share what lies
// within; children placed by coordinates count from the panel's top-left corner.
class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner);
    const char* ClassName() const override { return "TPanel"; }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value);
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut value);
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut value);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);
    // bsNone or bsSingle.
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle value);
    void Paint(QPainter& painter);

    void PublishProperties(TPropertyList& properties) override;

protected:
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void ColorChanged() override;
    int BorderInset() const override { return borderStyle_ == bsSingle ? 1 : 0; }
    int AlignInset() const override;

private:
    void FrameChanged();

    std::string caption_;
    TBevelCut bevelOuter_ = bvRaised;
    TBevelCut bevelInner_ = bvNone;
    int borderWidth_ = 0;
    TFormBorderStyle borderStyle_ = bsNone;
};

}  // namespace zelvora
