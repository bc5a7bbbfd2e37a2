// Pointer input on a form: every press is first hit-tested through the window procedure
// (WM_NCHITTEST); the answer decides whether the press moves the window, resizes it, works the
// close box, or goes to the controls of the client area. Presses outside the window's shape are
// not the form's and are left alone.
#pragma once

#include <QPoint>

#include "window_mover.h"
#include "zelvora/framework/messages.h"

class QMouseEvent;

namespace zelvora {

class TForm;

class TFormInput {
public:
    TFormInput(TForm& form, QWidget& window) : form_(form), mover_(window) {}

    // Input on the frame (outside the client area widget).
    void FrameEvent(QMouseEvent& event);
    // Input on the client area; false when it is the controls' (HTCLIENT).
    bool ClientEvent(QMouseEvent& event);

private:
    // The answer of the window procedure for a screen point; HTNOWHERE outside the shape.
    LRESULT HitTest(QPoint global);
    // Starts what a non-client press does; false for HTCLIENT and HTNOWHERE.
    bool StartNonClient(LRESULT hit, QPoint global);
    // Moves and the release while a non-client press is under way; false when none is.
    bool ContinueNonClient(QMouseEvent& event);

    TForm& form_;
    TWindowMover mover_;
    bool nonClient_ = false;
    bool closePressed_ = false;
};

}  // namespace zelvora
