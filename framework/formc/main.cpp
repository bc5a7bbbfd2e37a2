// zelvora-formc: the form compiler of the build, and a reading aid for reviews.
//
//   zelvora-formc FORM.zfm -o FORM.zlf                     text form to binary form stream
//   zelvora-formc --cpp SYMBOL [--class TName] FORM.zfm -o OUT.cpp
//                                                         text form to a TFormResource in C++
//   zelvora-formc --text FORM.zlf [-o FORM.zfm]            binary form stream to text form
//
// Errors name the file and, for text, the line; the exit status is 1.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "zelvora/framework/textform.h"

namespace {

std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) throw zelvora::Exception("Cannot open " + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& name, const std::string& bytes) {
    if (name.empty()) {
        std::cout << bytes;
        return;
    }
    std::ofstream out(name, std::ios::binary);
    out << bytes;
    if (!out.flush()) throw zelvora::Exception("Cannot write " + name);
}

std::string CppResource(const std::vector<uint8_t>& bytes, const std::string& symbol, const std::string& className,
                        const std::string& input) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "// Made from " + input + " by zelvora-formc; do not edit.\n"
                      "#include \"zelvora/framework/formstream.h\"\n\nnamespace {\nconst uint8_t data[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 24 == 0) out += "\n";
        out += "0x";
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
        out += ",";
    }
    out += "\n};\n}  // namespace\n\nextern const zelvora::TFormResource " + symbol + ";\nconst zelvora::TFormResource " +
           symbol + "{\"" + className + "\", data, " + std::to_string(bytes.size()) + "};\n";
    return out;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: zelvora-formc FORM.zfm -o FORM.zlf\n"
                 "       zelvora-formc --cpp SYMBOL [--class TName] FORM.zfm -o OUT.cpp\n"
                 "       zelvora-formc --text FORM.zlf [-o FORM.zfm]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, output, symbol, className;
    bool toText = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--text") {
            toText = true;
        } else if (a == "-o" && hasValue) {
            output = argv[++i];
        } else if (a == "--cpp" && hasValue) {
            symbol = argv[++i];
        } else if (a == "--class" && hasValue) {
            className = argv[++i];
        } else if (!a.empty() && a[0] != '-' && input.empty()) {
            input = a;
        } else {
            return Usage();
        }
    }
    if (input.empty() || (toText && !symbol.empty()) || (!toText && output.empty())) return Usage();

    try {
        std::string data = ReadFile(input);
        if (toText) {
            WriteFile(output, zelvora::BinaryFormToText(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
            return 0;
        }
        std::vector<uint8_t> bytes = zelvora::TextFormToBinary(data);
        if (symbol.empty()) {
            WriteFile(output, std::string(bytes.begin(), bytes.end()));
            return 0;
        }
        std::string root = zelvora::TextFormClassName(data);
        if (!className.empty() && className != root)
            throw zelvora::Exception("the form's root is a " + root + ", not a " + className);
        WriteFile(output, CppResource(bytes, symbol, root, input));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", input.c_str(), e.what());
        return 1;
    }
}
