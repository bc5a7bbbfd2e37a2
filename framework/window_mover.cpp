/*
 * Moves or resizes a window. When the platform's interactive move or resize starts, the window
 * manager does the work. Otherwise the press state is recorded, and Follow rebuilds the geometry
 * from it for each pointer position until End.
 */
#include "window_mover.h"

#include <QWidget>
#include <QWindow>

namespace zelvora {

void TWindowMover::StartMove(QPoint global) {
    QWindow* native = window_.windowHandle();
    if (native && native->startSystemMove()) return;
    mode_ = Mode::Move;
    offset_ = global - window_.pos();
}

void TWindowMover::StartResize(int edges, QPoint global, QSize minimum) {
    QWindow* native = window_.windowHandle();
    if (native && native->startSystemResize(Qt::Edges(edges))) return;
    mode_ = Mode::Resize;
    pressGlobal_ = global;
    startGeometry_ = window_.geometry();
    edges_ = edges;
    minimum_ = minimum;
}

void TWindowMover::Follow(QPoint global) {
    if (mode_ == Mode::Move) {
        window_.move(global - offset_);
        return;
    }
    if (mode_ != Mode::Resize) return;
    QPoint d = global - pressGlobal_;
    QRect g = startGeometry_;
    // QRect's right and bottom are inclusive, hence the +1 and -1. Each edge moves by the
    // pointer's travel since the press, but stops where the size would fall below minimum. For
    // example, with left 100, right 299, minimum width 50 and d.x 200, left becomes min(300, 250)
    // = 250.
    if (edges_ & Qt::LeftEdge) g.setLeft(std::min(g.left() + d.x(), g.right() + 1 - minimum_.width()));
    if (edges_ & Qt::RightEdge) g.setRight(std::max(g.right() + d.x(), g.left() + minimum_.width() - 1));
    if (edges_ & Qt::TopEdge) g.setTop(std::min(g.top() + d.y(), g.bottom() + 1 - minimum_.height()));
    if (edges_ & Qt::BottomEdge) g.setBottom(std::max(g.bottom() + d.y(), g.top() + minimum_.height() - 1));
    window_.setGeometry(g);
}

}  // namespace zelvora
