// Moves or resizes a top-level window with the pointer: through the window manager where it
// offers an interactive move or resize, else by following the pointer until the button is let go.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace zelvora {

class TWindowMover {
public:
    explicit TWindowMover(QWidget& window) : window_(window) {}

    // Starts moving the window; global is the pointer's screen position at the press.
    void StartMove(QPoint global);
    // Starts resizing by the given edges (Qt::Edges as bits).
    void StartResize(int edges, QPoint global, QSize minimum);
    // Whether we follow the pointer ourselves.
    bool Following() const { return mode_ != Mode::Idle; }
    void Follow(QPoint global);
    void End() { mode_ = Mode::Idle; }

private:
    enum class Mode { Idle, Move, Resize };

    QWidget& window_;
    Mode mode_ = Mode::Idle;
    QPoint pressGlobal_;
    QPoint offset_;      // pointer position relative to the window's top-left at the press
    QRect startGeometry_;
    int edges_ = 0;
    QSize minimum_;
};

}  // namespace zelvora
