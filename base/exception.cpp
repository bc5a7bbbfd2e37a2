/*
 * Copies the template through in one pass, replacing each recognized conversion with the next
 * argument, so arguments are used strictly left to right whatever letters the conversions use.
 */
#include "zelvora/exception.h"

namespace zelvora {

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(pattern.size() + 32);
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A '%' that ends the template has nothing to convert and is copied as it is.
        if (c != '%' || i + 1 == pattern.size()) {
            out += c;
            continue;
        }
        char conv = pattern[i + 1];
        if (conv == '%') {
            out += '%';
            ++i;
        } else if (conv == 's' || conv == 'd' || conv == 'u' || conv == 'x') {
            if (next != args.end()) out.append(*next++);
            ++i;
        } else {
            // An unknown conversion such as "%q" keeps its '%' here, and the next pass copies the
            // 'q', giving "%q".
            out += c;
        }
    }
    return out;
}

}  // namespace zelvora
