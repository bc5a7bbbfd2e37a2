// A form whose client area answers "caption" to the hit test, as a shaped splash window does:
// any point of its shape drags it. Like every form that may carry a region, it draws its own
// frame.
#pragma once

#include "zelvora/framework/form.h"

namespace zelvora::testing {

class TDragAnywhereForm : public TForm {
public:
    explicit TDragAnywhereForm(TComponent* owner) : TForm(owner) { SetOwnFrame(true); }

protected:
    void WndProc(TMessage& message) override {
        TForm::WndProc(message);
        if (message.Msg == WM_NCHITTEST && message.Result == HTCLIENT) message.Result = HTCAPTION;
    }
};

}  // namespace zelvora::testing
