// A small RTF reader that fills a QTextDocument: groups, font and colour tables, bold, italic,
// underline, font size, colour, paragraphs with their alignment, \'hh in the document's (or the
// font's) code page, \uN with \ucN, \line and \tab; destinations it does not show (\*...,
// stylesheet, info, pictures, objects, headers and footers, field instructions) are skipped.
//
// Bad input never crashes and never costs more than linear time and memory: text that is not
// RTF at all leaves the document untouched; for anything else the document gets what could be
// read and the result tells what was wrong. Groups nest at most kRtfMaxDepth deep; deeper ones
// are skipped.
#pragma once

#include <string>
#include <string_view>

class QTextDocument;

namespace zelvora {

constexpr int kRtfMaxDepth = 200;

struct TRtfResult {
    bool Loaded = false;  // the document was replaced
    std::string Error;    // empty when the text was read to its end without a fault
};

TRtfResult LoadRtf(QTextDocument& document, std::string_view rtf);

}  // namespace zelvora
