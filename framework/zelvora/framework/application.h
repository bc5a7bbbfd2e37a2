// TApplication: the owner of the program's forms and the state of its run.
//
// One object per program, made after the QApplication; Application() returns it (or nullptr
// when there is none, as in tests of single components). The first form made with CreateForm
// is the main form: closing it ends Run.
//
// Exceptions: a program's Qt application is a TGuiApplication, which delivers every event
// through one guard. An exception that escapes a handler (a timer's, a mouse or key handler, a
// close box, a menu command) ends that handler only: the guard hands it to HandleException and
// the event loop goes on. HandleException calls OnException when it is set, else ShowException,
// the application's error box: a modal message box with the exception's message.
//
// Qt's own code is not written for exceptions passing through it: objects on its frames (the
// copies of a mouse event it propagates, say) would be lost on the way to that guard. So our
// own event functions run the handlers they call through Guarded, which stops the exception
// in our frame and hands it on the same way; the guard at dispatch catches whatever else.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "zelvora/framework/component.h"

namespace zelvora {

class TForm;

using TExceptionEvent = std::function<void(TComponent* Sender, const std::exception& E)>;

class TGuiApplication : public QApplication {
public:
    TGuiApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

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

    // The program's name: the error box's title (the Qt application's name while empty).
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& value) { title_ = value; }
    // Where an exception that ended a handler goes (see above).
    void HandleException(const std::exception& e);
    void ShowException(const std::exception& e);
    TExceptionEvent OnException;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool running_ = false;
    bool showingException_ = false;
    std::string title_;
};

TApplication* Application();

// Hands an exception that ended a handler to the application (or to stderr without one).
void HandleHandlerException(const std::exception& e);

// Runs f; an exception it throws goes to HandleHandlerException instead of on into Qt.
template <class F>
void Guarded(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const std::exception& e) {
        HandleHandlerException(e);
    } catch (...) {
        HandleHandlerException(std::runtime_error("Unknown error"));
    }
}

}  // namespace zelvora
