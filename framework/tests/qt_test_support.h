// Test support for the Qt layers: one QApplication per test program, made on first use (so a
// program can list its tests without a display), and helpers to wait on the event loop.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "zelvora/region/region.h"

namespace zelvora {

// Regions print as their rectangles in failure messages.
inline void PrintTo(const Region& region, std::ostream* out) {
    const auto& spans = region.Spans();
    *out << "{";
    for (const Region::Band& band : region.Bands())
        for (uint32_t k = band.begin; k < band.end; k += 2)
            *out << " (" << spans[k] << "," << band.top << "," << spans[k + 1] << "," << band.bottom << ")";
    *out << " }";
}

}  // namespace zelvora

namespace zelvora::testing {

// On the X server tier (ZELVORA_XVFB_DIR set) the program runs on the xcb platform, on the
// display of the server the test fixture started (ZELVORA_XVFB_DIR/display).
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "zelvora-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (const char* dir = std::getenv("ZELVORA_XVFB_DIR")) {
            std::ifstream file(std::string(dir) + "/display");
            std::string display;
            if (file >> display) setenv("DISPLAY", (":" + display).c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
        }
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Runs the event loop until done() holds or about ten seconds passed; returns done().
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop for a while.
inline void Pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

}  // namespace zelvora::testing
