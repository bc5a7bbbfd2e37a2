// The Qt side of a form: a frameless top-level widget that paints the frame, holds the client
// area widget and hands everything else to its form: the native window's creation and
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
    // Destroys the native window and makes a new one.
    void Recreate();
    // Sets the stay-on-top flag; recreate: the native window is made again for it.
    void SetStayOnTop(bool value, bool recreate);
    // Without the frameless hint the window manager frames the window.
    void SetFrameless(bool value, bool recreate);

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
