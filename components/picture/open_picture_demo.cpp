// zelvora-open-picture [FOLDER]: runs the open-picture dialog on its own, with the main
// window's filter, GIFs animating through their own buffer as they do while the main window's
// Open shows the dialog. Prints the chosen file name; the exit status is 1 when cancelled.
#include <QApplication>
#include <cstdio>

#include "zelvora/imaging/gifimage.h"
#include "zelvora/picture/open_picture_dialog.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Zelvora");
    zelvora::TOpenPictureDialog dialog;
    dialog.Filter =
        "All (*.gif;*.jpg;*.jpeg;*.bmp;*.ico)|*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|GIF Image (*.gif)|*.gif|"
        "JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico";
    if (argc > 1) dialog.InitialDir = argv[1];
    zelvora::DefaultRenderFlags &= ~zelvora::rfPaintDirect;
    const bool chosen = dialog.Execute();
    zelvora::DefaultRenderFlags |= zelvora::rfPaintDirect;
    if (!chosen) return 1;
    std::printf("%s\n", dialog.FileName.c_str());
    return 0;
}
