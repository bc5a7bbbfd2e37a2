// TApplication: the owner of the program's forms and the state of its run.
//
// One object per program, made after the QApplication; Application() returns it (or nullptr
// when there is none, as in tests of single components). The first form made with CreateForm
// is the main form: closing it ends Run.
#pragma once

#include <utility>

#include "zelvora/framework/component.h"

namespace zelvora {

class TForm;

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;
    const char* ClassName() const override { return "TApplication"; }

    // Makes a form owned by the application (more constructor arguments follow the owner).
    template <class T, class... Args>
    T* CreateForm(Args&&... args) {
        T* form = new T(this, std::forward<Args>(args)...);
        if (!mainForm_) mainForm_ = form;
        return form;
    }
    TForm* MainForm() const { return mainForm_; }

    // Shows the main form and runs the event loop until Terminate.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Handles the events that are waiting, then returns.
    void ProcessMessages();

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool running_ = false;
};

TApplication* Application();

}  // namespace zelvora
