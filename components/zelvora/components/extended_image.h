// TqlxExtendedImage: the image control that also tells whether the mouse is over it.
//
// MouseState changes on the framework's mouse-enter and mouse-leave notifications and after
// every mouse move (inside means within (0, 0, Width, Height), right and bottom edges excluded),
// so while a button is held and the control has the mouse, leaving and coming back are
// reported too. Each change to msInside raises OnMouseEnter, each change to msOutside
// OnMouseLeave; the move handler (OnMouseMove) runs before the state is updated.
#pragma once

#include <cstdint>

#include "zelvora/framework/image.h"

namespace zelvora {

enum TMouseState : uint8_t { msNone = 0, msInside = 1, msOutside = 2 };

using TMouseEnterProcedure = std::function<void(TComponent* Sender)>;
using TMouseLeaveProcedure = std::function<void(TComponent* Sender)>;

class TqlxExtendedImage : public TImage {
public:
    explicit TqlxExtendedImage(TComponent* owner);
    ~TqlxExtendedImage() override;
    const char* ClassName() const override { return "TqlxExtendedImage"; }

    TMouseState MouseState() const { return mouseState_; }

    TMouseEnterProcedure OnMouseEnter;
    TMouseLeaveProcedure OnMouseLeave;

protected:
    void CMMouseEnter(TMessage& message) override;
    void CMMouseLeave(TMessage& message) override;
    void MouseMove(TShiftState shift, int x, int y) override;

private:
    void ChangeState(TMouseState state);

    TMouseState mouseState_ = msNone;
};

}  // namespace zelvora
