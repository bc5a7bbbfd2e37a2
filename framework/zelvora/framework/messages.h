// Window messages: the numbers and packing of the messages a window procedure sees.
#pragma once

#include <cstdint>

namespace zelvora {

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

struct POINT {
    int32_t x = 0, y = 0;
    bool operator==(const POINT&) const = default;
};

// A message as a control's own dispatcher (WndProc) takes it; Result is the answer.
struct TMessage {
    uint32_t Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

constexpr uint32_t WM_CREATE = 0x0001;   // the native window exists
constexpr uint32_t WM_DESTROY = 0x0002;  // the native window is about to go
constexpr uint32_t WM_SIZE = 0x0005;     // lParam: client width (low word), height (high word)
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_NCHITTEST = 0x0084;  // lParam: screen x (low word), y (high word)

// Control notifications of the framework.
constexpr uint32_t CM_BASE = 0xB000;
constexpr uint32_t CM_MOUSEENTER = CM_BASE + 19;
constexpr uint32_t CM_MOUSELEAVE = CM_BASE + 20;

constexpr WPARAM SIZE_RESTORED = 0;

// Answers to WM_NCHITTEST.
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT HTLEFT = 10;
constexpr LRESULT HTRIGHT = 11;
constexpr LRESULT HTTOP = 12;
constexpr LRESULT HTTOPLEFT = 13;
constexpr LRESULT HTTOPRIGHT = 14;
constexpr LRESULT HTBOTTOM = 15;
constexpr LRESULT HTBOTTOMLEFT = 16;
constexpr LRESULT HTBOTTOMRIGHT = 17;
constexpr LRESULT HTBORDER = 18;
constexpr LRESULT HTCLOSE = 20;

// Two signed 16-bit values in one parameter, as points and sizes travel.
constexpr LPARAM MAKELPARAM(int32_t low, int32_t high) {
    return LPARAM(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}
constexpr int32_t GET_X_LPARAM(LPARAM lp) { return int16_t(uint16_t(uint32_t(lp))); }
constexpr int32_t GET_Y_LPARAM(LPARAM lp) { return int16_t(uint16_t(uint32_t(lp) >> 16)); }
constexpr uint32_t LOWORD(LPARAM lp) { return uint16_t(uint32_t(lp)); }
constexpr uint32_t HIWORD(LPARAM lp) { return uint16_t(uint32_t(lp) >> 16); }

}  // namespace zelvora
