// Text forms: any bytes, taken once as a text form and once as a binary form stream. A text
// that compiles gives a stream that turns into text and compiles to the same stream again; a
// stream that turns into text gives a text that compiles, and back to the same text. What does
// not translate must raise one of our exceptions (anything else escapes and is reported).
#include <string>
#include <vector>

#include "zelvora/framework/textform.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> binary;
    try {
        binary = TextFormToBinary(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const Exception&) {
        binary.clear();
    }
    if (!binary.empty() && TextFormToBinary(BinaryFormToText(binary.data(), binary.size())) != binary)
        __builtin_trap();

    std::string text;
    try {
        text = BinaryFormToText(data, size);
    } catch (const Exception&) {
        return 0;
    }
    // Widths of numbers and strings may differ from the writer's: the text is what stays.
    std::vector<uint8_t> again = TextFormToBinary(text);
    if (BinaryFormToText(again.data(), again.size()) != text) __builtin_trap();
    return 0;
}
