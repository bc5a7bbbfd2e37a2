// --help and --version, answered the same way by every command-line tool: on standard output,
// exit status 0 (1 when standard output cannot be written). Looked for before anything else,
// up to a "--" that ends the options.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace zelvora::tools {

inline void AnswerHelpOrVersion(int argc, char** argv, const char* program, const char* usage) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--") return;
        if (arg == "--help" || arg == "-h")
            std::fputs(usage, stdout);
        else if (arg == "--version")
            std::printf("%s (Zelvora) %s\n", program, ZELVORA_VERSION);
        else
            continue;
        std::exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1);
    }
}

}  // namespace zelvora::tools
