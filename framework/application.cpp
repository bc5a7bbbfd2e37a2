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
    if (!terminated_) QCoreApplication::exec();
}

void TApplication::Terminate() {
    terminated_ = true;
    QCoreApplication::exit(0);
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents();
}


void TApplication::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == mainForm_) mainForm_ = nullptr;
}

}  // namespace zelvora
