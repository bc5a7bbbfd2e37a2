/*
 * Checks the binary form stream by writing a tree of TSample components to bytes, reading it into
 * a fresh root, and comparing every property kind, the owner and parent nesting, the component
 * references and the defined byte block. The copy is then written again, and also passed through
 * the text form, to show that the bytes do not change. The other tests build streams by hand to
 * check the byte-block layout, to show that each kind of bad input throws and leaves the root
 * empty and not loading, and to show that very deep nesting is refused. The shared loadedOrder
 * list is cleared in SetUp and filled by Loaded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zelvora/bytes.h"
#include "zelvora/framework/border.h"
#include "zelvora/framework/formstream.h"
#include "zelvora/framework/properties.h"
#include "zelvora/framework/textform.h"

using namespace zelvora;

namespace {

// Names in the order Loaded ran for them, shared by every TSample; it must be cleared before each
// read for the order check to hold.
std::vector<std::string> loadedOrder;

// Bit i of Styles stands for the i-th name here, so Styles = 5 (bits 0 and 2) appears in the text
// form as [stBold, stUnderline].
const TEnumNames& StyleNames() {
    static const TEnumNames names{"stBold", "stItalic", "stUnderline"};
    return names;
}
// Font.Colour values found in this map are stored by name (0x8000000F becomes clBtnFace); Beta's
// 0x123456 has no name and is stored as a number.
const TIdentMap& ColourNames() {
    static const TIdentMap names{{"clRed", 0x0000FF}, {"clBtnFace", int32_t(0x8000000F)}};
    return names;
}

// A component with one property of every kind, a byte block and a parent of its own.
class TSample : public TComponent {
public:
    explicit TSample(TComponent* owner) : TComponent(owner) {}
    ~TSample() override { BeginDestruction(); }
    const char* ClassName() const override { return "TSample"; }

    int32_t Count = 0;
    bool Flag = false;
    std::string Text;
    TFormBorderStyle Style = bsNone;
    TComponent* Buddy = nullptr;
    TComponent* Parent = nullptr;
    std::vector<uint8_t> Blob;
    uint32_t Styles = 0;
    std::vector<std::string> Lines;
    int32_t Colour = 0;
    // Records Loading() at the moment Count is assigned, so the round trip can show that
    // properties arrive while the component is still loading.
    bool LoadingWhenCountSet = false;

    void PublishProperties(TPropertyList& p) override {
        TComponent::PublishProperties(p);
        p.Integer("Count", [this] { return Count; }, [this](int32_t v) {
            Count = v;
            LoadingWhenCountSet = Loading();
        });
        p.Boolean("Flag", [this] { return Flag; }, [this](bool v) { Flag = v; });
        p.String("Text", [this] { return Text; }, [this](const std::string& v) { Text = v; });
        p.Enumeration<TFormBorderStyle>("Style", FormBorderStyleNames(), [this] { return Style; },
                                        [this](TFormBorderStyle v) { Style = v; });
        p.Set("Styles", StyleNames(), [this] { return Styles; }, [this](uint32_t v) { Styles = v; });
        p.Strings("Lines", [this] { return Lines; }, [this](const std::vector<std::string>& v) { Lines = v; });
        p.NamedInteger("Font.Colour", ColourNames(), [this] { return Colour; }, [this](int32_t v) { Colour = v; });
        p.Component("Buddy", [this] { return Buddy; }, [this](TComponent* c) { Buddy = c; });
    }
    void DefineProperties(TFiler& filer) override {
        TComponent::DefineProperties(filer);
        // The last argument writes Blob only when it is non-empty; the reader sizes Blob from the
        // stream it is handed, so the length comes from the stored count.
        filer.DefineBinaryProperty(
            "Blob",
            [this](TStream& s) {
                Blob.resize(size_t(s.Size()));
                s.ReadBuffer(Blob.data(), s.Size());
            },
            [this](TStream& s) { s.WriteBuffer(Blob.data(), int64_t(Blob.size())); }, !Blob.empty());
    }
    // Parent is kept apart from the owner: every sample is owned by the root, but Beta's parent is
    // Alpha, so the stream must nest Beta inside Alpha to restore it.
    TComponent* GetParentComponent() const override { return Parent; }
    void SetParentComponent(TComponent* parent) override { Parent = parent; }
    void Loaded() override {
        TComponent::Loaded();
        // Appended after the base Loaded, giving one entry per component read.
        loadedOrder.push_back(Name());
    }
};

// A distinct class name for the root; SetUp registers only TSample, and the root is handed to the
// reader as an existing object.
class TSampleRoot : public TSample {
public:
    using TSample::TSample;
    const char* ClassName() const override { return "TSampleRoot"; }
};

class FormStream : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterClass<TSample>("TSample");
        // Without this, Loaded calls from an earlier test would run into this test's order check.
        loadedOrder.clear();
    }
};

// Each int is narrowed to a byte, so that tags such as vaInt16 and raw values can be mixed in one
// list.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(uint8_t(v));
    return out;
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

void AppendText(std::vector<uint8_t>& out, const std::string& s) {
    // A one-byte length, then the characters; callers keep strings under 256 characters.
    out.push_back(uint8_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

}  // namespace

TEST_F(FormStream, RoundTripKeepsEveryKindNestingAndReferences) {
    TSampleRoot root(nullptr);
    root.SetName("Form1");
    // At 300 characters the text is longer than a one-byte length can give, so it has to use the
    // long-string form.
    root.Text = std::string(300, 'x');  // a long text
    auto* a = new TSample(&root);
    a->SetName("Alpha");
    a->Count = -100000;
    a->Flag = true;
    a->Text = "h\xC3\xA9llo";
    a->Style = bsToolWindow;
    a->Blob = {0, 1, 2, 255};
    a->Styles = 5;  // stBold, stUnderline
    // An empty line, and a line one past the largest one-byte length, try both ends of a short
    // string.
    a->Lines = {"one", "", std::string(256, 'y')};
    a->Colour = int32_t(0x8000000F);  // stored by its name
    auto* b = new TSample(&root);
    b->SetName("Beta");
    b->Parent = a;  // nested inside Alpha
    b->Count = 300;
    b->Buddy = &root;
    b->Colour = 0x123456;  // no name: stored as a number
    auto* c = new TSample(&root);
    c->SetName("Gamma");
    c->Count = -5;
    c->Buddy = b;

    std::vector<uint8_t> bytes = WriteComponentToBytes(root);

    TSampleRoot copy(nullptr);
    ReadComponentFromBytes(copy, bytes.data(), bytes.size());
    EXPECT_EQ(copy.Name(), "Form1");
    EXPECT_EQ(copy.Text, std::string(300, 'x'));
    ASSERT_EQ(copy.ComponentCount(), 3);
    auto* a2 = dynamic_cast<TSample*>(copy.FindComponent("Alpha"));
    auto* b2 = dynamic_cast<TSample*>(copy.FindComponent("Beta"));
    auto* c2 = dynamic_cast<TSample*>(copy.FindComponent("Gamma"));
    ASSERT_TRUE(a2 && b2 && c2);
    EXPECT_EQ(a2->Count, -100000);
    EXPECT_TRUE(a2->Flag);
    EXPECT_EQ(a2->Text, "h\xC3\xA9llo");
    EXPECT_EQ(a2->Style, bsToolWindow);
    EXPECT_EQ(a2->Blob, (std::vector<uint8_t>{0, 1, 2, 255}));
    EXPECT_EQ(a2->Styles, 5u);
    EXPECT_EQ(a2->Lines, (std::vector<std::string>{"one", "", std::string(256, 'y')}));
    EXPECT_EQ(a2->Colour, int32_t(0x8000000F));
    EXPECT_EQ(b2->Colour, 0x123456);
    EXPECT_EQ(b2->Parent, a2);
    EXPECT_EQ(b2->Count, 300);
    // A reference to the old root must come back as the new root, so references resolve within the
    // tree that was read; Gamma, which has no parent of its own, gets the root.
    EXPECT_EQ(b2->Buddy, &copy);
    EXPECT_EQ(c2->Parent, &copy);
    EXPECT_EQ(c2->Buddy, b2);
    EXPECT_EQ(c2->Count, -5);
    EXPECT_TRUE(a2->LoadingWhenCountSet);  // properties arrive while the component is loading
    EXPECT_FALSE(a2->Loading());
    // Loaded runs once per component after everything is in: the root, then in reading order.
    EXPECT_EQ(loadedOrder, (std::vector<std::string>{"Form1", "Alpha", "Beta", "Gamma"}));

    // Writing the copy gives the same bytes.
    EXPECT_EQ(WriteComponentToBytes(copy), bytes);
    // And so does the way through the text form.
    std::string text = BinaryFormToText(bytes.data(), bytes.size());
    // Text to binary must give back the exact bytes, not just equal values.
    EXPECT_EQ(TextFormToBinary(text), bytes) << text;
    EXPECT_NE(text.find("Styles = [stBold, stUnderline]"), std::string::npos) << text;
    EXPECT_NE(text.find("Font.Colour = clBtnFace"), std::string::npos) << text;
}

TEST_F(FormStream, ByteBlockLayoutIsTagCountBytes) {
    TSampleRoot root(nullptr);
    auto* a = new TSample(&root);
    a->SetName("A");
    a->Blob = {0xAA, 0xBB, 0xCC};
    std::vector<uint8_t> bytes = WriteComponentToBytes(root);
    // "Blob" with its length byte, tag 10, the count 3 as four little-endian bytes, the three data
    // bytes, then the 0 that ends A's property list, because Blob is the last property written.
    const uint8_t expected[] = {4, 'B', 'l', 'o', 'b', 10, 3, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0};
    auto it = std::search(bytes.begin(), bytes.end(), std::begin(expected), std::end(expected));
    EXPECT_NE(it, bytes.end());
    // Published properties come before the defined ones.
    const uint8_t count[] = {5, 'C', 'o', 'u', 'n', 't'};
    // The "Count" name is found before the Blob bytes, which shows that published properties come
    // before the defined ones.
    EXPECT_LT(std::search(bytes.begin(), bytes.end(), std::begin(count), std::end(count)), it);
}

TEST_F(FormStream, BadDataIsRefusedAndLeavesNoComponentsBehind) {
    // A valid form with one child "A" (TSample) and the given property bytes on it.
    auto form = [](const std::vector<uint8_t>& property) {
        // Signature, root class and name, an empty root property list, then child A with its
        // properties, followed by the end markers.
        std::vector<uint8_t> out = Bytes({'Z', 'L', 'F', '1'});
        AppendText(out, "TSampleRoot");
        AppendText(out, "Root");
        out.push_back(0);  // no root properties
        AppendText(out, "TSample");
        AppendText(out, "A");
        Append(out, property);
        out.push_back(0);  // end of A's properties
        out.push_back(0);  // A has no children
        out.push_back(0);  // end of the root's children
        return out;
    };
    auto prop = [](const std::string& name, std::vector<uint8_t> value) {
        std::vector<uint8_t> out;
        AppendText(out, name);
        Append(out, value);
        return out;
    };
    // The harness itself reads.
    {
        TSampleRoot root(nullptr);
        // vaInt16 with 0x34 0x12 is read little-endian as 0x1234; this shows the harness is well
        // formed before the broken variants are tried.
        auto ok = form(prop("Count", Bytes({vaInt16, 0x34, 0x12})));
        ReadComponentFromBytes(root, ok.data(), ok.size());
        EXPECT_EQ(dynamic_cast<TSample*>(root.FindComponent("A"))->Count, 0x1234);
    }

    struct Row {
        const char* story;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> badSignature = form({});
    // Index 3 is the last byte of the four-byte signature.
    badSignature[3] = '2';
    std::vector<uint8_t> unknownClass = form({});
    // 4 signature bytes, then 1+11 for "TSampleRoot", 1+4 for "Root", the root's 0, and 1 for the
    // child class's length byte, which puts the index on its 'T'.
    unknownClass[4 + 1 + 11 + 1 + 4 + 1 + 1] = 'X';  // "TSample" -> "XSample"
    // Each row breaks one rule: wrong tags for a property's kind, names not found in their tables,
    // byte-block or long-text counts beyond the remaining data, a set or list with no end marker,
    // a stream that stops partway, and empty input.
    std::vector<Row> rows{
        {"wrong signature", badSignature},
        {"unknown class", unknownClass},
        {"unknown property", form(prop("Nope", Bytes({vaInt8, 1})))},
        {"integer expected", form(prop("Count", Bytes({vaTrue})))},
        {"unknown tag", form(prop("Count", Bytes({99})))},
        {"boolean expected", form(prop("Flag", Bytes({vaInt8, 1})))},
        {"enumeration identifier unknown", form(prop("Style", Bytes({vaIdent, 3, 'b', 's', 'X'})))},
        {"reference to nobody", form(prop("Buddy", Bytes({vaIdent, 2, 'Z', 'Z'})))},
        {"byte block longer than the data", form(prop("Blob", Bytes({vaBinary, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2})))},
        {"long text longer than the data", form(prop("Text", Bytes({vaLString, 0xFF, 0xFF, 0xFF, 0xFF})))},
        {"block property with the wrong tag", form(prop("Blob", Bytes({vaString, 0})))},
        {"set element unknown", form(prop("Styles", Bytes({vaSet, 6, 's', 't', 'B', 'o', 'l', 'x', 0})))},
        {"set expected", form(prop("Styles", Bytes({vaInt8, 1})))},
        {"set without its end", form(prop("Styles", Bytes({vaSet, 6, 's', 't', 'B', 'o', 'l', 'd'})))},
        {"list item no string", form(prop("Lines", Bytes({vaList, vaInt8, 1, vaNull})))},
        {"list without its end", form(prop("Lines", Bytes({vaList, vaString, 1, 'a'})))},
        {"colour name unknown", form(prop("Font.Colour", Bytes({vaIdent, 4, 'c', 'l', 'N', 'o'})))},
        {"identifier for a plain integer", form(prop("Count", Bytes({vaIdent, 5, 'c', 'l', 'R', 'e', 'd'})))},
        {"ends in the middle", Bytes({'Z', 'L', 'F', '1', 11, 'T', 'S', 'a'})},
        {"empty", Bytes({})},
    };
    for (const Row& row : rows) {
        TSampleRoot root(nullptr);
        EXPECT_THROW(ReadComponentFromBytes(root, row.bytes.data(), row.bytes.size()), Exception) << row.story;
        // After any throw, the read must leave no children under the root and must not leave it in
        // the loading state.
        EXPECT_EQ(root.ComponentCount(), 0) << row.story;
        EXPECT_FALSE(root.Loading()) << row.story;
    }
    // A class that is not registered names itself in the message.
    TSampleRoot root(nullptr);
    // The unregistered class is reported with the specific EClassNotFound, and its message carries
    // the changed name.
    try {
        ReadComponentFromBytes(root, unknownClass.data(), unknownClass.size());
        FAIL();
    } catch (const EClassNotFound& e) {
        EXPECT_STREQ(e.what(), "Class XSample not found");
    }
}

TEST_F(FormStream, DeepNestingIsRefused) {
    std::vector<uint8_t> out = Bytes({'Z', 'L', 'F', '1'});
    AppendText(out, "TSampleRoot");
    AppendText(out, "R");
    out.push_back(0);
    // Each child has an empty name and no properties and never closes its child list, so the next
    // record is read as its child; this gives 1000 levels, which the reader must refuse.
    for (int i = 0; i < 1000; ++i) {
        AppendText(out, "TSample");
        AppendText(out, "");
        out.push_back(0);
    }
    TSampleRoot root(nullptr);
    EXPECT_THROW(ReadComponentFromBytes(root, out.data(), out.size()), EFilerError);
    // The refusal must also leave no partly built children behind.
    EXPECT_EQ(root.ComponentCount(), 0);
}

// The lookup the forms use for their named parts: the right class by name, or an error that
// names the form's class and the missing part (a layout out of step with its code).
TEST_F(FormStream, FindFormComponentTakesNameAndClassOrRaises) {
    TSampleRoot root(nullptr);
    auto* a = new TSample(&root);
    a->SetName("Alpha");
    EXPECT_EQ(&FindFormComponent<TSample>(root, "Alpha"), a);
    EXPECT_EQ(&FindFormComponent<TSample>(root, "alpha"), a);  // names compare without case
    struct Row {
        const char* name;
        bool wrongClass;
    } rows[] = {{"Beta", false}, {"Alpha", true}};
    for (const Row& row : rows) {
        try {
            if (row.wrongClass) FindFormComponent<TSampleRoot>(root, row.name);
            else FindFormComponent<TSample>(root, row.name);
            ADD_FAILURE() << row.name << " was found";
        } catch (const EFilerError& e) {
            // The message names the root's class, whichever class was asked for.
            EXPECT_EQ(std::string(e.what()), std::string("TSampleRoot has no ") + row.name);
        }
    }
}
