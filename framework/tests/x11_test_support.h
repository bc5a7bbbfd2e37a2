// Test support for the X server tier: what the server itself says about a window (its bounding
// shape, the colour of a screen pixel), and real pointer input through xdotool.
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStringList>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include "qt_test_support.h"
#include "zelvora/region/region.h"

namespace zelvora::testing {

inline xcb_connection_t* XConnection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The window's bounding shape as the X server has it (its whole rectangle when unshaped).
inline Region BoundingShape(QWidget& window) {
    xcb_connection_t* c = XConnection();
    xcb_window_t id = xcb_window_t(window.winId());
    xcb_flush(c);
    auto cookie = xcb_shape_get_rectangles(c, id, XCB_SHAPE_SK_BOUNDING);
    std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&std::free)> reply(
        xcb_shape_get_rectangles_reply(c, cookie, nullptr), &std::free);
    std::vector<RECT> rects;
    if (reply) {
        xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply.get());
        int n = xcb_shape_get_rectangles_rectangles_length(reply.get());
        for (int i = 0; i < n; ++i) rects.push_back(RECT{r[i].x, r[i].y, r[i].x + r[i].width, r[i].y + r[i].height});
    }
    return Region::FromRects(rects);
}

// The window's size as the X server has it.
inline QSize ServerWindowSize(QWidget& window) {
    xcb_connection_t* c = XConnection();
    auto cookie = xcb_get_geometry(c, xcb_window_t(window.winId()));
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(xcb_get_geometry_reply(c, cookie, nullptr),
                                                                          &std::free);
    return reply ? QSize(reply->width, reply->height) : QSize();
}

// Whether the server gives the keyboard to the window.
inline bool HasInputFocus(QWidget& window) {
    xcb_connection_t* c = XConnection();
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
    return reply && reply->focus == xcb_window_t(window.winId());
}

// Whether the server has a bounding shape on the window at all.
inline bool HasBoundingShape(QWidget& window) {
    xcb_connection_t* c = XConnection();
    xcb_flush(c);
    auto cookie = xcb_shape_query_extents(c, xcb_window_t(window.winId()));
    std::unique_ptr<xcb_shape_query_extents_reply_t, decltype(&std::free)> reply(
        xcb_shape_query_extents_reply(c, cookie, nullptr), &std::free);
    return reply && reply->bounding_shaped;
}

// Runs xdotool with the given commands while the event loop keeps running (a blocking call
// would starve the windows that must answer the pointer).
inline bool Xdotool(const QStringList& arguments) {
    QProcess process;
    process.start("xdotool", arguments);
    if (!process.waitForStarted(5000)) return false;
    bool done = WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 20000);
    Pump(100);
    return done && process.exitCode() == 0;
}

// Presses at one screen point, drags through the others, releases at the last.
inline bool Drag(QPoint from, const std::vector<QPoint>& path) {
    QStringList args{"mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.1",
                     "mousedown", "1", "sleep", "0.1"};
    for (QPoint p : path) args << "mousemove" << QString::number(p.x()) << QString::number(p.y()) << "sleep" << "0.1";
    args << "mouseup" << "1";
    return Xdotool(args);
}

inline bool Click(QPoint at) {
    return Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.1", "click", "1"});
}

inline QRgb ScreenPixel(QPoint at) {
    Pump(50);
    QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
    return shot.pixel(0, 0) & 0xFFFFFF;
}

// Shows a top-level widget and waits until the server has it on screen and active (there is no
// window manager to do it).
inline bool ShowAndActivate(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
    return WaitUntil([&] { return window.isActiveWindow() && window.windowHandle() && window.windowHandle()->isExposed(); });
}

}  // namespace zelvora::testing
