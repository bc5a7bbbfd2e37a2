// Zelvora's entry: the proxy settings, the splash, then the program's windows, hidden, a pause,
// and the message loop, which shows the main window and runs until it closes; the proxy
// settings are written back at the end.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <thread>

#include "zelvora/app/settings_form.h"
#include "zelvora/app/splash_form.h"
#include "zelvora/app/zelvora_form.h"
#include "zelvora/components/newversion_form.h"
#include "zelvora/components/preview.h"
#include "zelvora/framework/application.h"
#include "zelvora/net/proxy_settings.h"

using namespace zelvora;

namespace {

// The proxy settings are read before any window is made. A file that cannot be read is left
// as it is: the program runs with the defaults and does not write it back.
bool ReadProxySettings() {
    try {
        LoadProgramProxySettings();
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelvora: %s\n", e.what());
        return false;
    }
}

void WriteProxySettings() {
    try {
        SaveProgramProxySettings();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelvora: %s\n", e.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    TGuiApplication qt(argc, argv);
    QCoreApplication::setApplicationName("zelvora");
    TApplication application;
    application.SetTitle("Zelvora");
    const bool proxySettingsRead = ReadProxySettings();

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
    auto* newVersion = application.CreateForm<TNewVersionForm>();
    auto* previewTools = application.CreateForm<TPreviewToolWindowForm>();
    auto* proxySettings = application.CreateForm<TEditProxySettingsForm>();
    preview->SetToolWindow(previewTools);
    newVersion->ProxySettingsForm = proxySettings;
    main->SettingsForm = settings;
    main->PreviewForm = preview;
    main->NewVersionForm = newVersion;

    // A pause without processing messages; the splash stays on screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    application.Run();
    if (proxySettingsRead) WriteProxySettings();
    return 0;
}
