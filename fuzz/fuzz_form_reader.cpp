// Form files: the reader takes any bytes into a form with the framework's and the region
// components' classes registered. Bad data must raise one of our exceptions and leave the form
// as it was; good data must write back to bytes that read again.
#include <QApplication>
#include <cstdlib>

#include "zelvora/components/classes.h"
#include "zelvora/framework/form.h"
#include "zelvora/framework/formstream.h"

using namespace zelvora;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int qtArgc = 1;
    new QApplication(qtArgc, *argv);
    RegisterQlxComponents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TForm form(nullptr);
    try {
        ReadComponentFromBytes(form, data, size);
    } catch (const Exception&) {
        if (form.ComponentCount() != 0 || form.Loading()) std::abort();
        return 0;
    }
    std::vector<uint8_t> bytes = WriteComponentToBytes(form);
    TForm again(nullptr);
    ReadComponentFromBytes(again, bytes.data(), bytes.size());
    if (again.ComponentCount() != form.ComponentCount()) std::abort();
    return 0;
}
