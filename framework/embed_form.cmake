# Writes a C++ file that holds a form file's bytes as a TFormResource (see zelvora_form_resource).
# Arguments: INPUT (form file), OUTPUT (C++ file), SYMBOL, CLASS.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
file(WRITE ${OUTPUT} "// Made from ${INPUT}; do not edit.
#include \"zelvora/framework/formstream.h\"

namespace {
const uint8_t data[] = {${bytes}};
}

extern const zelvora::TFormResource ${SYMBOL};
const zelvora::TFormResource ${SYMBOL}{\"${CLASS}\", data, ${size}};
")
