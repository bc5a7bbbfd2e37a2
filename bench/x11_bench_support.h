// What the window-shape benchmarks share: an Xvfb of their own when there is no display, a
// round trip to the server (everything sent before it has been handled), and the region of
// 100 000 rectangles they shape windows with.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <xcb/xcb.h>

#include "zelvora/region/region.h"

namespace zelvora::bench {

inline pid_t& XvfbPid() {
    static pid_t pid = 0;
    return pid;
}

inline void StopXvfb() {
    if (XvfbPid() > 0) {
        kill(XvfbPid(), SIGTERM);
        waitpid(XvfbPid(), nullptr, 0);
    }
}

// Starts Xvfb on a free display and points DISPLAY at it; it is stopped at exit.
inline bool StartXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 3);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr);
        _exit(127);
    }
    XvfbPid() = pid;
    close(fds[1]);
    std::string display;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') display += c;
    close(fds[0]);
    if (display.empty()) return false;
    setenv("DISPLAY", (":" + display).c_str(), 1);
    std::atexit(StopXvfb);
    return true;
}

// Runs body with an X server ($DISPLAY, or an Xvfb of its own), a QApplication on it and Google
// Benchmark initialised; returns body's result, or 1 when there is no X server.
inline int WithX11Application(int argc, char** argv, const char* program, const std::function<int()>& body) {
    if (!std::getenv("DISPLAY") && !StartXvfb()) {
        std::fprintf(stderr, "%s: no X server (Xvfb) to run on\n", program);
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    return body();
}

inline void RoundTrip() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return;
    xcb_connection_t* c = x11->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// 1000 one-row bands of 100 rectangles each; neighbouring rows differ, so nothing merges.
inline Region ManyRectangles() {
    std::vector<RECT> rects;
    for (int y = 0; y < 1000; ++y)
        for (int k = 0; k < 100; ++k) rects.push_back(RECT{(y % 2) * 2 + 8 * k, y, (y % 2) * 2 + 8 * k + 4, y + 1});
    return Region::FromRects(rects);
}

}  // namespace zelvora::bench
