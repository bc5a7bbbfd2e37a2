// The one guard at event dispatch: an exception thrown by any handler (timer, mouse, close box)
// reaches the application's error handler and the program goes on.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QMouseEvent>
#include <QTimer>
#include <stdexcept>
#include <string>
#include <vector>

#include "qt_test_support.h"
#include "zelvora/framework/application.h"
#include "zelvora/framework/dialogs.h"
#include "zelvora/framework/form.h"
#include "zelvora/framework/menus.h"
#include "zelvora/framework/stdctrls.h"
#include "zelvora/framework/timer.h"

using namespace zelvora;
using zelvora::testing::Pump;
using zelvora::testing::WaitUntil;

namespace {

// Creates the single TGuiApplication on the first call and keeps it for the rest of the process,
// so every test's SetUp can call this again. The argc and argv storage is static because Qt
// requires both to stay valid for as long as the application object lives.
TGuiApplication& GuardedApp() {
    static int argc = 1;
    static char name[] = "zelvora-guard-test";
    static char* argv[] = {name, nullptr};
    static TGuiApplication* app = new TGuiApplication(argc, argv);
    return *app;
}

class EventGuardTest : public ::testing::Test {
protected:
    // A fresh TApplication per test receives each guarded error. The sender check shows that the
    // guard reports through the application, not through the component whose handler threw.
    void SetUp() override {
        GuardedApp();
        application.OnException = [this](TComponent* sender, const std::exception& e) {
            EXPECT_EQ(sender, &application);
            messages.push_back(e.what());
        };
    }
    TApplication application;
    std::vector<std::string> messages;
};

}  // namespace

TEST_F(EventGuardTest, HandlersThatThrowEndAloneAndTheLoopGoesOn) {
    auto* form = application.CreateForm<TForm>();
    form->SetBounds(10, 10, 100, 80);
    form->Show();

    TTimer timer(nullptr);
    timer.SetInterval(5);
    int ticks = 0;
    // The handler throws on every tick, including the second one that disables the timer, so two
    // "timer failed" entries are expected.
    timer.SetOnTimer([&](TComponent*) {
        if (++ticks == 2) timer.SetEnabled(false);
        throw Exception("timer failed");
    });
    ASSERT_TRUE(WaitUntil([&] { return ticks == 2; }));
    // Gives the loop time after the timer is disabled; ticks staying at 2 shows that a throwing
    // handler still kept its SetEnabled(false).
    Pump(20);
    EXPECT_EQ(ticks, 2);

    form->OnMouseDown = [](TComponent*, TMouseButton, TShiftState, int, int) { throw std::runtime_error("press failed"); };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(15, 15), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&form->ClientWidget(), &press);

    // A close box whose handler fails leaves the window as it was.
    form->OnClose = [](TComponent*, TCloseAction&) { throw Exception("close failed"); };
    // Closing runs OnClose, which throws; the close is dropped and the form stays visible.
    form->Widget().close();
    EXPECT_TRUE(form->Visible());

    // A menu command and a button: their handlers run from Qt's signals.
    TMenuItem item(form);
    item.OnClick = [](TComponent*) { throw Exception("command failed"); };
    item.Action().trigger();
    auto* button = new TButton(form);
    button->SetParent(form);
    button->OnClick = [](TComponent*) { throw std::runtime_error("button failed"); };
    static_cast<QAbstractButton&>(button->Widget()).click();

    // Six entries, in dispatch order; the timer's error appears once per tick.
    EXPECT_EQ(messages, (std::vector<std::string>{"timer failed", "timer failed", "press failed", "close failed",
                                                  "command failed", "button failed"}));
}

TEST_F(EventGuardTest, WithoutAHandlerTheErrorBoxShowsTheMessage) {
    // With no OnException, the guard falls back to the error message box.
    application.OnException = nullptr;
    application.SetTitle("Zelvora");
    std::vector<std::string> shown;
    // Stands in for the message box: it records "caption: text" and marks the error icon.
    // Returning IDOK means nothing waits for a user.
    SetMessageBoxHandler([&](const std::string& text, const std::string& caption, uint32_t flags) {
        shown.push_back(caption + ": " + text + (flags & MB_ICONERROR ? " (error)" : ""));
        return IDOK;
    });
    QTimer::singleShot(0, [] { throw Exception("Cannot create file /nowhere/x.rgn"); });
    // A thrown int is not a std::exception, so the box shows the generic "Unknown error" text.
    QTimer::singleShot(0, [] { throw 42; });  // not even an exception object
    EXPECT_TRUE(WaitUntil([&] { return shown.size() == 2; }));
    // Restores the default box so later tests do not write into this test's local vector.
    SetMessageBoxHandler(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"Zelvora: Cannot create file /nowhere/x.rgn (error)",
                                               "Zelvora: Unknown error (error)"}));
}
