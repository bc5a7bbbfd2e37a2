// The RTF reader: one table of small documents with the text and formats they must give, and
// whole files checked against the text that unrtf and pandoc make of them.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <cstdio>
#include <fstream>
#include <memory>

#include "qt_test_support.h"
#include "zelvora/framework/rtf.h"

using namespace zelvora;

namespace {

// The text with paragraphs ended by "\n" and every other character as it is (line breaks
// U+2028, no-break spaces).
std::u16string Text(const QTextDocument& doc) {
    return doc.toRawText().replace(QChar(0x2029), '\n').toStdU16String();
}

// The formats of the character at a position of the plain text.
QTextCharFormat FormatAt(QTextDocument& doc, const QString& text) {
    const int at = doc.toPlainText().indexOf(text);
    EXPECT_GE(at, 0) << text.toStdString();
    QTextCursor c(&doc);
    c.setPosition(at + 1);
    return c.charFormat();
}

Qt::Alignment AlignmentOf(QTextDocument& doc, const QString& text) {
    return doc.find(text).block().blockFormat().alignment();
}

TEST(Rtf, DocumentsAndTheirText) {
    struct Row {
        const char* story;
        std::string rtf;
        std::u16string text;
        std::string error;  // empty: read to its end
    } rows[] = {
        {"plain paragraphs", "{\\rtf1 one\\par two\\par}", u"one\ntwo\n", ""},
        {"control word ends at a space, which it eats", "{\\rtf1\\b bold\\b0  not}", u"bold not", ""},
        {"escaped symbols", "{\\rtf1 a\\{b\\}c\\\\d}", u"a{b}c\\d", ""},
        {"\\'hh in code page 1252", "{\\rtf1\\ansi caf\\'e9 \\'80}", u"caf\u00e9 \u20ac", ""},
        {"\\'hh in another document code page", "{\\rtf1\\ansi\\ansicpg1251 \\'c4\\'e0}", u"\u0414\u0430", ""},
        {"the font's charset wins over the document's code page",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 A;}{\\f1\\fcharset238 B;}}\\f1\\'b3\\f0\\'b3}", u"\u0142\u00b3", ""},
        {"\\u with the default one-character fallback", "{\\rtf1 \\u8364?x}", u"\u20acx", ""},
        {"\\u negative", "{\\rtf1 \\u-4064?}", u"\uf020", ""},
        {"\\uc2 skips two fallback characters, \\'hh counting as one", "{\\rtf1\\uc2\\u946\\'e2bx}", u"\u03b2x", ""},
        {"\\uc0 skips nothing", "{\\rtf1\\uc0\\u946 b}", u"\u03b2b", ""},
        {"\\uc is kept per group", "{\\rtf1{\\uc0\\u946}\\u946?x}", u"\u03b2\u03b2x", ""},
        {"unknown \\* destinations are skipped", "{\\rtf1 a{\\*\\foo hidden{\\bar deeper}}b}", u"ab", ""},
        {"known destinations are skipped", "{\\rtf1 a{\\info{\\title t}}{\\stylesheet{\\s1 x;}}{\\pict 0102}b}", u"ab", ""},
        {"field instructions are skipped, the result shown",
         "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt site}}}", u"site", ""},
        {"unknown control words are ignored", "{\\rtf1\\zzunknown42 a\\widowctrl b}", u"ab", ""},
        {"binary data is skipped", "{\\rtf1 a\\bin3 }{}b}", u"ab", ""},
        {"tabs, line breaks, special characters", "{\\rtf1 a\\tab b\\line c\\emdash\\~d}", u"a\tb\u2028c\u2014\u00a0d", ""},
        {"line ends in the source are not text", "{\\rtf1 a\r\nb\n}", u"ab", ""},
        {"text after the closing brace is ignored", "{\\rtf1 a}b", u"a", ""},
        {"truncated: what was read is shown", "{\\rtf1 one\\par tw", u"one\ntw", "the text ends inside a group"},
        {"truncated after a backslash", "{\\rtf1 a\\", u"a", "the text ends after a backslash"},
        {"a broken \\'", "{\\rtf1 a\\'zb}", u"azb", "a \\' without two hexadecimal digits"},
        {"huge parameters are clamped", "{\\rtf1\\fs99999999999999 a\\u99999999999?b}", u"a\uffffb", ""},
        {"table cells and rows", "{\\rtf1\\trowd\\cellx100\\cellx200 a\\cell b\\cell\\row c}", u"a\tb\t\nc", ""},
        {"deep nesting stops at the limit",
         "{\\rtf1 a" + std::string(500, '{') + "deep" + std::string(500, '}') + "b}", u"ab",
         "groups nest deeper than 200"},
    };
    zelvora::testing::App();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.story);
        QTextDocument doc;
        const TRtfResult r = LoadRtf(doc, row.rtf);
        EXPECT_TRUE(r.Loaded);
        EXPECT_EQ(Text(doc), row.text);
        EXPECT_EQ(r.Error, row.error);
    }
}

TEST(Rtf, NotRtfLeavesTheDocumentAlone) {
    zelvora::testing::App();
    QTextDocument doc;
    doc.setPlainText("previous");
    for (std::string bad : {"", "plain text", "{\\rt", "\xef\xbb\xbf{\\rtf1 bom}"}) {
        const TRtfResult r = LoadRtf(doc, bad);
        EXPECT_FALSE(r.Loaded);
        EXPECT_EQ(r.Error, "not an RTF document");
        EXPECT_EQ(doc.toPlainText(), "previous");
    }
}

TEST(Rtf, FormatsAndAlignment) {
    zelvora::testing::App();
    std::ifstream in(ZELVORA_SOURCE_DIR "/framework/tests/data/rtf/hand.rtf", std::ios::binary);
    const std::string rtf((std::istreambuf_iterator<char>(in)), {});
    QTextDocument doc;
    ASSERT_EQ(LoadRtf(doc, rtf).Error, "");
    EXPECT_TRUE(AlignmentOf(doc, "Zelvora 2.0b") & Qt::AlignHCenter);
    EXPECT_TRUE(AlignmentOf(doc, "Caf") & Qt::AlignLeft);
    QTextCharFormat title = FormatAt(doc, "Zelvora");
    EXPECT_EQ(title.fontWeight(), QFont::Bold);
    EXPECT_EQ(title.fontPointSize(), 16);
    EXPECT_EQ(title.fontFamilies().toStringList(), QStringList{"Arial"});
    EXPECT_EQ(FormatAt(doc, "red").foreground().color(), QColor(255, 0, 0));
    EXPECT_FALSE(FormatAt(doc, " and italic").foreground().style() != Qt::NoBrush &&
                 FormatAt(doc, " and italic").foreground().color() == QColor(255, 0, 0));
    EXPECT_TRUE(FormatAt(doc, "italic").fontItalic());
    EXPECT_FALSE(FormatAt(doc, "italic").fontUnderline());
    EXPECT_TRUE(FormatAt(doc, "underlined").fontUnderline());
    EXPECT_EQ(FormatAt(doc, "underlined").fontPointSize(), 12);
    EXPECT_EQ(FormatAt(doc, "Polish").fontFamilies().toStringList(), QStringList{"Times New Roman"});
    EXPECT_EQ(Text(doc),
              u"Zelvora 2.0b\nCaf\u00e9 \u201cquoted\u201d and red and italic and underlined.\n"
              u"Polish: \u0142\u00f3d\u017a\nUnicode: \u20ac euro, \uf0b7 minus form, \u03b2beta\n"
              u"Tab\tafter, line\u2028break\n");
}

// ---- against unrtf and pandoc --------------------------------------------------------------

std::string Shell(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
    return out;
}

// Words of ASCII letters and digits: what every reader agrees on whatever its character set.
std::string AsciiWords(const std::string& text) {
    std::string out, word;
    for (char c : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += c;
        } else if (!word.empty()) {
            out += (out.empty() ? "" : " ") + word;
            word.clear();
        } else {
            word.clear();
        }
    }
    return out;
}

std::string OurText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string rtf((std::istreambuf_iterator<char>(in)), {});
    QTextDocument doc;
    EXPECT_EQ(LoadRtf(doc, rtf).Error, "") << path;
    return doc.toPlainText().replace(QChar(0x2028), '\n').toStdString();
}

// unrtf's text starts with remarks and the document information, up to a rule.
std::string UnrtfText(const std::string& path) {
    std::string out = Shell("unrtf --nopict --text '" + path + "' 2>/dev/null");
    const size_t rule = out.find("-----------------\n");
    if (rule != std::string::npos) out = out.substr(rule + 18);
    // Its remarks (pictures found, ...) are lines of their own starting with "###".
    std::string text;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        end = end == std::string::npos ? out.size() : end + 1;
        if (out.compare(at, 3, "###") != 0) text += out.substr(at, end - at);
        at = end;
    }
    return text;
}

std::string PandocText(const std::string& path) { return Shell("pandoc -f rtf -t plain --wrap=none '" + path + "'"); }

TEST(RtfReferences, HandWrittenFilesAgreeWithUnrtfAndPandoc) {
    zelvora::testing::App();
    // unrtf turns \\'b3 of a Central European font into a letter of its own: the file with
    // font charsets is held against pandoc only.
    const std::string notes = ZELVORA_SOURCE_DIR "/framework/tests/data/rtf/notes.rtf";
    const std::string hand = ZELVORA_SOURCE_DIR "/framework/tests/data/rtf/hand.rtf";
    EXPECT_EQ(AsciiWords(OurText(notes)), AsciiWords(UnrtfText(notes)));
    EXPECT_EQ(AsciiWords(OurText(notes)), AsciiWords(PandocText(notes)));
    EXPECT_EQ(AsciiWords(OurText(hand)), AsciiWords(PandocText(hand)));
}

TEST(RtfReferences, FileWrittenByPandocAgrees) {
    zelvora::testing::App();
    const std::string rtf = ZELVORA_BINARY_DIR "/framework/tests/pandoc-news.rtf";
    Shell("pandoc -s -f markdown -t rtf '" ZELVORA_SOURCE_DIR "/framework/tests/data/rtf/news.md' -o '" + rtf + "'");
    const std::string ours = OurText(rtf), pandoc = PandocText(rtf), unrtf = UnrtfText(rtf);
    std::remove(rtf.c_str());
    ASSERT_FALSE(ours.empty());
    // Pandoc's reader loses the character after some \\uN fallbacks and unrtf prints
    // characters above ASCII in a set of its own: the words of ASCII are compared; the
    // characters above it are the table's business, and this one line.
    EXPECT_EQ(AsciiWords(ours), AsciiWords(pandoc));
    EXPECT_EQ(AsciiWords(ours), AsciiWords(unrtf));
    EXPECT_NE(ours.find("Caf\xc3\xa9 prices: 3 \xe2\x82\xac."), std::string::npos) << ours;
}

}  // namespace
