/*
 * Gives the frame metrics for each form border style and lays out a frame of a given outer size:
 * caption bar, close box, client area and the hit-test code for a point. TFrameLayout clamps width
 * and height to zero and derives every rectangle from the metrics and that size. HitTest checks
 * the rectangles from the innermost outward, so the client area wins over the caption and the
 * close box wins over the caption.
 */
#include "zelvora/framework/border.h"

#include <algorithm>

namespace zelvora {

const TEnumNames& FormBorderStyleNames() {
    static const TEnumNames names{"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"};
    return names;
}

TBorderMetrics TBorderMetrics::For(TFormBorderStyle style) {
    switch (style) {
    case bsNone: return {0, 0, false, false};
    case bsSingle: return {3, 22, true, false};
    case bsSizeable: return {4, 22, true, true};
    case bsDialog: return {4, 24, true, false};
    case bsToolWindow: return {2, 18, true, false};
    case bsSizeToolWin: return {4, 18, true, true};
    }
    return {};
}

TFrameLayout::TFrameLayout(TBorderMetrics metrics, int32_t width, int32_t height)
    : metrics_(metrics), width_(std::max(width, 0)), height_(std::max(height, 0)) {}

void TFrameLayout::OuterSizeFor(const TBorderMetrics& m, int32_t clientWidth, int32_t clientHeight, int32_t& width,
                                int32_t& height) {
    width = std::max(clientWidth, 0) + 2 * m.Border;
    height = std::max(clientHeight, 0) + 2 * m.Border + m.Caption;
}

TFrameRect TFrameLayout::Caption() const {
    int b = metrics_.Border;
    // The caption spans the inner width just below the top border. max and min keep it from
    // turning inside out on a frame narrower than two borders or shorter than the caption.
    // Example: Border 4 and Caption 22 at 200x100 give {4, 4, 196, 26}.
    return {b, b, std::max(width_ - b, b), std::min(b + metrics_.Caption, height_)};
}

TFrameRect TFrameLayout::CloseBox() const {
    if (!metrics_.CloseBox || metrics_.Caption == 0) return {};
    TFrameRect caption = Caption();
    // The box is six pixels shorter than the caption, but at least 8 square. It is centred
    // vertically and ends 3 pixels before the caption's right edge. A caption of 22 gives a
    // 16-pixel box starting 3 pixels below the caption top.
    int side = std::max(metrics_.Caption - 6, 8);
    int top = caption.Top + (metrics_.Caption - side) / 2;
    int right = caption.Right - 3;
    return {right - side, top, right, top + side};
}

TFrameRect TFrameLayout::Client() const {
    int b = metrics_.Border;
    int top = b + metrics_.Caption;
    return {b, top, std::max(width_ - b, b), std::max(height_ - b, top)};
}

LRESULT TFrameLayout::HitTest(int32_t x, int32_t y) const {
    if (!Window().Contains(x, y)) return HTNOWHERE;
    if (Client().Contains(x, y)) return HTCLIENT;
    if (CloseBox().Contains(x, y)) return HTCLOSE;
    if (Caption().Contains(x, y)) return HTCAPTION;
    // Outside the client area, the close box and the caption, a frame that does not resize reports
    // plain border.
    if (!metrics_.Sizing) return HTBORDER;

    const int b = metrics_.Border, c = kSizingCorner;
    bool onLeft = x < b, onRight = x >= width_ - b, onTop = y < b, onBottom = y >= height_ - b;
    bool nearLeft = x < c, nearRight = x >= width_ - c, nearTop = y < c, nearBottom = y >= height_ - c;
    // A corner is hit both on the edge strip within kSizingCorner of the corner and on the
    // adjacent strip, so the corner grip is larger than border by border.
    if ((onTop && nearLeft) || (onLeft && nearTop)) return HTTOPLEFT;
    if ((onTop && nearRight) || (onRight && nearTop)) return HTTOPRIGHT;
    if ((onBottom && nearLeft) || (onLeft && nearBottom)) return HTBOTTOMLEFT;
    if ((onBottom && nearRight) || (onRight && nearBottom)) return HTBOTTOMRIGHT;
    if (onLeft) return HTLEFT;
    if (onRight) return HTRIGHT;
    if (onTop) return HTTOP;
    if (onBottom) return HTBOTTOM;
    return HTBORDER;
}

}  // namespace zelvora
