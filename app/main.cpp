// Zelvora's entry: the splash first, then the program's windows, hidden, a pause, and the
// message loop, which shows the main window and runs until it closes.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <chrono>
#include <thread>

#include "zelvora/app/settings_form.h"
#include "zelvora/app/splash_form.h"
#include "zelvora/app/zelvora_form.h"
#include "zelvora/components/preview.h"
#include "zelvora/framework/application.h"

using namespace zelvora;

int main(int argc, char** argv) {
    TGuiApplication qt(argc, argv);
    QCoreApplication::setApplicationName("zelvora");
    TApplication application;
    application.SetTitle("Zelvora");

    // The splash, on screen before anything else is made.
    auto* splash = new TSplashScreenForm(&application);
    splash->Show();
    QElapsedTimer mapped;
    mapped.start();
    while (!splash->Widget().windowHandle()->isExposed() && mapped.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    splash->Widget().repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // The program's windows, hidden; the first becomes the main window.
    auto* main = application.CreateForm<TZelvoraForm>();
    auto* preview = application.CreateForm<TRegionPreviewForm>();
    auto* settings = application.CreateForm<TSettingsForm>();
    auto* previewTools = application.CreateForm<TPreviewToolWindowForm>();
    preview->SetToolWindow(previewTools);
    main->SettingsForm = settings;
    main->PreviewForm = preview;

    // A pause without processing messages; the splash stays on screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    application.Run();
    return 0;
}
