// zelvora-shape-demo FILE.rgn [--style none|dialog|tool]
// Opens a window shaped by a region file. Drag it by any point of its shape; a key or the close
// box ends it.
#include <QApplication>
#include <cstdio>
#include <string>

#include "shape_demo.h"
#include "zelvora/framework/application.h"
#include "zelvora/tools/standard_options.h"

using namespace zelvora;

namespace {
const char kUsage[] = "usage: zelvora-shape-demo FILE.rgn [--style none|dialog|tool]\n";
}

int main(int argc, char** argv) {
    tools::AnswerHelpOrVersion(argc, argv, "zelvora-shape-demo", kUsage);
    std::string file;
    TFormBorderStyle style = bsDialog;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--style" && i + 1 < argc && ParseDemoStyle(argv[i + 1], style)) {
            ++i;
        } else if (file.empty() && !arg.empty() && arg[0] != '-') {
            file = arg;
        } else {
            file.clear();
            break;
        }
    }
    if (file.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // Qt reads options of its own (-style among them): it gets none of ours.
    int qtArgc = 1;
    QApplication qt(qtArgc, argv);
    TApplication application;
    try {
        TMemoryStream data;
        data.LoadFromFile(file);
        std::vector<uint8_t> bytes(data.Memory(), data.Memory() + data.Size());
        auto* form = application.CreateForm<TShapeDemoForm>(bytes, style);
        form->SetCaption(file);
    } catch (const Exception& e) {
        std::fprintf(stderr, "zelvora-shape-demo: %s\n", e.what());
        return 1;
    }
    application.Run();
    return 0;
}
