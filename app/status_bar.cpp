/*
 * A fixed-height strip of three panels: two of fixed width and a third that stretches. The middle
 * panel draws the stored text, and the other two are drawn by OnDrawPanel when it is set.
 */
#include "zelvora/app/status_bar.h"

#include <QPainter>

namespace zelvora {

namespace {
// These are the widths of panels 0 and 1; panel 2 takes the rest.
constexpr int kWidths[2] = {17, 200};
constexpr int kGap = 2;
}  // namespace

TStatusBarWidget::TStatusBarWidget(QWidget* parent) : QWidget(parent) {
    setObjectName("StatusBar1");
    setFixedHeight(kHeight);
}

void TStatusBarWidget::SetPanelText(const std::string& text) {
    // Unchanged text skips the repaint.
    if (text == text_) return;
    text_ = text;
    update();
}

TPanelRect TStatusBarWidget::PanelRect(int index) const {
    int left = 0;
    for (int i = 0; i < index; ++i) left += kWidths[i] + kGap;
    // Panel 0 spans 0 to 17, panel 1 spans 19 to 219, and panel 2 spans 221 to the widget's width.
    int right = index < 2 ? left + kWidths[index] : width();
    return {left, kGap, right, height()};
}

void TStatusBarWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    for (int i = 0; i < 3; ++i) {
        TPanelRect r = PanelRect(i);
        QRect q(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        painter.setPen(palette().mid().color());
        painter.drawLine(q.topLeft(), q.topRight());
        painter.drawLine(q.topLeft(), q.bottomLeft());
        if (i == 1) {
            painter.setPen(palette().windowText().color());
            painter.drawText(q.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(text_));
        } else if (OnDrawPanel) {
            // Saving and restoring keeps the callback's painter changes out of the next panel's
            // borders.
            painter.save();
            OnDrawPanel(painter, i, r);
            painter.restore();
        }
    }
}

}  // namespace zelvora
