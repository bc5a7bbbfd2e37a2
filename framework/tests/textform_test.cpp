/*
 * Tests conversion between the text form syntax and its binary stream in both directions, using
 * helpers that build expected streams by hand. Form and Prop wrap raw property bytes in a
 * one-component stream, so each table row only spells out a tag and its payload. Round trips
 * compile text, turn the bytes back into text and compile again, comparing bytes rather than text,
 * because the text side writes values such as $7F as 127. Malformed text and malformed binary are
 * checked for the exact error message and for refusal without a crash.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zelvora/framework/formstream.h"
#include "zelvora/framework/textform.h"

using namespace zelvora;

// Declared extern so the test can compare the form resources built into the program with the bytes
// read from the data files.
extern const TFormResource kGoldenForm;
extern const TFormResource kGoldenTextForm;

namespace {

std::vector<uint8_t> ReadData(const char* name) {
    // Reads the whole file as raw bytes; if the file cannot be opened, nothing is read and the
    // result is empty, which the golden test checks with ASSERT_FALSE.
    std::ifstream in(std::string(ZELVORA_SOURCE_DIR) + "/framework/tests/data/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const char* name) {
    std::vector<uint8_t> bytes = ReadData(name);
    return std::string(bytes.begin(), bytes.end());
}

// Each int is truncated to a byte, so tag constants and literal bytes such as 0xFF can sit in one
// list.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(uint8_t(v));
    return out;
}

// The bytes a one-component form "object A: T" with the given property bytes compiles to.
std::vector<uint8_t> Form(const std::vector<uint8_t>& properties) {
    // Signature, then the class name "T" and the component name "A", each as a length byte
    // followed by its characters; the class name comes first.
    std::vector<uint8_t> out = Bytes({'Z', 'L', 'F', '1', 1, 'T', 1, 'A'});
    out.insert(out.end(), properties.begin(), properties.end());
    // The first zero closes the component's property list and the second closes its empty list of
    // children.
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::vector<uint8_t> Prop(const std::vector<uint8_t>& value) {
    // The property name "P" as a length byte and its character, followed directly by the caller's
    // tag and payload.
    std::vector<uint8_t> out = Bytes({1, 'P'});
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

std::string Message(const std::string& text) {
    // Returns the error text so rows compare whole messages; text that compiles yields "(no
    // error)", which then shows in the failed comparison.
    try {
        TextFormToBinary(text);
    } catch (const EFilerError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(TextForm, GoldenFormCompilesToTheHandMadeBytes) {
    std::vector<uint8_t> golden = ReadData("golden_form.zlf");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(TextFormToBinary(ReadText("golden_form.zfm")), golden);
    // The build compiled the same text into the program.
    EXPECT_STREQ(kGoldenTextForm.ClassName, "TForm");
    EXPECT_EQ(std::vector<uint8_t>(kGoldenTextForm.Data, kGoldenTextForm.Data + kGoldenTextForm.Size), golden);
    EXPECT_EQ(std::vector<uint8_t>(kGoldenForm.Data, kGoldenForm.Data + kGoldenForm.Size), golden);
    // Binary back to text and again to binary.
    std::string text = BinaryFormToText(golden.data(), golden.size());
    EXPECT_EQ(TextFormToBinary(text), golden) << text;
    // TextFormClassName reads only the root header, so it returns the class after the colon.
    EXPECT_EQ(TextFormClassName(text), "TForm");
}

TEST(TextForm, ValuesBecomeTheirTags) {
    struct Row {
        const char* value;
        std::vector<uint8_t> bytes;
    };
    // Integers take the narrowest tag that holds them, e.g. 128 needs vaInt16 with bytes 80 00
    // little-endian, and hex above $7FFFFFFF wraps to a negative 32-bit value. Quoted pieces, #n
    // codes and "+" continuations join into one string, and True, false and nil match in any case.
    const Row rows[] = {
        {"0", Bytes({vaInt8, 0})},
        {"127", Bytes({vaInt8, 127})},
        {"-128", Bytes({vaInt8, 0x80})},
        {"128", Bytes({vaInt16, 0x80, 0})},
        {"-129", Bytes({vaInt16, 0x7F, 0xFF})},
        {"32768", Bytes({vaInt32, 0, 0x80, 0, 0})},
        {"-2147483648", Bytes({vaInt32, 0, 0, 0, 0x80})},
        {"$7F", Bytes({vaInt8, 127})},
        {"$8000000F", Bytes({vaInt32, 0x0F, 0, 0, 0x80})},
        {"$FFFFFFFF", Bytes({vaInt8, 0xFF})},  // -1
        {"''", Bytes({vaString, 0})},
        {"'It''s'", Bytes({vaString, 4, 'I', 't', '\'', 's'})},
        {"'a'#13#10'b'", Bytes({vaString, 4, 'a', 13, 10, 'b'})},
        {"'a' +\n  'b'", Bytes({vaString, 2, 'a', 'b'})},
        {"#$41'//'", Bytes({vaString, 3, 'A', '/', '/'})},
        {"'\xC3\xA9'", Bytes({vaString, 2, 0xC3, 0xA9})},
        {"True", Bytes({vaTrue})},
        {"false", Bytes({vaFalse})},
        {"nil", Bytes({vaNil})},
        {"bsDialog", Bytes({vaIdent, 8, 'b', 's', 'D', 'i', 'a', 'l', 'o', 'g'})},
        {"[]", Bytes({vaSet, 0})},
        {"[a, bb]", Bytes({vaSet, 1, 'a', 2, 'b', 'b', 0})},
        {"()", Bytes({vaList, vaNull})},
        {"(\n 'x'\n 1)", Bytes({vaList, vaString, 1, 'x', vaInt8, 1, vaNull})},
        {"{}", Bytes({vaBinary, 0, 0, 0, 0})},
        {"{0aFf\n  10}", Bytes({vaBinary, 3, 0, 0, 0, 0x0A, 0xFF, 0x10})},
    };
    for (const Row& row : rows) {
        // A trailing line comment after every value checks that comments are skipped after each
        // kind of value, strings included.
        std::string text = std::string("object A: T\n  P = ") + row.value + "  // note\nend\n";
        std::vector<uint8_t> expected = Form(Prop(row.bytes));
        EXPECT_EQ(TextFormToBinary(text), expected) << row.value;
        // Back to text and again to the same bytes.
        std::string again = BinaryFormToText(expected.data(), expected.size());
        EXPECT_EQ(TextFormToBinary(again), expected) << row.value << "\n" << again;
    }
}

TEST(TextForm, StructureNamesAndLongValues) {
    std::string text =
        "object Form1: TForm\n"
        "  Font.Name = 'Sans'\n"
        "  object TLabel\n"  // no name
        "  end\n"
        "  object Panel1: TPanel\n"
        "    object Inner: TLabel\n"
        "    end\n"
        "  end\n"
        "end\n";
    // The unnamed TLabel is written with a zero-length name, and the dotted Font.Name stays one
    // 9-character property name.
    std::vector<uint8_t> expected = Bytes({'Z', 'L', 'F', '1', 5, 'T', 'F', 'o', 'r', 'm', 5, 'F', 'o', 'r', 'm', '1',
                                           9, 'F', 'o', 'n', 't', '.', 'N', 'a', 'm', 'e', vaString, 4, 'S', 'a', 'n', 's',
                                           0,  // end of the form's properties
                                           6, 'T', 'L', 'a', 'b', 'e', 'l', 0, 0, 0,
                                           6, 'T', 'P', 'a', 'n', 'e', 'l', 6, 'P', 'a', 'n', 'e', 'l', '1', 0,
                                           6, 'T', 'L', 'a', 'b', 'e', 'l', 5, 'I', 'n', 'n', 'e', 'r', 0, 0,
                                           0,    // end of Panel1's children
                                           0});  // end of the form's children
    EXPECT_EQ(TextFormToBinary(text), expected);
    // Here the generated text is compared exactly: two spaces of indent per level, and "object
    // TLabel" with no colon when the name is empty.
    EXPECT_EQ(BinaryFormToText(expected.data(), expected.size()), text);

    // A long text becomes a long string; a large block (the splash keeps a region and a
    // picture) spreads over lines and comes back whole.
    std::string longText(1000, 'q');
    // With over 255 characters the text needs vaLString; the quote must come back doubled and the
    // newline as a #10 code outside the quotes.
    longText[500] = '\'';
    longText[600] = '\n';
    std::vector<uint8_t> block(100000);
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7 + i / 256);
    // The count E8 03 00 00 is 1000 little-endian, the length of longText.
    std::vector<uint8_t> value = Bytes({vaLString, 0xE8, 0x03, 0, 0});
    value.insert(value.end(), longText.begin(), longText.end());
    // The second property Q; its count A0 86 01 00 is 100000 little-endian, the size of the block.
    std::vector<uint8_t> blockValue = Bytes({1, 'Q', vaBinary, 0xA0, 0x86, 0x01, 0x00});
    blockValue.insert(blockValue.end(), block.begin(), block.end());
    std::vector<uint8_t> props = Prop(value);
    props.insert(props.end(), blockValue.begin(), blockValue.end());
    std::vector<uint8_t> big = Form(props);
    std::string bigText = BinaryFormToText(big.data(), big.size());
    EXPECT_EQ(TextFormToBinary(bigText), big);
    size_t longest = 0;
    // Measures the longest line of the generated text, which only stays short if both the long
    // string and the block are split over many lines.
    for (size_t start = 0, end; start < bigText.size(); start = end + 1) {
        end = bigText.find('\n', start);
        if (end == std::string::npos) end = bigText.size();
        longest = std::max(longest, end - start);
    }
    EXPECT_LT(longest, 100u);  // readable lines

    // Lists nest up to the limit both ways, with the same count of levels.
    auto nested = [](int levels) {
        return "object A: T\n  P = " + std::string(size_t(levels), '(') + "1 [x]" + std::string(size_t(levels), ')') +
               "\nend\n";
    };
    // 64 nested lists under the root compile and survive the round trip, while 65 are refused.
    std::vector<uint8_t> deepest = TextFormToBinary(nested(64));
    EXPECT_EQ(TextFormToBinary(BinaryFormToText(deepest.data(), deepest.size())), deepest);
    EXPECT_THROW(TextFormToBinary(nested(65)), EFilerError);
}

TEST(TextForm, ErrorsNameTheLine) {
    struct Row {
        const char* text;
        const char* message;
    };
    const Row rows[] = {
        {"", "line 1: \"object\" expected"},
        {"object A: T\n", "line 2: \"end\" expected"},
        {"object A: T\n  P 1\nend", "line 2: \"=\" expected"},
        {"object A: T\n  P =\nend", "line 3: Value expected"},
        {"object A: T\n  P = 'abc\nend", "line 2: Unterminated string"},
        {"object A: T\n  P = 2147483648\nend", "line 2: Integer out of range"},
        {"object A: T\n  P = $100000000\nend", "line 2: Integer out of range"},
        {"object A: T\n  P = 12ab\nend", "line 2: Integer expected"},
        {"object A: T\n  P = #300\nend", "line 2: Character code out of range"},
        {"object A: T\n  P = {0A 1}\nend", "line 2: Odd number of hex digits in binary block"},
        {"object A: T\n  P = {0A\n  zz}\nend", "line 3: Hex digit expected in binary block"},
        {"object A: T\n  P = {0A\n", "line 3: Unterminated binary block"},
        {"object A: T\n  P = [a b]\nend", "line 2: \",\" expected"},
        {"object A: T\n  P = ('a'\nend", "line 3: \")\" expected"},
        {"object A: T\n  P = 'a' +\nend", "line 3: String expected"},
        {"object A: T\n  P = ?\nend", "line 2: Unexpected character '?'"},
        {"object A: T.U\nend", "line 1: Class name expected"},
        {"object A: T\nend\nobject B: T\nend", "line 3: End of text expected after the root's \"end\""},
    };
    for (const Row& row : rows) EXPECT_EQ(Message(row.text), row.message) << row.text;

    std::string deep;
    // No "end" is needed, because the 65th nested "object" is refused before the end of the text
    // is reached.
    for (int i = 0; i < 100; ++i) deep += "object T\n";
    EXPECT_EQ(Message(deep), "line 65: Components nest too deep");
}

TEST(TextForm, BadBinaryIsRefusedWithoutCrashOrHugeAllocation) {
    // The list mixes every kind of value, and a second property and a child follow, so the cuts
    // below fall inside each kind of encoding.
    std::vector<uint8_t> good = TextFormToBinary(
        "object A: T\n  P = ('x' [a] {0102} 5 -300 100000 True nil Id)\n  Q = 'y'\n  object B: U\n  end\nend\n");
    ASSERT_NO_THROW(BinaryFormToText(good.data(), good.size()));
    // Every cut short of the whole stream is refused.
    for (size_t n = 0; n < good.size(); ++n) EXPECT_THROW(BinaryFormToText(good.data(), n), Exception) << n;
    struct Row {
        const char* story;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    // Each row hits one check of the binary side: trailing data, the signature, a missing root,
    // unknown or misplaced tags, counts beyond the data, and names that would not read back as the
    // same text.
    const Row rows[] = {
        {"trailing bytes", trailing},
        {"wrong signature", Bytes({'Z', 'L', 'F', '2', 1, 'T', 0, 0, 0})},
        {"no root", Bytes({'Z', 'L', 'F', '1', 0})},
        {"unknown tag", Form(Prop(Bytes({99})))},
        {"end tag as a value", Form(Prop(Bytes({vaNull})))},
        {"block longer than the data", Form(Prop(Bytes({vaBinary, 0xFF, 0xFF, 0xFF, 0xFF})))},
        {"long text longer than the data", Form(Prop(Bytes({vaLString, 0xFF, 0xFF, 0xFF, 0x7F})))},
        {"identifier that is none", Form(Prop(Bytes({vaIdent, 2, '1', 'x'})))},
        {"identifier that reads as a boolean", Form(Prop(Bytes({vaIdent, 4, 'T', 'r', 'u', 'e'})))},
        {"property name that is none", Form(Bytes({2, 'a', ' ', vaTrue}))},
        {"property name that is a keyword of the text", Form(Bytes({3, 'e', 'n', 'd', vaTrue}))},
        {"identifier that is a keyword of the text", Form(Prop(Bytes({vaIdent, 6, 'o', 'b', 'j', 'e', 'c', 't'})))},
    };
    for (const Row& row : rows)
        EXPECT_THROW(BinaryFormToText(row.bytes.data(), row.bytes.size()), Exception) << row.story;

    // Lists nested without end are cut at the depth limit.
    std::vector<uint8_t> deep = Bytes({'Z', 'L', 'F', '1', 1, 'T', 0, 1, 'P'});
    deep.insert(deep.end(), 100000, vaList);
    // The depth limit has to stop the recursion long before 100000 levels could exhaust the stack.
    EXPECT_THROW(BinaryFormToText(deep.data(), deep.size()), EFilerError);
}
