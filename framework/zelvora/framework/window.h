// Native windows as the system above sees them: a handle (HWND) per native window, with a
// replaceable window procedure and a shape (window region).
//
// A form's handle lives exactly as long as its native (X) window: it is made when the platform
// surface is created and goes when the surface is about to be destroyed, after WM_DESTROY went
// through the window procedure. A re-created form gets a new handle with the form's own
// procedure and no shape: the old window took its procedure replacements and its region with
// it. A windowed child control has one handle for its whole life.
//
// Window procedures chain like this: SetWindowProc installs a procedure and returns the one it
// replaced; the installer passes what it does not answer on with CallWindowProc(replaced, ...),
// and puts the replaced one back with SetWindowProc to unhook. A procedure may replace itself
// while it runs (the call goes on with the procedure it started with).
//
// Shapes: SetWindowRgn hands a region to the window, which owns it from then on (it is deleted
// when replaced, when the window goes, or at once if the call fails). Region coordinates count
// from the window's outer top-left corner. A top-level window's shape goes to the platform on
// every call, changed or not, for the native window it has at that moment: on X straight to the
// server as the window's bounding shape, elsewhere through its QWindow. A child control's shape
// is its widget mask. Only the shape's pixels are drawn and take the mouse.
#pragma once

#include <QRegion>
#include <functional>

#include "zelvora/framework/messages.h"
#include "zelvora/region/region.h"

class QWidget;

namespace zelvora {

class TWindowHandle;
using HWND = TWindowHandle*;
using TWndProc = std::function<LRESULT(HWND, uint32_t, WPARAM, LPARAM)>;

class TWindowHandle {
public:
    // window: the widget whose outer rectangle the window is; client: the widget of its client
    // area (the window itself for a control). topLevel: the shape goes to the native window.
    TWindowHandle(QWidget& window, QWidget& client, TWndProc procedure, bool topLevel);
    ~TWindowHandle();
    TWindowHandle(const TWindowHandle&) = delete;
    TWindowHandle& operator=(const TWindowHandle&) = delete;

    QWidget& Window() const { return window_; }
    QWidget& Client() const { return client_; }
    bool TopLevel() const { return topLevel_; }

    // Runs the window's current procedure.
    LRESULT Send(uint32_t msg, WPARAM wParam, LPARAM lParam);
    // Whether a point in window coordinates belongs to the window's shape (every point of the
    // rectangle when it has none).
    bool InShape(int32_t x, int32_t y) const;

private:
    friend TWndProc GetWindowProc(HWND);
    friend TWndProc SetWindowProc(HWND, TWndProc);
    friend int SetWindowRgn(HWND, HRGN, bool);
    friend int GetWindowRgn(HWND, HRGN);

    QWidget& window_;
    QWidget& client_;
    TWndProc procedure_;
    HRGN region_ = nullptr;
    bool topLevel_;
};

// Whether the handle names a window that still exists.
bool IsWindow(HWND window);
LRESULT SendMessage(HWND window, uint32_t msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(const TWndProc& procedure, HWND window, uint32_t msg, WPARAM wParam, LPARAM lParam);
TWndProc GetWindowProc(HWND window);
// Installs a new procedure; returns the replaced one (empty for no window).
TWndProc SetWindowProc(HWND window, TWndProc procedure);

// Makes region (or none: nullptr) the window's shape; non-zero on success. The window takes
// the region in every case. redraw repaints the window.
int SetWindowRgn(HWND window, HRGN region, bool redraw);
// Copies the window's shape into dest; returns its kind (SIMPLEREGION, COMPLEXREGION,
// NULLREGION) or RGN_ERROR when the window has none.
int GetWindowRgn(HWND window, HRGN dest);
// The outer rectangle in screen coordinates.
bool GetWindowRect(HWND window, RECT* rect);
// The client area: (0, 0, client width, client height).
bool GetClientRect(HWND window, RECT* rect);
bool ClientToScreen(HWND window, POINT* point);
bool ScreenToClient(HWND window, POINT* point);

// The region as Qt takes it (its canonical bands are already in the order Qt wants).
QRegion ToQRegion(const Region& region);

}  // namespace zelvora
