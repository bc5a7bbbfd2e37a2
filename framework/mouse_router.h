// Hands the pointer input that reaches a windowed control's client area to the windowless
// control under the pointer (or to the windowed control itself), with capture while a button is
// held and CM_MOUSEENTER / CM_MOUSELEAVE as the pointer moves from one windowless control to
// another.
#pragma once

class QMouseEvent;
class QPoint;

namespace zelvora {

class TControl;
class TWinControl;

class TMouseRouter {
public:
    explicit TMouseRouter(TWinControl& owner) : owner_(owner) {}

    void Press(QMouseEvent& event);
    void Move(QMouseEvent& event);
    void Release(QMouseEvent& event);
    // The pointer left the client area.
    void Left();
    // A child control goes away: drop every reference to it.
    void Forget(TControl* control);
    // The windowless child at a point of the client area, or the owner.
    TControl* ControlAt(const QPoint& position) const;

private:
    void Hover(TControl* control);

    TWinControl& owner_;
    TControl* capture_ = nullptr;
    TControl* hover_ = nullptr;  // the windowless child under the pointer, if any
};

}  // namespace zelvora
