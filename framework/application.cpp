/*
 * Keeps one process-wide application object, runs the Qt event loop for it, and sends exceptions
 * from handlers to a message box or to standard error. The most recently constructed TApplication
 * is the one Application() returns. TGuiApplication runs Qt's event delivery through Guarded, and
 * HandleHandlerException passes errors to HandleException, which prefers the OnException handler
 * over the box.
 */
#include "zelvora/framework/application.h"

#include <QCoreApplication>
#include <cstdio>
#include <stdexcept>

#include "zelvora/framework/dialogs.h"
#include "zelvora/framework/form.h"

namespace zelvora {

namespace {
TApplication* current = nullptr;
}

TApplication* Application() {
    return current;
}

TApplication::TApplication() : TComponent(nullptr) {
    current = this;
}

TApplication::~TApplication() {
    BeginDestruction();
    DestroyComponents();
    // A later application may have replaced this one as current, so only this object's own entry
    // is cleared.
    if (current == this) current = nullptr;
}

void TApplication::Run() {
    if (mainForm_) mainForm_->Show();
    // Terminate called before Run, for instance while the main form is shown, ends Run here
    // without entering the loop. QCoreApplication::exit does nothing when no loop is running,
    // which is why Terminate checks running_.
    if (terminated_) return;
    running_ = true;
    QCoreApplication::exec();
    running_ = false;
}

void TApplication::Terminate() {
    terminated_ = true;
    if (running_) QCoreApplication::exit(0);
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents();
}

void TApplication::HandleException(const std::exception& e) {
    if (OnException) OnException(this, e);
    else ShowException(e);
}

void TApplication::ShowException(const std::exception& e) {
    // An error while the box is up (a paint handler that fails on every repaint) must not open
    // box after box.
    if (showingException_) {
        std::fprintf(stderr, "%s\n", e.what());
        return;
    }
    showingException_ = true;
    std::string title = title_.empty() ? QCoreApplication::applicationName().toStdString() : title_;
    MessageBox(e.what(), title, MB_OK | MB_ICONERROR);
    showingException_ = false;
}

void HandleHandlerException(const std::exception& e) {
    // With no application object, before one is built or after it is destroyed, the message goes
    // to standard error.
    if (TApplication* application = Application()) application->HandleException(e);
    else std::fprintf(stderr, "%s\n", e.what());
}

bool TGuiApplication::notify(QObject* receiver, QEvent* event) {
    bool result = true;
    Guarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}

void TApplication::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == mainForm_) mainForm_ = nullptr;
}

}  // namespace zelvora
