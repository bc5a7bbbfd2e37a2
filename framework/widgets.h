// The Qt widgets behind controls: they only hand paint and pointer events to their control.
#pragma once

#include <QWidget>

#include "zelvora/framework/control.h"

namespace zelvora {

// A windowed control's widget (and a form's client area): pointer input goes to the control's
// ClientMouseEvent, entering and leaving become CM_MOUSEENTER / CM_MOUSELEAVE.
class TControlWidget : public QWidget {
public:
    explicit TControlWidget(TWinControl& control, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TWinControl& control_;
};

// A windowless control's widget: it paints and lets the pointer through to its parent.
class TGraphicWidget : public QWidget {
public:
    explicit TGraphicWidget(TGraphicControl& control);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TGraphicControl& control_;
};

// Button and modifier state of a pointer event.
TShiftState ShiftStateOf(const QMouseEvent& event);
TMouseButton MouseButtonOf(const QMouseEvent& event);

}  // namespace zelvora
