// Border styles and the geometry of the frame we draw around a form's client area.
//
// Our forms are frameless top-level windows: the caption bar and the borders are drawn by the
// form itself, so the window's outer rectangle, and with it every window-region coordinate, is
// ours and not a window manager's. The metrics, in pixels:
//
//   style          border  caption  close box  sizing
//   bsNone            0       0        no        no
//   bsSingle          3      22        yes       no
//   bsSizeable        4      22        yes       yes (edges and 16-pixel corners)
//   bsDialog          4      24        yes       no
//   bsToolWindow      2      18        yes       no
//   bsSizeToolWin     4      18        yes       yes
//
// Outer window, width W and height H, b = border, c = caption height:
//
//   +--------------------------------------+  <- outer top-left, window coordinates (0, 0)
//   |  border b                            |
//   |  +--------------------------------+  |
//   |  | caption bar: title    [close]  |  |  caption: (b, b) to (W - b, b + c)
//   |  +--------------------------------+  |
//   |  | client area                    |  |  client: (b, b + c) to (W - b, H - b)
//   |  +--------------------------------+  |
//   +--------------------------------------+
//
// The close box is a square of side c - 6 (at least 8), 3 pixels from the caption's right end
// and centred in it vertically. So the client area's top-left corner lies at (b, b + c) in
// window coordinates, which is (-px, -py) of the region component.
#pragma once

#include <cstdint>

#include "zelvora/framework/messages.h"
#include "zelvora/framework/properties.h"

namespace zelvora {

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
const TEnumNames& FormBorderStyleNames();

struct TBorderMetrics {
    int Border = 0;
    int Caption = 0;
    bool CloseBox = false;
    bool Sizing = false;

    static TBorderMetrics For(TFormBorderStyle style);
};

struct TFrameRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Contains(int32_t x, int32_t y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool operator==(const TFrameRect&) const = default;
};

// Where the parts of a frame lie for one outer size, in window coordinates.
class TFrameLayout {
public:
    TFrameLayout(TBorderMetrics metrics, int32_t width, int32_t height);

    // The outer size that gives a client area of the given size.
    static void OuterSizeFor(const TBorderMetrics& metrics, int32_t clientWidth, int32_t clientHeight,
                             int32_t& width, int32_t& height);

    const TBorderMetrics& Metrics() const { return metrics_; }
    TFrameRect Window() const { return {0, 0, width_, height_}; }
    TFrameRect Caption() const;
    TFrameRect CloseBox() const;  // empty when the style has none
    TFrameRect Client() const;

    // The part of the window a point (window coordinates) is in: HTNOWHERE outside, HTCLIENT,
    // HTCAPTION, HTCLOSE, the sizing edges and corners for sizing styles, HTBORDER otherwise.
    LRESULT HitTest(int32_t x, int32_t y) const;

    static constexpr int kSizingCorner = 16;

private:
    TBorderMetrics metrics_;
    int32_t width_, height_;
};

}  // namespace zelvora
