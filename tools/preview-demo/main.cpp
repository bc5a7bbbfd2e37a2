// zelvora-preview-demo PICTURE
// Makes the region of a picture (the top-left pixel's colour is transparent) and shows it in
// the preview window with its tool window, as the main window's Preview command does. Closing
// the preview ends the program.
#include <QApplication>
#include <cstdio>
#include <string>

#include "zelvora/components/preview.h"
#include "zelvora/framework/application.h"
#include "zelvora/imaging/picture.h"
#include "zelvora/region/scanner.h"
#include "zelvora/tools/standard_options.h"

using namespace zelvora;

namespace {
const char kUsage[] = "usage: zelvora-preview-demo PICTURE\n";
}

int main(int argc, char** argv) {
    tools::AnswerHelpOrVersion(argc, argv, "zelvora-preview-demo", kUsage);
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    int qtArgc = 1;
    QApplication qt(qtArgc, argv);
    TApplication application;
    try {
        TPicture picture;
        picture.LoadFromFile(argv[1]);
        TBitmap working;
        ConvertToWorkingBitmap(*picture.Graphic(), working);
        auto* preview = application.CreateForm<TRegionPreviewForm>();
        auto* tools = application.CreateForm<TPreviewToolWindowForm>();
        preview->SetToolWindow(tools);
        TRegionScanner scanner;
        preview->Preview(working, [&] { return scanner.GenerateRegion(working); }, nullptr, false);
    } catch (const Exception& e) {
        std::fprintf(stderr, "zelvora-preview-demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
