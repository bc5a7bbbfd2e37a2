/*
 * Tests the component's binary "Data" property by catching the reader and writer that
 * DefineProperties hands to the filer and calling them directly on memory streams. A block is one
 * length byte, the signature text, then the raw payload. The tests check what is written, where a
 * block read back lands in the component's stream and where that stream's position ends, which
 * signatures are refused, how SetResource copies one component's stream into another, and that the
 * block survives a full form write and read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zelvora/components/resource_inline.h"
#include "zelvora/framework/formstream.h"

using namespace zelvora;

namespace {

using Bytes = std::vector<uint8_t>;

// Catches what DefineProperties declares, so tests can call the reader and writer of "Data".
class CaptureFiler : public TFiler {
public:
    // Keeps only the last declaration, so Name, Read, Write and HasData belong to whatever
    // property was declared last.
    void DefineBinaryProperty(const std::string& name, TStreamProc readData, TStreamProc writeData,
                              bool hasData) override {
        Name = name;
        Read = std::move(readData);
        Write = std::move(writeData);
        HasData = hasData;
    }
    std::string Name;
    TStreamProc Read, Write;
    bool HasData = false;
};

// Runs the captured writer into a fresh memory stream and returns every byte it wrote.
Bytes WriteBlock(TqlxResourceInline& component) {
    CaptureFiler filer;
    component.DefineProperties(filer);
    TMemoryStream out;
    filer.Write(out);
    return Bytes(out.Memory(), out.Memory() + out.Size());
}

// Feeds a block to the captured reader through a stream over the given bytes; where the data goes
// in the component's own stream is up to the component.
void ReadBlock(TqlxResourceInline& component, const Bytes& block) {
    CaptureFiler filer;
    component.DefineProperties(filer);
    TBytesStream in(block.data(), int64_t(block.size()));
    filer.Read(in);
}

// The whole stream from its first byte, whatever its position.
Bytes Content(TqlxResourceInline& component) {
    TMemoryStream& s = component.Stream();
    return Bytes(s.Memory(), s.Memory() + s.Size());
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Builds a block the way the reader expects it: the signature length in one byte (so at most 255
// characters), the signature, then the payload. With kSignature and a 3-byte payload that is 1 +
// 63 + 3 = 67 bytes.
Bytes Block(const std::string& signature, const Bytes& payload) {
    Bytes out(1 + signature.size());
    out[0] = uint8_t(signature.size());
    std::copy(signature.begin(), signature.end(), out.begin() + 1);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The signature the component writes: 63 characters, so with its length byte the header is 64
// bytes.
const std::string kSignature = "qlxResourceInline - Stream header 1997, 1998, 1999 Quenbrooke  ";

}  // namespace

TEST(ResourceInline, WritesSignatureThenTheWholeStreamWhateverItsPosition) {
    ASSERT_EQ(kSignature.size(), 63u);
    TqlxResourceInline c(nullptr);
    CaptureFiler filer;
    c.DefineProperties(filer);
    EXPECT_EQ(filer.Name, "Data");
    EXPECT_TRUE(filer.HasData);  // written even when empty

    EXPECT_EQ(WriteBlock(c), Block(kSignature, {}));  // exactly 64 bytes
    c.Stream().WriteBuffer("\x01\x02\x03", 3);
    // Position 1 shows that writing copies from byte 0, not from the position, and the last check
    // shows the position is left where it was.
    c.Stream().SetPosition(1);
    Bytes block = WriteBlock(c);
    EXPECT_EQ(block.size(), 67u);
    EXPECT_EQ(block, Block(kSignature, {1, 2, 3}));
    EXPECT_EQ(c.Stream().Position(), 1);
}

TEST(ResourceInline, ReadingBackGivesTheSameStreamAtPositionZero) {
    TqlxResourceInline source(nullptr);
    Bytes payload(1000);
    // Multiplying by 31 and keeping the low byte gives a varied pattern over the 1000 bytes.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 31);
    source.Stream().WriteBuffer(payload.data(), int64_t(payload.size()));
    TqlxResourceInline copy(nullptr);
    ReadBlock(copy, WriteBlock(source));
    EXPECT_EQ(Content(copy), payload);
    EXPECT_EQ(copy.Stream().Position(), 0);

    // An empty payload leaves the stream untouched.
    TqlxResourceInline empty(nullptr);
    ReadBlock(empty, Block(kSignature, {}));
    EXPECT_EQ(empty.Stream().Size(), 0);
}

TEST(ResourceInline, SignatureOnlyNeedsTheMarkWordCaseSensitive) {
    struct Row {
        const char* story;
        Bytes block;
        bool accepted;
    };
    Bytes tooShort = Block("xx Quenbrooke", {});
    // Only 13 signature bytes follow, so a length of 40 runs past the end.
    tooShort[0] = 40;  // promises more signature bytes than the block holds
    // 255 is the most one length byte can hold; the mark word sits in the middle of the dots.
    std::string longest(255, '.');
    longest.replace(100, 10, "Quenbrooke");
    std::vector<Row> rows{
        {"the writer's own", Block(kSignature, {7}), true},
        {"just the word", Block("Quenbrooke", {7}), true},
        {"255 characters", Block(longest, {7}), true},
        {"lower case only", Block("quenbrooke", {7}), false},
        {"other text", Block("qlxResourceInline - Stream header", {7}), false},
        {"length beyond the block", tooShort, false},
        {"length byte only", Bytes{0}, false},
        {"empty block", Bytes{}, false},
    };
    for (const Row& row : rows) {
        TqlxResourceInline c(nullptr);
        // Each row starts from a 31-byte stream at position 0. A refused block must shrink it, and
        // an accepted one overwrites only its first byte.
        c.Stream().WriteBuffer("0123456789012345678901234567890", 31);  // more than 22 bytes
        c.Stream().SetPosition(0);
        ReadBlock(c, row.block);
        if (row.accepted) {
            Bytes expected = Text("0123456789012345678901234567890");
            // The payload {7} overwrites byte 0, and the other 30 bytes stay.
            expected[0] = 7;
            EXPECT_EQ(Content(c), expected) << row.story;
        } else {
            // Exactly the 22 bytes of the text, even though the stream held more.
            EXPECT_EQ(Content(c), Text("Corrupt resource data.")) << row.story;
        }
        EXPECT_EQ(c.Stream().Position(), 0) << row.story;
    }
}

TEST(ResourceInline, ReadingPlacesThePayloadAtTheStreamPosition) {
    TqlxResourceInline c(nullptr);
    c.Stream().WriteBuffer("abcdefgh", 8);
    c.Stream().SetPosition(2);
    ReadBlock(c, Block(kSignature, Text("XYZ")));
    // Position 2 and payload "XYZ" overwrite bytes 2 to 4 of "abcdefgh", and the size stays 8.
    // Afterwards the position is 0, not 5.
    EXPECT_EQ(Content(c), Text("abXYZfgh"));
    EXPECT_EQ(c.Stream().Position(), 0);
}

TEST(ResourceInline, AssigningAResourceCopiesItAtThePosition) {
    TqlxResourceInline a(nullptr), b(nullptr);
    a.Stream().WriteBuffer("abcdef", 6);
    a.Stream().SetPosition(1);
    b.Stream().WriteBuffer("XY", 2);
    b.Stream().SetPosition(1);  // the copy always starts at the source's first byte
    // b's whole content "XY" goes into a at position 1, overwriting "bc", and a's position moves
    // past the copy: 1 + 2 = 3.
    a.SetResource(b.Resource());
    EXPECT_EQ(Content(a), Text("aXYdef"));
    EXPECT_EQ(a.Stream().Position(), 3);
    a.SetResource(nullptr);
    EXPECT_EQ(Content(a), Text("aXYdef"));
    // Assigning its own resource appends a copy of itself at the position.
    a.Stream().SetPosition(6);
    // At its own end, the six bytes as they were are appended, giving twelve.
    a.SetResource(a.Resource());
    EXPECT_EQ(Content(a), Text("aXYdefaXYdef"));
}

TEST(ResourceInline, DataTravelsInTheFormFile) {
    RegisterClass<TqlxResourceInline>("TqlxResourceInline");
    TComponent root(nullptr);
    auto* c = new TqlxResourceInline(&root);
    c->SetName("qlxResourceInline1");
    c->Stream().WriteBuffer("\x00\xFFpayload", 9);
    // Writes root with the component it owns; the block is then searched for anywhere in the
    // bytes, not at a fixed offset.
    Bytes form = WriteComponentToBytes(root);
    // The property: name, tag 10, 32-bit little-endian count 73, signature part, payload.
    Bytes expected{4, 'D', 'a', 't', 'a', 10, 73, 0, 0, 0};
    // The count 73 is 1 length byte + 63 signature bytes + 9 payload bytes.
    Bytes block = Block(kSignature, Bytes{0x00, 0xFF, 'p', 'a', 'y', 'l', 'o', 'a', 'd'});
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_NE(std::search(form.begin(), form.end(), expected.begin(), expected.end()), form.end());

    TComponent copyRoot(nullptr);
    ReadComponentFromBytes(copyRoot, form.data(), form.size());
    // Reading recreates the component from its registered class name and stored name, so the
    // lookup finds it only if both came through.
    auto* copy = dynamic_cast<TqlxResourceInline*>(copyRoot.FindComponent("qlxResourceInline1"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Content(*copy), Content(*c));
}
