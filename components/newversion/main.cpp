// zelvora-newversion: the New Version window on its own. The product-information address is
// ZELVORA_PRODUCT_INFO_URL when set; the cached document lives in the program's cache folder
// unless a path is given.
#include <QApplication>

#include "zelvora/components/newversion_form.h"
#include "zelvora/framework/application.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    zelvora::TApplication app;
    zelvora::LoadProgramProxySettings();
    auto* form = app.CreateForm<zelvora::TNewVersionForm>(argc > 1 ? std::string(argv[1]) : std::string());
    form->ShowModal();
    zelvora::SaveProgramProxySettings();
    return 0;
}
