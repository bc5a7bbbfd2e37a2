// zelvora-productinfo: writes a product-information document for a maker to publish behind any
// web server (as /cgi-bin/productinfo.cgi answering "?zelvora"), and prints what one holds.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "zelvora/net/productinfo.h"

using namespace zelvora;

namespace {

// Builds or inspects a product-information document from the command line. write starts from an
// expiry of 31 December 9999, fills a TProductInfoRecord and an optional TRichTextBlock from
// option/value pairs, and passes both to WriteProductInfo. print reads at most kProductInfoMaxSize
// bytes, decodes them with ReadProductInfo against the current local time and lists the fields.
// Every error goes to standard error and gives exit status 2.
const char* const kUsage =
    "usage: zelvora-productinfo write OUT [--version MAJOR.MINOR] [--suffix TEXT] [--status N]\n"
    "                                     [--expires YYYY-MM-DD[THH:MM:SS] | --expires-in-days N]\n"
    "                                     [--web-page URL] [--download-name NAME] [--download-url URL]\n"
    "                                     [--delay SECONDS] [--rtf FILE] [--min-size HEIGHTxWIDTH]\n"
    "       zelvora-productinfo print FILE\n";

int Fail(const std::string& message) {
    std::cerr << "zelvora-productinfo: " << message << "\n";
    return 2;
}

// The buffer is sized to limit and then cut to what read delivered. A longer file gives its first
// limit bytes, and an empty file gives no bytes. Only a file that cannot be opened fails.
bool ReadFile(const std::string& path, std::string& bytes, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(limit, '\0');
    in.read(bytes.data(), std::streamsize(limit));
    bytes.resize(size_t(in.gcount()));
    return true;
}

// strtoll must consume every character, so "12x" and "" fail, and "3000000000" fails the range
// check. strtoll itself accepts leading spaces and a sign.
bool ToInt(const std::string& text, int32_t& value) {
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end || v < INT32_MIN || v > INT32_MAX) return false;
    value = int32_t(v);
    return true;
}

// A string field keeps 80 characters at most (the suffix 31); longer ones are refused here
// rather than cut without notice.
bool FitField(const std::string& name, const std::string& value, size_t limit) {
    if (value.size() <= limit) return true;
    std::cerr << "zelvora-productinfo: " << name << " is longer than " << limit << " characters\n";
    return false;
}

int Write(int argc, char** argv) {
    if (argc < 3) return Fail("write needs an output file");
    const std::string out = argv[2];
    TProductInfoRecord record;
    // This expiry applies when neither --expires nor --expires-in-days is given.
    record.Expiry = EncodeDateTime(9999, 12, 31);
    TRichTextBlock text;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        // Every option takes exactly one value, so an option at the end without a value fails.
        if (i + 1 >= argc) return Fail(option + " needs a value");
        const std::string value = argv[++i];
        int32_t n = 0;
        if (option == "--version") {
            const size_t dot = value.find('.');
            // The text is split at the first dot: "2.10" gives Major 2 and Minor 10. "2" and "2."
            // both fail, the second because ToInt rejects the empty part.
            if (dot == std::string::npos || !ToInt(value.substr(0, dot), record.Major) || !ToInt(value.substr(dot + 1), record.Minor))
                return Fail("--version wants MAJOR.MINOR");
        } else if (option == "--suffix") {
            if (!FitField(option, value, 31)) return 2;
            record.Suffix = value;
        } else if (option == "--status") {
            if (!ToInt(value, record.Status)) return Fail("--status wants a number");
        } else if (option == "--expires") {
            int y, m, d, hh = 0, mm = 0, ss = 0;
            // sscanf must read at least the three date numbers. Missing time fields stay 0, so
            // "2030-01-15" means midnight. Only month 1–12 and day 1–31 are checked here.
            if (std::sscanf(value.c_str(), "%d-%d-%dT%d:%d:%d", &y, &m, &d, &hh, &mm, &ss) < 3 || m < 1 || m > 12 || d < 1 || d > 31)
                return Fail("--expires wants YYYY-MM-DD[THH:MM:SS]");
            record.Expiry = EncodeDateTime(y, m, d, hh, mm, ss);
        } else if (option == "--expires-in-days") {
            if (!ToInt(value, n)) return Fail("--expires-in-days wants a number");
            // n may be negative, which gives an expiry that has already passed.
            record.Expiry = LocalDateTimeNow() + n;
        } else if (option == "--web-page") {
            if (!FitField(option, value, 80)) return 2;
            record.WebPage = value;
        } else if (option == "--download-name") {
            if (!FitField(option, value, 80)) return 2;
            if (!IsPlainFileName(value)) return Fail("--download-name must be a plain file name");
            record.DownloadName = value;
        } else if (option == "--download-url") {
            if (!FitField(option, value, 80)) return 2;
            record.DownloadAddress = value;
        } else if (option == "--delay") {
            if (!ToInt(value, record.Delay)) return Fail("--delay wants a number of seconds");
        } else if (option == "--rtf") {
            // A later --rtf replaces the text read by an earlier one.
            if (!ReadFile(value, text.Data, kProductInfoMaxSize)) return Fail("cannot read " + value);
        } else if (option == "--min-size") {
            // Height comes first: "300x400" sets MinHeight 300 and MinWidth 400.
            if (std::sscanf(value.c_str(), "%dx%d", &text.MinHeight, &text.MinWidth) != 2) return Fail("--min-size wants HEIGHTxWIDTH");
        } else {
            return Fail("unknown option " + option + "\n" + kUsage);
        }
    }
    // Any failure to open, write or close the file shows in the stream state, which is checked
    // after close.
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    const std::string bytes = WriteProductInfo(record, text);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    file.close();
    if (!file) return Fail("cannot write " + out);
    return 0;
}

int Print(const std::string& path) {
    std::string bytes;
    if (!ReadFile(path, bytes, kProductInfoMaxSize)) return Fail("cannot read " + path);
    const double now = LocalDateTimeNow();
    // now is passed so that doc.Expired reflects the current local time.
    const TProductInfoDocument doc = ReadProductInfo(TProductInfoBytes{}, bytes, now);
    const TProductInfoRecord& r = doc.Record;
    const TProductInfoButtons buttons = ProductInfoButtons(r);
    // A file shorter than kProductInfoRecordSize is still printed, with a note that the rest of
    // its record reads as zero.
    std::cout << "size: " << bytes.size() << (bytes.size() < kProductInfoRecordSize ? " (short: the rest of the record is zero)" : "") << "\n"
              << "status: " << r.Status << "\n"
              << "version: " << r.Major << "." << r.Minor << r.Suffix << "\n"
              << "expires: " << FormatDateTime(r.Expiry) << (doc.Expired ? " (expired)" : "") << "\n"
              << "web page: " << r.WebPage << "\n"
              << "download name: " << r.DownloadName << (r.DownloadName.empty() || IsPlainFileName(r.DownloadName) ? "" : " (refused: not a plain file name)") << "\n"
              << "download address: " << r.DownloadAddress << "\n"
              << "delay: " << r.Delay << "\n"
              << "download hint: " << buttons.DownloadHint << "\n";
    // doc.Text is empty when the document carries no rich text.
    if (doc.Text)
        std::cout << "rich text: " << doc.Text->Data.size() << " bytes, minimum " << doc.Text->MinHeight << "x" << doc.Text->MinWidth << "\n";
    else
        std::cout << "rich text: none\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "write") return Write(argc, argv);
    // print takes exactly one file; any other command or argument count prints the usage and exits
    // 2.
    if (command == "print" && argc == 3) return Print(argv[2]);
    std::cerr << kUsage;
    return 2;
}
