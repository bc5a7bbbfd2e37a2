// Message boxes and the beep.
//
// MessageBox shows a modal box with the text, the caption and the buttons and icon of the
// flags, and returns the button chosen (IDOK, IDCANCEL, IDYES, IDNO). The box blocks the
// program's other windows while it is open. Tests replace the box (and the beep) with handlers
// of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zelvora {

constexpr uint32_t MB_OK = 0x00, MB_OKCANCEL = 0x01, MB_YESNOCANCEL = 0x03, MB_YESNO = 0x04;
constexpr uint32_t MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;

int MessageBox(const std::string& text, const std::string& caption, uint32_t flags);
// An information box with an OK button, captioned with the application's title.
void ShowMessage(const std::string& text);
void MessageBeep();

// Replaces what MessageBox (and ShowMessage) and MessageBeep do; an empty handler restores
// the real ones.
using TMessageBoxHandler = std::function<int(const std::string& text, const std::string& caption, uint32_t flags)>;
void SetMessageBoxHandler(TMessageBoxHandler handler);
void SetMessageBeepHandler(std::function<void()> handler);

}  // namespace zelvora
