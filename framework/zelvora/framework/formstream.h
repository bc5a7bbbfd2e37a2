// Form files: the binary stream that stores a form and its components, its reader and writer,
// and the registry of component classes the reader creates by name.
//
// Layout (all counts little-endian):
//
//   form       = "ZLF1" component                 the root: the form itself
//   component  = class-name name property* 0x00 component* 0x00
//   name       = short text: one length byte, then the characters (class names, component
//                and property names; component names may be empty)
//   property   = name value                       (property names are never empty, so a 0
//                                                 length byte ends the list)
//   value      = tag payload, the tags being
//      0 end of a list       1 list of values, ended by tag 0
//      2 int8                3 int16 LE       4 int32 LE
//      6 short text (length byte + bytes)     7 identifier (length byte + bytes)
//      8 false               9 true
//     10 byte block (32-bit LE count + bytes) 11 set (short texts, ended by an empty one)
//     12 long text (32-bit LE count + bytes)  13 nil (a reference to no component)
//
// textform.h gives every form a readable text form that compiles to exactly these bytes.
//
// A component's children are the components of the same root whose parent component
// (GetParentComponent) it is; the root's children are those with no parent or the root.
// Published properties come first, in their list order, then the defined ones
// (DefineProperties).
//
// Reading creates each child by class name with the root as owner, sets its name, marks it
// loading, nests it in its parent and sets its properties in the order they come. References to
// other components are resolved by name after the whole form is in. Then Loaded is called once
// on the root and on each component read, in the order they were read. Bad data raises an
// exception (EFilerError, EClassNotFound, or the stream's EReadError for data that ends early);
// the components the failed read had created are destroyed again and nothing is allocated
// beyond what the stream really holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zelvora/exception.h"
#include "zelvora/framework/component.h"
#include "zelvora/framework/properties.h"
#include "zelvora/stream.h"

namespace zelvora {

enum TValueTag : uint8_t {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
};

class EFilerError : public Exception {
public:
    using Exception::Exception;
};
class EClassNotFound : public EFilerError {
public:
    explicit EClassNotFound(const std::string& className);
};

using TStreamProc = std::function<void(TStream&)>;

// What DefineProperties talks to: the reader or the writer.
class TFiler {
public:
    virtual ~TFiler() = default;
    // A property stored as a byte block. The reader hands readData a stream over exactly the
    // block (positioned at its start); the writer calls writeData with a stream to append the
    // block's bytes to, and writes the property only when hasData is true.
    virtual void DefineBinaryProperty(const std::string& name, TStreamProc readData, TStreamProc writeData,
                                      bool hasData) = 0;
};

class TWriter : public TFiler {
public:
    explicit TWriter(TStream& stream) : stream_(stream) {}
    // Writes the signature and the root with everything it holds.
    void WriteRootComponent(TComponent& root);
    void DefineBinaryProperty(const std::string& name, TStreamProc readData, TStreamProc writeData,
                              bool hasData) override;

private:
    void WriteComponent(TComponent& root, TComponent& component);
    void WriteProperties(TComponent& component);
    void WriteShortText(const std::string& text);
    void WriteTag(TValueTag tag);
    void WriteInteger(int64_t value);
    void WriteNamedInteger(const TProperty& property);
    void WriteString(const std::string& text);

    TStream& stream_;
};

class TReader : public TFiler {
public:
    explicit TReader(TStream& stream) : stream_(stream) {}
    // Reads a form into root, an existing object of the form's class.
    void ReadRootComponent(TComponent& root);
    void DefineBinaryProperty(const std::string& name, TStreamProc readData, TStreamProc writeData,
                              bool hasData) override;

    // Forms nest at most this deep.
    static constexpr int kMaxDepth = 64;

private:
    struct Fixup {
        TComponent* component;
        std::string property;
        std::string target;
    };

    TComponent* ReadComponent(TComponent& root, TComponent* parent, int depth);
    void ReadProperties(TComponent& component);
    void ReadProperty(TComponent& component, const std::string& name);
    void ResolveFixups(TComponent& root);
    std::string ReadShortText();
    TValueTag ReadTag();
    int64_t ReadIntegerAfter(TValueTag tag);
    std::string ReadTextAfter(TValueTag tag);
    uint32_t ReadCount();
    [[noreturn]] void InvalidValue(const std::string& property);

    TStream& stream_;
    std::vector<TComponent*> loaded_;
    std::vector<Fixup> fixups_;
    // The defined property DefineBinaryProperty should read, while one is being looked up.
    const std::string* wanted_ = nullptr;
    bool found_ = false;
};

// Component classes the reader can create.
using TComponentFactory = std::function<TComponent*(TComponent* owner)>;
void RegisterClass(const std::string& className, TComponentFactory factory);
template <class T>
void RegisterClass(const std::string& className) {
    RegisterClass(className, [](TComponent* owner) -> TComponent* { return new T(owner); });
}
// The factory registered for the name (case-insensitive), or nullptr.
const TComponentFactory* FindClass(const std::string& className);

// A form file compiled into the program (zelvora_form_resource in CMake) for the form class of
// that name.
struct TFormResource {
    const char* ClassName;
    const uint8_t* Data;
    size_t Size;
};
// Reads the resource into root; raises EFilerError when it was made for another class.
void ReadComponentResource(TComponent& root, const TFormResource& resource);

// The component of that name and class in a form just read. A layout without it is a broken
// program, not a user's error: EFilerError names the form's class and the component.
template <class T>
T& FindFormComponent(const TComponent& root, const std::string& name) {
    auto* component = dynamic_cast<T*>(root.FindComponent(name));
    if (!component) throw EFilerError(std::string(root.ClassName()) + " has no " + name);
    return *component;
}

// Shorthands: a whole form to and from bytes.
std::vector<uint8_t> WriteComponentToBytes(TComponent& root);
void ReadComponentFromBytes(TComponent& root, const uint8_t* data, size_t size);

}  // namespace zelvora
