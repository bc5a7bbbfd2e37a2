#include "zelvora/framework/window.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace zelvora {

namespace {

std::unordered_set<const TWindowHandle*>& LiveWindows() {
    static std::unordered_set<const TWindowHandle*> live;
    return live;
}

// An empty shape hides the whole window. Qt reads an empty QRegion as "no shape", so an empty
// shape is given to Qt as one pixel outside the window, which is clipped away.
QRegion ShapeFor(HRGN region) {
    if (region->Empty()) return QRegion(-1, -1, 1, 1);
    return ToQRegion(*region);
}

// The X server's connection when the windows live on one.
xcb_connection_t* X11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Gives the shape to the X server directly: the region's canonical bands already are the
// y-x banded rectangle list the shape extension takes without sorting, so no QRegion is built
// on the way. The region is in the window's own (device-independent) pixels; the server's are
// device pixels, so every edge is scaled by the window's device pixel ratio (edges are scaled,
// not sizes, so touching rectangles still touch). X rectangles have 16-bit coordinates; parts
// beyond them are cut off (they lie outside any window anyway). An empty region is an empty
// shape: nothing of the window shows.
//
// A request has a size limit (without the BIG-REQUESTS extension 256 KiB, 32 765 rectangles),
// and a longer one is not refused: the server takes it as an empty shape. So the first piece
// that fits is set as the shape and the rest are united with it piece by piece.
void SetX11Shape(xcb_connection_t* connection, xcb_window_t window, HRGN region, qreal scale) {
    if (!region) {
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_NONE);
        xcb_flush(connection);
        return;
    }
    static thread_local std::vector<xcb_rectangle_t> rects;
    rects.clear();
    rects.reserve(region->RectCount());
    static constexpr int64_t kMin = INT16_MIN, kMax = INT16_MAX;
    auto device = [scale](int32_t v) {
        return std::clamp<int64_t>(scale == 1 ? int64_t(v) : int64_t(std::llround(double(v) * scale)), kMin, kMax);
    };
    const auto& spans = region->Spans();
    for (const Region::Band& band : region->Bands()) {
        int64_t top = device(band.top), bottom = device(band.bottom);
        if (top >= bottom) continue;
        for (uint32_t k = band.begin; k < band.end; k += 2) {
            int64_t left = device(spans[k]), right = device(spans[k + 1]);
            if (left >= right) continue;
            rects.push_back(xcb_rectangle_t{int16_t(left), int16_t(top), uint16_t(right - left), uint16_t(bottom - top)});
        }
    }
    // Scaling down may bring bands together; the list is banded still when it only grows.
    const uint8_t ordering = scale >= 1 ? XCB_CLIP_ORDERING_YX_BANDED : XCB_CLIP_ORDERING_UNSORTED;
    // Request units of 4 bytes: the request's own 16 bytes, then 8 bytes a rectangle. Pieces
    // stay within the classic limit whatever the server would take with big requests.
    const uint32_t maxUnits = std::min<uint32_t>(xcb_get_maximum_request_length(connection), UINT16_MAX);
    const size_t perRequest = maxUnits > 4 ? (maxUnits - 4) / 2 : 1;
    size_t done = 0;
    do {
        size_t count = std::min(perRequest, rects.size() - done);
        xcb_shape_rectangles(connection, done == 0 ? XCB_SHAPE_SO_SET : XCB_SHAPE_SO_UNION, XCB_SHAPE_SK_BOUNDING,
                             ordering, window, 0, 0, uint32_t(count), rects.data() + done);
        done += count;
    } while (done < rects.size());
    xcb_flush(connection);
}

}  // namespace

// Coordinates are cut to +-2^29 on the way: a QRect holds its width in an int, and a region
// read from stored data may span more than 2^31 pixels. Nothing that far out is on a screen.
QRegion ToQRegion(const Region& region) {
    static constexpr int32_t kLimit = int32_t(1) << 29;
    auto cut = [](int32_t v) { return std::clamp(v, -kLimit, kLimit); };
    const auto& spans = region.Spans();
    std::vector<QRect> rects;
    rects.reserve(region.RectCount());
    for (const Region::Band& band : region.Bands()) {
        const int32_t top = cut(band.top), bottom = cut(band.bottom);
        if (top >= bottom) continue;
        for (uint32_t k = band.begin; k < band.end; k += 2) {
            const int32_t left = cut(spans[k]), right = cut(spans[k + 1]);
            if (left < right) rects.emplace_back(left, top, right - left, bottom - top);
        }
    }
    QRegion result;
    result.setRects(rects.data(), int(rects.size()));
    return result;
}

TWindowHandle::TWindowHandle(QWidget& window, QWidget& client, TWndProc procedure, bool topLevel)
    : window_(window), client_(client), procedure_(std::move(procedure)), topLevel_(topLevel) {
    LiveWindows().insert(this);
}

TWindowHandle::~TWindowHandle() {
    LiveWindows().erase(this);
    if (region_) {
        DeleteObject(region_);
        if (!topLevel_) window_.clearMask();
    }
}

LRESULT TWindowHandle::Send(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    // A copy: the procedure may replace itself while it runs.
    TWndProc procedure = procedure_;
    return procedure ? procedure(this, msg, wParam, lParam) : 0;
}

bool TWindowHandle::InShape(int32_t x, int32_t y) const {
    return !region_ || PtInRegion(region_, x, y);
}

bool IsWindow(HWND window) {
    return window && LiveWindows().count(window) != 0;
}

LRESULT SendMessage(HWND window, uint32_t msg, WPARAM wParam, LPARAM lParam) {
    return IsWindow(window) ? window->Send(msg, wParam, lParam) : 0;
}

LRESULT CallWindowProc(const TWndProc& procedure, HWND window, uint32_t msg, WPARAM wParam, LPARAM lParam) {
    return procedure ? procedure(window, msg, wParam, lParam) : 0;
}

TWndProc GetWindowProc(HWND window) {
    return IsWindow(window) ? window->procedure_ : TWndProc();
}

TWndProc SetWindowProc(HWND window, TWndProc procedure) {
    if (!IsWindow(window)) return {};
    std::swap(window->procedure_, procedure);
    return procedure;
}

int SetWindowRgn(HWND window, HRGN region, bool redraw) {
    if (!IsWindow(window)) {
        DeleteObject(region);
        return 0;
    }
    QWidget& widget = window->window_;
    if (window->topLevel_) {
        QWindow* native = widget.windowHandle();
        if (!native) {
            DeleteObject(region);
            return 0;
        }
        // Every call reaches the platform, changed or not (the widget's own mask would skip an
        // unchanged one).
        if (xcb_connection_t* x11 = X11Connection())
            SetX11Shape(x11, xcb_window_t(native->winId()), region, native->devicePixelRatio());
        else native->setMask(region ? ShapeFor(region) : QRegion());
    } else if (region) {
        widget.setMask(ShapeFor(region));
    } else {
        widget.clearMask();
    }
    if (window->region_) DeleteObject(window->region_);
    window->region_ = region;
    if (redraw) widget.update();
    return 1;
}

int GetWindowRgn(HWND window, HRGN dest) {
    if (!IsWindow(window) || !window->region_ || !dest) return RGN_ERROR;
    return CombineRgn(dest, window->region_, nullptr, RGN_COPY);
}

bool GetWindowRect(HWND window, RECT* rect) {
    if (!IsWindow(window) || !rect) return false;
    QWidget& w = window->Window();
    QPoint topLeft = w.isWindow() ? w.pos() : w.mapToGlobal(QPoint(0, 0));
    *rect = RECT{topLeft.x(), topLeft.y(), topLeft.x() + w.width(), topLeft.y() + w.height()};
    return true;
}

bool GetClientRect(HWND window, RECT* rect) {
    if (!IsWindow(window) || !rect) return false;
    *rect = RECT{0, 0, window->Client().width(), window->Client().height()};
    return true;
}

bool ClientToScreen(HWND window, POINT* point) {
    if (!IsWindow(window) || !point) return false;
    RECT outer;
    GetWindowRect(window, &outer);
    QPoint offset = window->Client().mapTo(&window->Window(), QPoint(0, 0));
    point->x += outer.left + offset.x();
    point->y += outer.top + offset.y();
    return true;
}

bool ScreenToClient(HWND window, POINT* point) {
    if (!IsWindow(window) || !point) return false;
    POINT origin;
    ClientToScreen(window, &origin);
    point->x -= origin.x;
    point->y -= origin.y;
    return true;
}

}  // namespace zelvora
