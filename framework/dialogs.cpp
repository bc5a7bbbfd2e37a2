/*
 * Sends message boxes and beeps to a replaceable handler when one is installed, and otherwise to
 * Qt. MessageBox turns Win32-style flags into a modal QMessageBox and maps the clicked button back
 * to an ID. MessageBeep falls back to QApplication::beep.
 */
#include "zelvora/framework/dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace zelvora {

namespace {

TMessageBoxHandler& BoxHandler() {
    static TMessageBoxHandler handler;
    return handler;
}

std::function<void()>& BeepHandler() {
    static std::function<void()> handler;
    return handler;
}

}  // namespace

void SetMessageBoxHandler(TMessageBoxHandler handler) {
    // Passing an empty function brings back the built-in Qt dialog, because MessageBox only defers
    // when the stored handler is non-empty.
    BoxHandler() = std::move(handler);
}

void SetMessageBeepHandler(std::function<void()> handler) {
    BeepHandler() = std::move(handler);
}

int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
    if (BoxHandler()) return BoxHandler()(text, caption, flags);
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    // The icon is chosen from the bits under 0xF0 and the buttons from the bits under 0x0F. An
    // unmatched icon value leaves the box without an icon.
    switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (flags & 0x0F) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    // Any other button value, MB_OK included, gives a single Ok button.
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    box.setWindowModality(Qt::ApplicationModal);
    switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    // Cancel, and any other result that is not Ok, Yes or No, comes back as IDCANCEL.
    default: return IDCANCEL;
    }
}

void ShowMessage(const std::string& text) {
    MessageBox(text, QApplication::applicationName().toStdString(), MB_OK);
}

void MessageBeep() {
    if (BeepHandler()) BeepHandler()();
    else QApplication::beep();
}

}  // namespace zelvora
