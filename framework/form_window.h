// The Qt side of a form: a top-level widget that holds the client area widget, paints the frame
// when the form draws its own (else the window manager frames it), and hands everything else to
// its form: the native window's creation and
// destruction, size changes, pointer input on the frame, keys (before the controls when the
// form previews keys) and the platform's close request.
#pragma once

#include <QWidget>

namespace zelvora {

class TForm;

class TFormWindow : public QWidget {
public:
    explicit TFormWindow(TForm& form);
    ~TFormWindow() override;

    QWidget& Client() const { return *client_; }
    // The form is going: no more calls into it.
    void Detach() { form_ = nullptr; }
    // Destroys the native window and makes a new one with the window flags the form's frame and
    // style ask for (only takes the flags when there is no native window yet).
    void Recreate();
    // Takes the form's stay-on-top style; recreate: the native window is made again for it.
    void SetStayOnTop(bool recreate);
    // Places the window: outer rectangle for a form with its own frame, else the frame's corner
    // and the client size (fixed for the border styles that do not size).
    void Place(int left, int top, int width, int height);
    // Names the native window's class "zelvora" on the X server.
    void SetWindowClass();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Qt::WindowFlags Flags() const;
    bool FirstDelivery(QObject* receiver, QEvent* event);

    TForm* form_;
    QWidget* client_;
    // The key event last previewed and where it went: Qt hands an ignored key on to the parent
    // widgets, and the form must see each key once.
    QEvent* lastKey_ = nullptr;
    QObject* lastKeyReceiver_ = nullptr;
    quint64 lastKeyTime_ = 0;
    int lastKeyCode_ = 0;
};

}  // namespace zelvora
