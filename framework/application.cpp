#include "zelvora/framework/application.h"

#include <QCoreApplication>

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
    if (current == this) current = nullptr;
}

void TApplication::Run() {
    if (mainForm_) mainForm_->Show();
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


void TApplication::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == mainForm_) mainForm_ = nullptr;
}

}  // namespace zelvora
