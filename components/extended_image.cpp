/*
 * Tracks whether the mouse is over the image and calls OnMouseEnter or OnMouseLeave only when that
 * state actually changes. The state is fed both by the framework's enter and leave messages and by
 * each mouse move checked against the control's own bounds.
 */
#include "zelvora/components/extended_image.h"

namespace zelvora {

TqlxExtendedImage::TqlxExtendedImage(TComponent* owner) : TImage(owner) {}

TqlxExtendedImage::~TqlxExtendedImage() {
    BeginDestruction();
    mouseState_ = msNone;  // quietly: no event while going
}

void TqlxExtendedImage::ChangeState(TMouseState state) {
    if (state == mouseState_) return;
    mouseState_ = state;
    if (state == msInside && OnMouseEnter) OnMouseEnter(this);
    else if (state == msOutside && OnMouseLeave) OnMouseLeave(this);
}

void TqlxExtendedImage::CMMouseEnter(TMessage& message) {
    ChangeState(msInside);
    message.Result = 1;
}

void TqlxExtendedImage::CMMouseLeave(TMessage& message) {
    ChangeState(msOutside);
    message.Result = 1;
}

void TqlxExtendedImage::MouseMove(TShiftState shift, int x, int y) {
    TImage::MouseMove(shift, x, y);
    // The bounds are half-open, so x equal to Width() already counts as outside.
    bool inside = x >= 0 && x < Width() && y >= 0 && y < Height();
    ChangeState(inside ? msInside : msOutside);
}

}  // namespace zelvora
