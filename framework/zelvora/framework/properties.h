// Published properties: the list of named, typed values of a component that a form file stores
// and restores.
//
// A component fills a TPropertyList in PublishProperties, base class first, with one entry per
// property: its name, its kind, and how to read and set it on this very object. The form writer
// walks the list in order and writes every property whose "stored" answer is true; the form
// reader looks a property up by name and sets it.
//
// Kinds: 32-bit integers (some with names for some values, as colours have: stored as the
// name when the value has one), booleans, strings, enumerations (stored as the value's
// identifier), sets of an enumeration's values (stored as their identifiers), lists of strings,
// and references to other components of the same form (stored as the component's name and
// resolved once the whole form is read). Properties of an object a component holds (its font)
// are published with dotted names ("Font.Name").
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zelvora {

class TComponent;

enum class TPropertyKind { pkInteger, pkBoolean, pkString, pkEnumeration, pkSet, pkStrings, pkComponent };

// The identifiers of an enumeration's values, in value order (value i is names[i]).
using TEnumNames = std::vector<std::string>;
// Names of particular integer values (clBtnFace = 0x8000000F).
using TIdentMap = std::vector<std::pair<std::string, int32_t>>;

struct TProperty {
    std::string Name;
    TPropertyKind Kind;
    const TEnumNames* Names = nullptr;  // pkEnumeration and pkSet
    const TIdentMap* Idents = nullptr;  // pkInteger: names of values, or none

    // Integer, boolean (0/1) and enumeration values travel as int64_t, sets as a bit mask
    // (bit i for value i); strings as text; lists as strings; references as a component
    // pointer.
    std::function<int64_t()> GetOrdinal;
    std::function<void(int64_t)> SetOrdinal;
    std::function<std::string()> GetString;
    std::function<void(const std::string&)> SetString;
    std::function<std::vector<std::string>()> GetStrings;
    std::function<void(const std::vector<std::string>&)> SetStrings;
    std::function<TComponent*()> GetComponent;
    std::function<void(TComponent*)> SetComponent;
    std::function<bool()> Stored;  // empty: always stored
};

class TPropertyList {
public:
    void Integer(std::string name, std::function<int32_t()> get, std::function<void(int32_t)> set,
                 std::function<bool()> stored = {});
    void Boolean(std::string name, std::function<bool()> get, std::function<void(bool)> set,
                 std::function<bool()> stored = {});
    void String(std::string name, std::function<std::string()> get, std::function<void(const std::string&)> set,
                std::function<bool()> stored = {});
    template <class E>
    void Enumeration(std::string name, const TEnumNames& names, std::function<E()> get, std::function<void(E)> set,
                     std::function<bool()> stored = {}) {
        TProperty p;
        p.Name = std::move(name);
        p.Kind = TPropertyKind::pkEnumeration;
        p.Names = &names;
        p.GetOrdinal = [get] { return int64_t(get()); };
        p.SetOrdinal = [set](int64_t v) { set(E(v)); };
        p.Stored = std::move(stored);
        items_.push_back(std::move(p));
    }
    // An integer that may be stored as one of the names (a colour).
    void NamedInteger(std::string name, const TIdentMap& idents, std::function<int32_t()> get,
                      std::function<void(int32_t)> set, std::function<bool()> stored = {});
    // A set of an enumeration's values, as a bit mask (at most 32 values).
    void Set(std::string name, const TEnumNames& names, std::function<uint32_t()> get,
             std::function<void(uint32_t)> set, std::function<bool()> stored = {});
    void Strings(std::string name, std::function<std::vector<std::string>()> get,
                 std::function<void(const std::vector<std::string>&)> set, std::function<bool()> stored = {});
    // A reference; stored only while it is set.
    void Component(std::string name, std::function<TComponent*()> get, std::function<void(TComponent*)> set);

    const TProperty* Find(const std::string& name) const;
    const std::vector<TProperty>& Items() const { return items_; }

private:
    std::vector<TProperty> items_;
};

}  // namespace zelvora
