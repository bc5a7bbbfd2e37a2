// The X server's connection when the windows live on one (nullptr on other platforms).
#pragma once

#include <QGuiApplication>
#include <xcb/xcb.h>

namespace zelvora {

inline xcb_connection_t* X11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace zelvora
