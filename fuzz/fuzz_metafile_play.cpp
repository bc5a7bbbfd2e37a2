// The metafile player over hostile records: the first byte chooses Windows (even) or enhanced
// (odd) metafile, the rest is the metafile body as the reader keeps it. Everything is played
// into a small picture; nothing may crash, hang or allocate without bound.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "zelvora/picture/metafile_player.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz_metafile_play";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);  // fonts need it
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    zelvora::TMetafileBody body{data + 1, size - 1, (data[0] & 1) != 0, QRect(0, 0, 1000, 800)};
    zelvora::PlayMetafile(painter, image.rect(), body);
    return 0;
}
