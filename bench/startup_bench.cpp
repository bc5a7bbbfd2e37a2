// Start-up: from starting `zelvora` as a process until its splash is mapped on the X server,
// against a minimal Qt program (startup_reference_window) mapping a plain window, both started
// the same way under the same private Xvfb, in alternating rounds (wall-clock time). The first
// window either program maps is the one waited for; the process is killed once it is mapped.
// Goal: at most 1.5x.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <xcb/xcb.h>

#include "ratio_reporter.h"
#include "x11_bench_support.h"
#include "zelvora/net/productinfo.h"

extern char** environ;
using namespace zelvora;

namespace {

xcb_connection_t* connection = nullptr;

// Everything the server sent so far, dropped (a round trip first, so nothing is on its way).
void Drain() {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) std::free(event);
}

// Starts program and waits until a top-level window is mapped; then ends the program.
void StartUntilMapped(const char* program) {
    Drain();
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        std::fprintf(stderr, "bench_startup: cannot start %s\n", program);
        std::exit(1);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool mapped = false;
    while (!mapped && std::chrono::steady_clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) mapped = true;
            std::free(event);
        }
        if (mapped) break;
        pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
        poll(&fd, 1, 100);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!mapped) {
        std::fprintf(stderr, "bench_startup: %s mapped no window within 30 s\n", program);
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Always a server of our own: under a window manager the map requests would go to it.
    unsetenv("DISPLAY");
    if (!bench::StartXvfb()) {
        std::fprintf(stderr, "bench_startup: no X server (Xvfb) to run on\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The program's files go to a folder of this run, with a cached product information, and
    // any check would go to a port on this machine where nothing answers.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("zelvora-startup-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    TProductInfoRecord record;
    record.Expiry = EncodeDateTime(9999, 12, 31);
    std::ofstream(folder / "zvnewversion.dat", std::ios::binary) << WriteProductInfo(record, {});
    setenv("ZELVORA_PROGRAM_FOLDER", folder.c_str(), 1);
    setenv("ZELVORA_PRODUCT_INFO_URL", "http://127.0.0.1:1/cgi-bin/productinfo.cgi?zelvora", 1);

    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    bench::PairedRunner runner(argc, argv, bench::PairedRunner::Clock::Wall);
    runner.Add("startup/first-window-mapped", "zelvora", [] { StartUntilMapped(ZELVORA_PROGRAM); });
    runner.Add("startup/first-window-mapped", "minimal-qt", [] { StartUntilMapped(ZELVORA_REFERENCE_WINDOW); });
    runner.Run();
    runner.PrintRatios({{"zelvora", "minimal-qt", 1.5}});  // a missed goal is reported
    xcb_disconnect(connection);
    std::filesystem::remove_all(folder);
    return 0;
}
