/*
 * Draws a form's frame with QPainter from the rectangles a TFrameLayout computes. If the metrics
 * have a border, it fills and outlines the window. If there is a caption height, it then draws the
 * caption bar, the title elided to fit, and the close box with a cross. The painter's pen and font
 * are left changed.
 */
#include "frame_painter.h"

#include <QPainter>

#include "zelvora/framework/border.h"

namespace zelvora {

namespace {

QRect ToQRect(const TFrameRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

}  // namespace

void PaintFrame(QPainter& painter, const TFrameLayout& layout, const QString& caption, bool active) {
    const TBorderMetrics& m = layout.Metrics();
    QRect window = ToQRect(layout.Window());
    if (m.Border > 0) {
        painter.fillRect(window, QColor(0xD4, 0xD0, 0xC8));
        painter.setPen(QColor(0x40, 0x40, 0x40));
        // Shrinking by one pixel keeps the outline inside the window, since a pen-drawn rectangle
        // reaches one pixel further right and down.
        painter.drawRect(window.adjusted(0, 0, -1, -1));
    }
    if (m.Caption == 0) return;

    QRect bar = ToQRect(layout.Caption());
    painter.fillRect(bar, active ? QColor(0x0A, 0x24, 0x6A) : QColor(0x80, 0x80, 0x80));
    QRect box = ToQRect(layout.CloseBox());
    QFont font = painter.font();
    font.setBold(true);
    // The caption height less 10, at least 8: an 18-pixel caption gives 8, a 24-pixel one gives
    // 14.
    font.setPixelSize(std::max(m.Caption - 10, 8));
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The title spans from 4 pixels in from the bar's left edge to 6 pixels before the close box's
    // left edge, or to 4 pixels before the bar's end when there is no box.
    QRect text = bar.adjusted(4, 0, box.isEmpty() ? -4 : -(bar.right() - box.left() + 6), 0);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, painter.fontMetrics().elidedText(caption, Qt::ElideRight, text.width()));

    if (box.isEmpty()) return;
    painter.fillRect(box, QColor(0xD4, 0xD0, 0xC8));
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    QPen cross(Qt::black, 2);
    painter.setPen(cross);
    QRect inner = box.adjusted(4, 4, -5, -5);
    painter.drawLine(inner.topLeft(), inner.bottomRight());
    painter.drawLine(inner.topRight(), inner.bottomLeft());
}

}  // namespace zelvora
