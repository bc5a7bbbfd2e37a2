// RTF: any bytes after "{\rtf" fill a document without crashing; anything else leaves it alone.
#include <QGuiApplication>
#include <QTextDocument>
#include <cstdlib>
#include <string>

#include "zelvora/framework/rtf.h"

using namespace zelvora;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int qtArgc = 1;
    new QGuiApplication(qtArgc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Half the inputs get the header, so the fuzzer spends its time inside the reader.
    std::string rtf(reinterpret_cast<const char*>(data), size);
    if (size > 0 && (data[0] & 1)) rtf = "{\\rtf1" + rtf.substr(1);
    QTextDocument doc;
    doc.setPlainText("previous");
    const TRtfResult r = LoadRtf(doc, rtf);
    if (!r.Loaded && doc.toPlainText() != "previous") std::abort();
    if (r.Loaded && size_t(doc.characterCount()) > rtf.size() + 2) std::abort();
    return 0;
}
