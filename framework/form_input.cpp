/*
 * Routes a form's mouse input through a hit test. Each press first has points outside the window's
 * shape dropped, then asks the window procedure (WM_NCHITTEST) where it landed. The answer starts
 * a move, a resize or a close-box press, or leaves the press to the controls. Once a non-client
 * press starts, nonClient_ stays set and every later event goes to ContinueNonClient, which feeds
 * moves to the window mover until all buttons are up. FrameEvent serves the frame widget and
 * ClientEvent the client area, and both share this state.
 */
#include "form_input.h"

#include <QMouseEvent>

#include "zelvora/framework/form.h"

namespace zelvora {

namespace {

// Maps a border hit code to Qt edge flags for the mover. For example, HTBOTTOMRIGHT gives
// BottomEdge|RightEdge. Zero means the code is no border.
int EdgesOf(LRESULT hit) {
    switch (hit) {
    case HTLEFT: return Qt::LeftEdge;
    case HTRIGHT: return Qt::RightEdge;
    case HTTOP: return Qt::TopEdge;
    case HTBOTTOM: return Qt::BottomEdge;
    case HTTOPLEFT: return Qt::TopEdge | Qt::LeftEdge;
    case HTTOPRIGHT: return Qt::TopEdge | Qt::RightEdge;
    case HTBOTTOMLEFT: return Qt::BottomEdge | Qt::LeftEdge;
    case HTBOTTOMRIGHT: return Qt::BottomEdge | Qt::RightEdge;
    default: return 0;
    }
}

bool IsPress(const QMouseEvent& e) {
    return e.type() == QEvent::MouseButtonPress || e.type() == QEvent::MouseButtonDblClick;
}

}  // namespace

LRESULT TFormInput::HitTest(QPoint global) {
    HWND window = form_.Handle();
    RECT outer;
    GetWindowRect(window, &outer);
    // The shape test takes window-relative coordinates, so the screen point is offset by the
    // window's outer rectangle.
    if (!window->InShape(global.x() - outer.left, global.y() - outer.top)) return HTNOWHERE;
    return SendMessage(window, WM_NCHITTEST, 0, MAKELPARAM(global.x(), global.y()));
}

bool TFormInput::StartNonClient(LRESULT hit, QPoint global) {
    if (hit == HTCAPTION) {
        mover_.StartMove(global);
    } else if (hit == HTCLOSE) {
        closePressed_ = true;
    } else if (int edges = EdgesOf(hit)) {
        TBorderMetrics m = form_.Layout().Metrics();
        int frame = 2 * m.Border;
        // The least size leaves room for both borders and the caption. With Border 4 and Caption
        // 20, frame is 8 and the least size is 9 by 29.
        mover_.StartResize(edges, global, QSize(frame + 1, frame + m.Caption + 1));
    } else if (hit == HTNOWHERE || hit == HTCLIENT) {
        // Any other hit code, such as HTMINBUTTON, falls through: it starts nothing but still
        // holds the pointer as a non-client press until release.
        return false;
    }
    nonClient_ = true;
    return true;
}

bool TFormInput::ContinueNonClient(QMouseEvent& event) {
    if (!nonClient_) return false;
    QPoint global = event.globalPosition().toPoint();
    if (event.type() == QEvent::MouseMove) {
        mover_.Follow(global);
    } else if (event.type() == QEvent::MouseButtonRelease && event.buttons() == Qt::NoButton) {
        nonClient_ = false;
        mover_.End();
        if (closePressed_) {
            closePressed_ = false;
            // Closes only if the release is still over the close box, so dragging off it cancels
            // the click.
            if (HitTest(global) == HTCLOSE) form_.Close();
        }
    }
    return true;
}

void TFormInput::FrameEvent(QMouseEvent& event) {
    if (ContinueNonClient(event)) return;
    if (!IsPress(event)) return;
    QPoint global = event.globalPosition().toPoint();
    LRESULT hit = HitTest(global);
    if (hit == HTNOWHERE) {
        event.ignore();
    } else if (event.button() != Qt::LeftButton) {
        // Only the left button moves and sizes; the right one on the caption opens the menu.
        if (event.button() == Qt::RightButton && hit == HTCAPTION) form_.ContextPopup(global.x(), global.y());
    } else {
        StartNonClient(hit, global);
    }
}

bool TFormInput::ClientEvent(QMouseEvent& event) {
    if (ContinueNonClient(event)) return true;
    if (!IsPress(event)) return false;
    QPoint global = event.globalPosition().toPoint();
    LRESULT hit = HitTest(global);
    if (hit == HTNOWHERE) {
        event.ignore();
        return true;
    }
    // Other buttons than the left one go to the controls (a client area that answers HTCAPTION
    // still opens its popup menu with the right button).
    if (event.button() != Qt::LeftButton) return hit != HTCLIENT && hit != HTCAPTION;
    return StartNonClient(hit, global);
}

}  // namespace zelvora
