/*
 * Reads RTF text into a QTextDocument through a QTextCursor, keeping paragraphs, alignment, bold,
 * italic, underline, size, colour and font family. LoadRtf checks the header and runs a
 * TRtfReader, which walks the input once. Braces push and pop a TState, control words go through
 * ControlWord and Word, and plain bytes go through Byte. Bytes collect in pendingBytes_, are
 * decoded with the current code page into pendingText_, and Flush inserts them with the format
 * captured when the run began. Every formatting change flushes first, so each run keeps one
 * format. Font and colour tables fill fonts_ and colors_ for later runs, and the first problem met
 * is returned as the error text.
 */
#include "zelvora/framework/rtf.h"

#include <QColor>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace zelvora {
namespace {

// Windows code page 1252 for 0x80 to 0x9F (the rest is Latin-1); 0 marks an unused byte.
const char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0};

// Maps an RTF \fcharset value to a code page number; any value not listed gives 0, so
// CurrentCodePage falls back to the document code page.
int CodePageOfCharset(int charset) {
    switch (charset) {
        case 77: return 10000;
        case 128: return 932;
        case 129: return 949;
        case 134: return 936;
        case 136: return 950;
        case 161: return 1253;
        case 162: return 1254;
        case 163: return 1258;
        case 177: return 1255;
        case 178: return 1256;
        case 186: return 1257;
        case 204: return 1251;
        case 222: return 874;
        case 238: return 1250;
        case 255: return 437;
        default: return 0;  // the document's code page
    }
}

// Where plain bytes go: Text is document content, FontTable and ColorTable build the tables, and
// Skip drops everything until the group closes.
enum class TDest { Text, FontTable, ColorTable, Skip };

// Character and paragraph state of one group; a copy is pushed at each '{' and restored at the
// matching '}', so formatting set inside a group ends with it.
struct TState {
    TDest dest = TDest::Text;
    bool bold = false, italic = false, underline = false;
    int fontSize = 24;  // half-points
    int color = 0;      // index into the colour table; 0 is the automatic colour
    int font = -1;
    int ucSkip = 1;
    Qt::Alignment align = Qt::AlignLeft;
};

// One font table entry, keyed by its \f number in fonts_; codePage 0 means no \fcharset or \cpg
// was given.
struct TFont {
    std::string name;
    int codePage = 0;
};

class TRtfReader {
public:
    TRtfReader(QTextDocument& doc, std::string_view in) : in_(in), cursor_(&doc) {}

    // Returns the first error noted, or an empty string; the document keeps whatever was read
    // before a problem.
    std::string Run() {
        // "{\rtf" has been checked by the caller.
        size_t depthSkipped = 0;  // groups beyond the nesting limit, being skipped
        while (pos_ < in_.size()) {
            const char c = in_[pos_++];
            // While an over-deep group is skipped, only braces are counted; a backslash also
            // consumes the next character, so escaped braces do not change the count.
            if (depthSkipped > 0) {
                if (c == '\\' && pos_ < in_.size()) ++pos_;
                else if (c == '{') ++depthSkipped;
                else if (c == '}') --depthSkipped;
                continue;
            }
            switch (c) {
                case '{':
                    // The first '{' of the document pushes the initial state, so stack_ holds one
                    // entry per open group.
                    if (stack_.size() >= size_t(kRtfMaxDepth)) {
                        Note("groups nest deeper than " + std::to_string(kRtfMaxDepth));
                        depthSkipped = 1;
                    } else {
                        stack_.push_back(state_);
                    }
                    break;
                case '}':
                    // The group's text is flushed before its state is dropped, so it gets the
                    // group's formatting.
                    EndGroup();
                    if (!stack_.empty()) {
                        state_ = stack_.back();
                        stack_.pop_back();
                    }
                    // The outer group's '}' empties the stack; the last paragraph is closed only
                    // to apply its alignment.
                    if (stack_.empty()) {  // the document's group ends: what follows is not read
                        EndParagraph(false);
                        return error_;
                    }
                    break;
                case '\\': ControlWord(); break;
                // Bare line breaks in the source carry no text; paragraphs come from \par or an
                // escaped line break.
                case '\r':
                case '\n': break;
                default: Byte(uint8_t(c)); break;
            }
        }
        // Reached only when the input runs out before the outer group closes; the text read so far
        // is still kept.
        Flush();
        EndParagraph(false);
        Note("the text ends inside a group");
        return error_;
    }

private:
    // Keeps only the first problem, so later damage caused by it does not hide the cause.
    void Note(const std::string& error) {
        if (error_.empty()) error_ = error;
    }

    void ControlWord() {
        if (pos_ >= in_.size()) return Note("the text ends after a backslash");
        const char c = in_[pos_];
        // A non-letter after the backslash is a control symbol, taking one character, or \' with
        // two hex digits.
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++pos_;
            switch (c) {
                case '\'': {
                    int value = 0;
                    for (int i = 0; i < 2; ++i) {
                        const int d = pos_ < in_.size() ? HexDigit(in_[pos_]) : -1;
                        if (d < 0) return Note("a \\' without two hexadecimal digits");
                        value = value * 16 + d;
                        ++pos_;
                    }
                    if (skipChars_ > 0) --skipChars_;
                    else Byte(uint8_t(value), true);
                    return;
                }
                // \* marks an optional destination, and the whole group is dropped.
                case '*': state_.dest = TDest::Skip; return;
                case '~': return Text(u"\u00A0");
                case '_': return Text(u"\u2011");
                // An optional hyphen is not shown.
                case '-': return;
                case '\n':
                case '\r': return Paragraph();
                default: return Byte(uint8_t(c), true);  // \\ \{ \} and others stand for themselves
            }
        }
        // Letters form the word, capped at 32 characters; an optional '-' and digits form the
        // parameter.
        const size_t start = pos_;
        while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_])) && pos_ - start < 32) ++pos_;
        const std::string word(in_.substr(start, pos_ - start));
        std::optional<int> param;
        const size_t numStart = pos_;
        if (pos_ < in_.size() && in_[pos_] == '-') ++pos_;
        int64_t value = 0;
        while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) {
            // Capping at 2^40 keeps the 64-bit value from overflowing on long digit strings before
            // it is clamped to int range.
            value = std::min<int64_t>(value * 10 + (in_[pos_] - '0'), int64_t(1) << 40);  // saturates
            ++pos_;
        }
        // A parameter exists only when at least one digit was read; a lone '-' is given back by
        // resetting pos_, so "\fs-" gives no parameter and the '-' is read next.
        if (pos_ > numStart + (in_[numStart] == '-' ? 1u : 0u)) {
            if (in_[numStart] == '-') value = -value;
            param = int(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
        } else {
            pos_ = numStart;
        }
        // One space after a control word is its delimiter, not text.
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        Word(word, param);
    }

    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Dispatches by destination: \bin and skipped destinations first, then table entries, then
    // document settings and text formatting. n is the parameter, or 1 when absent, so \b means on
    // and \b0 off.
    void Word(const std::string& w, std::optional<int> param) {
        static const char* const kSkipped[] = {
            "stylesheet", "info",     "pict",     "object",  "header",   "headerl",   "headerr",  "headerf",
            "footer",     "footerl",  "footerr",  "footerf", "footnote", "fldinst",   "listtable", "listoverridetable",
            "rsidtbl",    "themedata", "colorschememapping", "datastore", "latentstyles", "xmlnstbl", "generator",
            "filetbl",    "revtbl",   "pgdsctbl", "annotation", "atnid", "atnauthor", "bkmkstart", "bkmkend", "nonshppict",
            "shp",        "shpinst",  "mmathPr",  "listtext", "pntext", "pntxta", "pntxtb", "userprops", "docvar", "ftnsep"};
        const int n = param.value_or(1);
        // Checked before the Skip test because the binary payload must be jumped over in every
        // destination; read as RTF, its bytes could look like braces and upset the group count.
        if (w == "bin") {
            // Binary data: skipped as it stands.
            Flush();
            const size_t count = size_t(std::max(0, param.value_or(0)));
            pos_ += std::min(count, in_.size() - pos_);
            return;
        }
        if (state_.dest == TDest::Skip) return;
        // Listed destinations hold no document text; marking the group Skip drops it and its
        // nested groups, which inherit the state.
        for (const char* s : kSkipped)
            if (w == s) {
                Flush();
                state_.dest = TDest::Skip;
                return;
            }
        if (w == "fonttbl") { Flush(); state_.dest = TDest::FontTable; return; }
        // The colour table starts with an unset entry, so a leading ';' with no colour words adds
        // an invalid colour at index 0.
        if (w == "colortbl") { Flush(); state_.dest = TDest::ColorTable; colorEntry_ = QColor(); colorSet_ = false; return; }
        if (state_.dest == TDest::FontTable) {
            // fonts_[n] creates the entry even if no name follows; later bytes append the name
            // until ';'.
            if (w == "f") { fontIndex_ = n; fonts_[n]; }
            else if (w == "fcharset" && fontIndex_ >= 0) fonts_[fontIndex_].codePage = CodePageOfCharset(n);
            else if (w == "cpg" && fontIndex_ >= 0) fonts_[fontIndex_].codePage = n;
            return;
        }
        if (state_.dest == TDest::ColorTable) {
            const int v = std::clamp(n, 0, 255);
            if (w == "red") { colorEntry_.setRed(v); colorSet_ = true; }
            else if (w == "green") { colorEntry_.setGreen(v); colorSet_ = true; }
            else if (w == "blue") { colorEntry_.setBlue(v); colorSet_ = true; }
            return;
        }
        if (w == "ansicpg") { codePage_ = n; return; }
        if (w == "deff") { defaultFont_ = n; return; }
        if (w == "mac") { codePage_ = 10000; return; }
        if (w == "pc") { codePage_ = 437; return; }
        if (w == "pca") { codePage_ = 850; return; }
        if (w == "uc") { state_.ucSkip = std::clamp(n, 0, 10); return; }
        if (w == "u") {
            int code = param.value_or(0);
            if (code < 0) code += 65536;
            char16_t ch = char16_t(code & 0xFFFF);
            Text(std::u16string(1, ch));
            // The next ucSkip characters are the fallback for readers without Unicode and are
            // dropped by Byte or by the \' case.
            skipChars_ = state_.ucSkip;
            return;
        }
        // Flushing before any formatting word keeps the pending run in the format it started with.
        Flush();  // formatting applies from here on
        // Sections and table rows also become paragraph breaks; cells become tabs.
        if (w == "par" || w == "sect" || w == "row") return Paragraph();
        if (w == "cell") return Text(u"\t");
        if (w == "line") return Text(u"\u2028");
        if (w == "tab") return Text(u"\t");
        if (w == "emdash") return Text(u"\u2014");
        if (w == "endash") return Text(u"\u2013");
        if (w == "bullet") return Text(u"\u2022");
        if (w == "lquote") return Text(u"\u2018");
        if (w == "rquote") return Text(u"\u2019");
        if (w == "ldblquote") return Text(u"\u201C");
        if (w == "rdblquote") return Text(u"\u201D");
        if (w == "b") state_.bold = n != 0;
        else if (w == "i") state_.italic = n != 0;
        else if (w == "ul") state_.underline = n != 0;
        else if (w == "ulnone") state_.underline = false;
        else if (w == "fs") state_.fontSize = std::clamp(n, 2, 3276);
        else if (w == "cf") state_.color = n;
        else if (w == "f") state_.font = n;
        else if (w == "plain") {
            const TState keep = state_;
            state_ = TState();
            state_.dest = keep.dest;
            state_.ucSkip = keep.ucSkip;
            state_.align = keep.align;
        } else if (w == "pard") state_.align = Qt::AlignLeft;
        else if (w == "ql") state_.align = Qt::AlignLeft;
        else if (w == "qr") state_.align = Qt::AlignRight;
        else if (w == "qc") state_.align = Qt::AlignHCenter;
        else if (w == "qj") state_.align = Qt::AlignJustify;
    }

    // escaped marks bytes from control symbols, which this check never drops; the \' case does its
    // own counting.
    void Byte(uint8_t b, bool escaped = false) {
        if (!escaped && skipChars_ > 0) {
            --skipChars_;
            return;
        }
        if (state_.dest == TDest::Skip) return;
        // A font name is collected only while an \f entry is open, and ';' closes it.
        if (state_.dest == TDest::FontTable) {
            if (fontIndex_ < 0) return;
            if (b == ';') fontIndex_ = -1;
            else fonts_[fontIndex_].name += char(b);
            return;
        }
        if (state_.dest == TDest::ColorTable) {
            if (b == ';') {
                // Each ';' ends one colour entry; an entry without colour words stays invalid,
                // which CharFormat treats as no colour.
                colors_.push_back(colorSet_ ? colorEntry_ : QColor());
                colorEntry_ = QColor(0, 0, 0);
                colorSet_ = false;
            }
            return;
        }
        // A run's format is taken from the state at its first byte.
        if (pendingBytes_.empty() && pendingText_.isEmpty()) pendingFormat_ = CharFormat();
        pendingBytes_ += char(b);
    }

    void Text(const std::u16string& s) {
        if (state_.dest != TDest::Text) return;
        // Bytes waiting before this text are decoded first, so their order is kept.
        FlushBytes();
        if (pendingText_.isEmpty()) pendingFormat_ = CharFormat();
        pendingText_ += QString::fromStdU16String(s);
    }

    // A group without \f uses the \deff font.
    int FontIndex() const { return state_.font >= 0 ? state_.font : defaultFont_; }

    // A font's own code page, from \fcharset or \cpg, overrides the document's \ansicpg, \mac, \pc
    // or \pca.
    int CurrentCodePage() const {
        auto f = fonts_.find(FontIndex());
        if (f != fonts_.end() && f->second.codePage != 0) return f->second.codePage;
        return codePage_;
    }

    void FlushBytes() {
        if (pendingBytes_.empty()) return;
        const int cp = CurrentCodePage();
        QString text;
        // Code pages 1252 and 0 are decoded without a codec: bytes 0x80 to 0x9F go through
        // kCp1252High unless their entry is 0, and every other byte keeps its value as a Latin-1
        // code unit.
        if (cp == 1252 || cp == 0) {
            for (unsigned char b : pendingBytes_)
                text += QChar(b >= 0x80 && b < 0xA0 && kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : char16_t(b));
        } else {
            // Other code pages are looked up in Qt by name, for example 1251 as "windows-1251" and
            // then "CP1251"; if Qt knows neither, the bytes are read as Latin-1.
            const std::string name = cp == 10000 ? "macintosh" : "windows-" + std::to_string(cp);
            QStringDecoder decoder(name.c_str());
            if (!decoder.isValid()) decoder = QStringDecoder(("CP" + std::to_string(cp)).c_str());
            if (decoder.isValid()) text = decoder.decode(QByteArray::fromStdString(pendingBytes_));
            else text = QString::fromLatin1(pendingBytes_.data(), qsizetype(pendingBytes_.size()));
        }
        pendingText_ += text;
        pendingBytes_.clear();
    }

    void Flush() {
        FlushBytes();
        if (pendingText_.isEmpty()) return;
        // pendingFormat_ was captured when the run began, so the whole run gets one format.
        cursor_.insertText(pendingText_, pendingFormat_);
        pendingText_.clear();
        blockHasText_ = true;
    }

    void EndGroup() {
        Flush();
        // Closing the font table group ends any entry whose name had no ';'.
        if (state_.dest == TDest::FontTable) fontIndex_ = -1;
    }

    QTextCharFormat CharFormat() const {
        QTextCharFormat f;
        f.setFontWeight(state_.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(state_.italic);
        f.setFontUnderline(state_.underline);
        f.setFontPointSize(state_.fontSize / 2.0);
        // Index 0 and out-of-range or unset indexes leave the foreground unset, so the document's
        // default colour applies.
        if (state_.color > 0 && size_t(state_.color) < colors_.size() && colors_[size_t(state_.color)].isValid())
            f.setForeground(colors_[size_t(state_.color)]);
        auto font = fonts_.find(FontIndex());
        if (font != fonts_.end() && !font->second.name.empty())
            f.setFontFamilies({QString::fromStdString(font->second.name)});
        return f;
    }

    void Paragraph() {
        if (state_.dest != TDest::Text) return;
        Flush();
        EndParagraph(true);
    }

    // Sets the current block's alignment from the state at its end; with newOne, it starts a block
    // whose character format follows the current state.
    void EndParagraph(bool newOne) {
        QTextBlockFormat bf = cursor_.blockFormat();
        bf.setAlignment(state_.align);
        cursor_.setBlockFormat(bf);
        if (newOne) cursor_.insertBlock(QTextBlockFormat(), CharFormat());
    }

    std::string_view in_;
    size_t pos_ = 0;
    QTextCursor cursor_;
    TState state_;
    std::vector<TState> stack_;
    std::map<int, TFont> fonts_;
    int fontIndex_ = -1;
    std::vector<QColor> colors_;
    QColor colorEntry_;
    bool colorSet_ = false;
    int codePage_ = 1252;
    int defaultFont_ = -1;
    int skipChars_ = 0;
    std::string pendingBytes_;
    QString pendingText_;
    QTextCharFormat pendingFormat_;
    bool blockHasText_ = false;
    std::string error_;
};

}  // namespace

// Returns Loaded false without touching the document when the text does not start with "{\rtf".
// Otherwise the document is cleared and filled, and Loaded is true even when Error holds the first
// problem found.
TRtfResult LoadRtf(QTextDocument& document, std::string_view rtf) {
    TRtfResult result;
    if (rtf.substr(0, 5) != "{\\rtf") {
        result.Error = "not an RTF document";
        return result;
    }
    document.clear();
    TRtfReader reader(document, rtf);
    result.Error = reader.Run();
    result.Loaded = true;
    return result;
}

}  // namespace zelvora
