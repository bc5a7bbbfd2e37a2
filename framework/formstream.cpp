/*
 * Writes and reads a component tree as a binary form stream. The stream holds four signature
 * bytes, then each component as class name, name, properties and a nested list of children, with
 * an empty name ending each list. TWriter walks published and defined properties, tagging each
 * value with a TValueTag. TReader reverses this, making children through the case-insensitive
 * class registry and applying properties by name. Component references are stored as names and
 * resolved only after the whole tree is read, since a target may come later; BeginLoading runs on
 * each component before its properties, and Loaded runs on all of them at the end.
 */
#include "zelvora/framework/formstream.h"

#include <cstring>
#include <map>

#include "zelvora/bytes.h"
#include "zelvora/framework/properties.h"

namespace zelvora {

namespace {

constexpr char kSignature[4] = {'Z', 'L', 'F', '1'};

// ASCII-only upper-casing, so registry lookups ignore the case of letters a to z; other bytes pass
// through unchanged.
std::string Upper(const std::string& s) {
    std::string u = s;
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return u;
}

// A function-local static, so the registry is built on first use even when RegisterClass runs from
// another static initializer.
std::map<std::string, TComponentFactory>& Classes() {
    static std::map<std::string, TComponentFactory> classes;
    return classes;
}

[[noreturn]] void InvalidFormat() {
    throw EFilerError("Invalid stream format");
}

}  // namespace

EClassNotFound::EClassNotFound(const std::string& className)
    : EFilerError(Format("Class %s not found", {className})) {}

void RegisterClass(const std::string& className, TComponentFactory factory) {
    // A later registration under the same name, in any letter case, replaces the earlier factory.
    Classes()[Upper(className)] = std::move(factory);
}

const TComponentFactory* FindClass(const std::string& className) {
    auto it = Classes().find(Upper(className));
    return it == Classes().end() ? nullptr : &it->second;
}

// --- writer ------------------------------------------------------------------------------

void TWriter::WriteRootComponent(TComponent& root) {
    stream_.WriteBuffer(kSignature, sizeof kSignature);
    WriteComponent(root, root);
}

// Children are picked from the root's components, not from a child list: each is written under the
// component its GetParentComponent names. At the root level, components with no parent component
// or with the root as parent count as the root's children.
void TWriter::WriteComponent(TComponent& root, TComponent& component) {
    WriteShortText(component.ClassName());
    WriteShortText(component.Name());
    WriteProperties(component);
    // The first vaNull closes the properties, where the reader's ReadProperties expects an empty
    // name. The second closes the children, where ReadComponent expects an empty class name.
    WriteTag(vaNull);
    for (int i = 0; i < root.ComponentCount(); ++i) {
        TComponent* child = root.Components(i);
        TComponent* parent = child->GetParentComponent();
        bool mine = &component == &root ? (parent == nullptr || parent == &root) : parent == &component;
        if (mine) WriteComponent(root, *child);
    }
    WriteTag(vaNull);
}

void TWriter::WriteProperties(TComponent& component) {
    TPropertyList properties;
    component.PublishProperties(properties);
    for (const TProperty& p : properties.Items()) {
        // A property whose Stored test says false is left out entirely, so reading leaves that
        // property as it is.
        if (p.Stored && !p.Stored()) continue;
        WriteShortText(p.Name);
        switch (p.Kind) {
        case TPropertyKind::pkInteger:
            WriteNamedInteger(p);
            break;
        case TPropertyKind::pkSet: {
            uint32_t bits = uint32_t(p.GetOrdinal());
            WriteTag(vaSet);
            // Each set bit writes the name at its index. For example, bits 0b101 write Names[0]
            // and Names[2], then an empty name closes the set. A set bit with no name is an error.
            for (size_t i = 0; i < 32; ++i) {
                if (!(bits & (1u << i))) continue;
                if (i >= p.Names->size()) throw EFilerError("Invalid property value");
                WriteShortText((*p.Names)[i]);
            }
            WriteShortText("");
            break;
        }
        case TPropertyKind::pkStrings:
            WriteTag(vaList);
            for (const std::string& item : p.GetStrings()) WriteString(item);
            WriteTag(vaNull);
            break;
        case TPropertyKind::pkBoolean:
            WriteTag(p.GetOrdinal() ? vaTrue : vaFalse);
            break;
        case TPropertyKind::pkString:
            WriteString(p.GetString());
            break;
        case TPropertyKind::pkEnumeration: {
            int64_t v = p.GetOrdinal();
            // Enumerations are stored by name, so the ordinal must index Names.
            if (v < 0 || size_t(v) >= p.Names->size()) throw EFilerError("Invalid property value");
            WriteTag(vaIdent);
            WriteShortText((*p.Names)[size_t(v)]);
            break;
        }
        case TPropertyKind::pkComponent: {
            TComponent* target = p.GetComponent();
            // A target without a name could not be found again by name when reading, so it goes
            // out as nil.
            if (!target || target->Name().empty()) {
                WriteTag(vaNil);
            } else {
                WriteTag(vaIdent);
                WriteShortText(target->Name());
            }
            break;
        }
        }
    }
    // Defined properties follow the published ones; this writer's DefineBinaryProperty puts each
    // out as name, vaBinary and a counted block.
    component.DefineProperties(*this);
}

void TWriter::DefineBinaryProperty(const std::string& name, TStreamProc, TStreamProc writeData, bool hasData) {
    // A property without data, or without a writer, is left out entirely.
    if (!hasData || !writeData) return;
    TMemoryStream block;
    // The block is built in memory first because its length must precede it in the stream.
    writeData(block);
    if (block.Size() > int64_t(UINT32_MAX)) throw EFilerError("Invalid property value");
    WriteShortText(name);
    WriteTag(vaBinary);
    uint8_t count[4];
    PutLE32(count, uint32_t(block.Size()));
    stream_.WriteBuffer(count, 4);
    stream_.WriteBuffer(block.Memory(), block.Size());
}

void TWriter::WriteShortText(const std::string& text) {
    // The length takes a single byte, so longer text cannot be a short text.
    if (text.size() > 255) throw EFilerError("Invalid property value");
    uint8_t length = uint8_t(text.size());
    stream_.WriteBuffer(&length, 1);
    stream_.WriteBuffer(text.data(), int64_t(text.size()));
}

void TWriter::WriteTag(TValueTag tag) {
    stream_.WriteBuffer(&tag, 1);
}

void TWriter::WriteInteger(int64_t value) {
    uint8_t bytes[4];
    // Uses the smallest tag that holds the value: 100 goes as vaInt8 plus 1 byte, 300 as vaInt16
    // plus 2, and 70000 as vaInt32 plus 4, little-endian.
    if (value >= INT8_MIN && value <= INT8_MAX) {
        WriteTag(vaInt8);
        bytes[0] = uint8_t(int8_t(value));
        stream_.WriteBuffer(bytes, 1);
    } else if (value >= INT16_MIN && value <= INT16_MAX) {
        WriteTag(vaInt16);
        PutLE16(bytes, uint16_t(int16_t(value)));
        stream_.WriteBuffer(bytes, 2);
    } else {
        WriteTag(vaInt32);
        PutLE32(bytes, uint32_t(int32_t(value)));
        stream_.WriteBuffer(bytes, 4);
    }
}

void TWriter::WriteNamedInteger(const TProperty& p) {
    int64_t value = p.GetOrdinal();
    if (p.Idents) {
        // The first identifier in Idents whose value matches is written instead of the number;
        // values without one go out as numbers.
        for (const auto& [ident, v] : *p.Idents) {
            if (v == value) {
                WriteTag(vaIdent);
                WriteShortText(ident);
                return;
            }
        }
    }
    WriteInteger(value);
}

void TWriter::WriteString(const std::string& text) {
    // Texts up to 255 bytes use vaString with a one-byte length; longer ones use vaLString with a
    // 4-byte little-endian count.
    if (text.size() <= 255) {
        WriteTag(vaString);
        WriteShortText(text);
        return;
    }
    if (text.size() > UINT32_MAX) throw EFilerError("Invalid property value");
    WriteTag(vaLString);
    uint8_t count[4];
    PutLE32(count, uint32_t(text.size()));
    stream_.WriteBuffer(count, 4);
    stream_.WriteBuffer(text.data(), int64_t(text.size()));
}

// --- reader ------------------------------------------------------------------------------

void TReader::ReadRootComponent(TComponent& root) {
    char signature[4];
    stream_.ReadBuffer(signature, 4);
    // The signature is checked before any state is cleared or any component touched.
    if (std::memcmp(signature, kSignature, 4) != 0) InvalidFormat();

    loaded_.clear();
    fixups_.clear();
    try {
        ReadShortText();  // the root's class: the object is already made
        std::string name = ReadShortText();
        // BeginLoading comes before the name and properties are applied, the same order
        // ReadComponent uses for each child.
        root.BeginLoading();
        root.SetName(name);
        ReadProperties(root);
        while (TComponent* child = ReadComponent(root, &root, 1)) (void)child;
        ResolveFixups(root);
    } catch (...) {
        // On failure every component made so far is deleted, newest first, so descendants go
        // before their parent components. The root survives and still gets Loaded before the error
        // is rethrown.
        for (auto it = loaded_.rbegin(); it != loaded_.rend(); ++it) delete *it;
        loaded_.clear();
        root.Loaded();
        throw;
    }
    root.Loaded();
    // A copy: a Loaded handler may create or destroy components.
    std::vector<TComponent*> loaded = std::move(loaded_);
    // Children get Loaded in reading order, after the root.
    for (TComponent* c : loaded) c->Loaded();
}

TComponent* TReader::ReadComponent(TComponent& root, TComponent* parent, int depth) {
    std::string className = ReadShortText();
    if (className.empty()) return nullptr;  // end of the children list
    // The depth is checked only once an entry is known to be a component, so an end marker is
    // accepted at any depth; nesting past kMaxDepth fails as a bad format.
    if (depth > kMaxDepth) InvalidFormat();
    const TComponentFactory* factory = FindClass(className);
    if (!factory) throw EClassNotFound(className);
    std::string name = ReadShortText();

    // Every component is made with the root passed to the factory, whatever its parent component;
    // the nesting comes from SetParentComponent.
    TComponent* component = (*factory)(&root);
    // Recorded at once, so a failure anywhere after this deletes it too.
    loaded_.push_back(component);
    component->BeginLoading();
    component->SetName(name);
    component->SetParentComponent(parent);
    ReadProperties(*component);
    while (ReadComponent(root, component, depth + 1)) {
    }
    return component;
}

void TReader::ReadProperties(TComponent& component) {
    for (;;) {
        std::string name = ReadShortText();
        if (name.empty()) return;
        ReadProperty(component, name);
    }
}

void TReader::ReadProperty(TComponent& component, const std::string& name) {
    // Defined properties first: DefineProperties calls back DefineBinaryProperty, which reads
    // the value when the name is the wanted one.
    wanted_ = &name;
    found_ = false;
    component.DefineProperties(*this);
    wanted_ = nullptr;
    // A defined property has already consumed its value, so published properties are not looked
    // at.
    if (found_) return;

    TPropertyList properties;
    component.PublishProperties(properties);
    const TProperty* p = properties.Find(name);
    // An unknown property name stops the whole load.
    if (!p) throw EFilerError(Format("Property %s does not exist", {name}));

    TValueTag tag = ReadTag();
    switch (p->Kind) {
    case TPropertyKind::pkInteger:
        // An integer may come as an identifier from Idents, compared without case, or as an 8, 16
        // or 32-bit number; any other tag is invalid.
        if (tag == vaIdent && p->Idents) {
            std::string ident = ReadShortText();
            for (const auto& [known, v] : *p->Idents) {
                if (SameText(known, ident)) {
                    p->SetOrdinal(v);
                    return;
                }
            }
            InvalidValue(name);
        }
        if (tag != vaInt8 && tag != vaInt16 && tag != vaInt32) InvalidValue(name);
        p->SetOrdinal(ReadIntegerAfter(tag));
        break;
    case TPropertyKind::pkSet: {
        if (tag != vaSet) InvalidValue(name);
        uint32_t bits = 0;
        for (std::string ident = ReadShortText(); !ident.empty(); ident = ReadShortText()) {
            size_t i = 0;
            while (i < p->Names->size() && !SameText((*p->Names)[i], ident)) ++i;
            // Only the first 32 names fit the 32-bit set. For example, names at indices 0 and 2
            // give bits 5.
            if (i >= p->Names->size() || i >= 32) InvalidValue(name);
            bits |= 1u << i;
        }
        p->SetOrdinal(bits);
        break;
    }
    case TPropertyKind::pkStrings: {
        if (tag != vaList) InvalidValue(name);
        // Every item takes at least two bytes of the stream, so the list stays bounded by it.
        std::vector<std::string> items;
        for (TValueTag item = ReadTag(); item != vaNull; item = ReadTag()) {
            if (item != vaString && item != vaLString) InvalidValue(name);
            items.push_back(ReadTextAfter(item));
        }
        p->SetStrings(items);
        break;
    }
    case TPropertyKind::pkBoolean:
        if (tag != vaFalse && tag != vaTrue) InvalidValue(name);
        p->SetOrdinal(tag == vaTrue);
        break;
    case TPropertyKind::pkString:
        if (tag != vaString && tag != vaLString) InvalidValue(name);
        p->SetString(ReadTextAfter(tag));
        break;
    case TPropertyKind::pkEnumeration: {
        if (tag != vaIdent) InvalidValue(name);
        std::string ident = ReadShortText();
        for (size_t i = 0; i < p->Names->size(); ++i) {
            if (SameText((*p->Names)[i], ident)) {
                p->SetOrdinal(int64_t(i));
                return;
            }
        }
        InvalidValue(name);
    }
    case TPropertyKind::pkComponent:
        if (tag == vaNil) {
            p->SetComponent(nullptr);
        } else if (tag == vaIdent) {
            // The reference is only noted here with the target's name; ResolveFixups sets it once
            // the whole tree exists.
            fixups_.push_back({&component, p->Name, ReadShortText()});
        } else {
            InvalidValue(name);
        }
        break;
    }
}

void TReader::DefineBinaryProperty(const std::string& name, TStreamProc readData, TStreamProc, bool) {
    // Only the property ReadProperty asks for is read. Other definitions in the same
    // DefineProperties call, and a second one of the same name, are skipped.
    if (!wanted_ || found_ || !SameText(name, *wanted_)) return;
    found_ = true;
    if (ReadTag() != vaBinary) InvalidValue(name);
    uint32_t count = ReadCount();
    std::vector<uint8_t> block(count);
    // The whole block is read first, so readData sees exactly its bytes, and the outer stream
    // resumes right after the block however much readData consumes.
    stream_.ReadBuffer(block.data(), count);
    if (readData) {
        TBytesStream view(block.data(), int64_t(block.size()));
        readData(view);
    }
}

void TReader::ResolveFixups(TComponent& root) {
    for (const Fixup& f : fixups_) {
        // A name equal to the root's, compared without case, means the root; other names are
        // looked up with the root's FindComponent.
        TComponent* target = SameText(root.Name(), f.target) ? &root : root.FindComponent(f.target);
        if (!target) throw EFilerError(Format("Component %s not found", {f.target}));
        TPropertyList properties;
        f.component->PublishProperties(properties);
        properties.Find(f.property)->SetComponent(target);
    }
    fixups_.clear();
}

std::string TReader::ReadShortText() {
    uint8_t length;
    stream_.ReadBuffer(&length, 1);
    // A length byte, then that many bytes; an empty result is what ends the property, children and
    // set lists.
    std::string text(length, '\0');
    stream_.ReadBuffer(text.data(), length);
    return text;
}

TValueTag TReader::ReadTag() {
    uint8_t tag;
    stream_.ReadBuffer(&tag, 1);
    return TValueTag(tag);
}

int64_t TReader::ReadIntegerAfter(TValueTag tag) {
    uint8_t bytes[4];
    switch (tag) {
    case vaInt8:
        stream_.ReadBuffer(bytes, 1);
        // Values are sign-extended, so byte 0xFF reads as -1.
        return int8_t(bytes[0]);
    case vaInt16:
        stream_.ReadBuffer(bytes, 2);
        return int16_t(GetLE16(bytes));
    // Any other tag reads 4 bytes; ReadProperty admits only the three integer tags before calling.
    default:
        stream_.ReadBuffer(bytes, 4);
        return GetLE32s(bytes);
    }
}

std::string TReader::ReadTextAfter(TValueTag tag) {
    if (tag == vaString) return ReadShortText();
    uint32_t count = ReadCount();
    std::string text(count, '\0');
    stream_.ReadBuffer(text.data(), count);
    return text;
}

// A 32-bit count of bytes that must all still be in the stream: checked before anything is
// allocated for them.
uint32_t TReader::ReadCount() {
    uint8_t bytes[4];
    stream_.ReadBuffer(bytes, 4);
    uint32_t count = GetLE32(bytes);
    // A count claiming more bytes than remain fails before anything is allocated. For example,
    // 1000000 with 10 bytes left raises EReadError.
    if (int64_t(count) > stream_.Remaining()) throw EReadError();
    return count;
}

void TReader::InvalidValue(const std::string& property) {
    throw EFilerError(Format("Invalid property value (%s)", {property}));
}

// --- shorthands --------------------------------------------------------------------------

std::vector<uint8_t> WriteComponentToBytes(TComponent& root) {
    TMemoryStream stream;
    TWriter(stream).WriteRootComponent(root);
    // Copies the written bytes out of the memory stream into the returned vector.
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

void ReadComponentResource(TComponent& root, const TFormResource& resource) {
    // The resource's recorded class must match the root's class, compared without case, before any
    // byte is read.
    if (!SameText(resource.ClassName, root.ClassName()))
        throw EFilerError(Format("Resource %s is no form of class %s", {resource.ClassName, root.ClassName()}));
    ReadComponentFromBytes(root, resource.Data, resource.Size);
}

void ReadComponentFromBytes(TComponent& root, const uint8_t* data, size_t size) {
    TBytesStream stream(data, int64_t(size));
    TReader(stream).ReadRootComponent(root);
}

}  // namespace zelvora
