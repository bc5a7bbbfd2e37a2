/*
 * Registers properties in a TPropertyList as TProperty records of name, kind and std::function
 * accessors, appended in call order. Integer, boolean and set values all go through 64-bit ordinal
 * accessors, converted to and from the caller's type. Strings, string lists and component
 * references keep their own accessors. Find looks a property up by name with SameText.
 */
#include "zelvora/framework/properties.h"

#include "zelvora/framework/component.h"

namespace zelvora {

void TPropertyList::Integer(std::string name, std::function<int32_t()> get, std::function<void(int32_t)> set,
                            std::function<bool()> stored) {
    TProperty p;
    p.Name = std::move(name);
    p.Kind = TPropertyKind::pkInteger;
    // Widening to int64_t lets one ordinal interface serve integers, booleans and sets; the setter
    // narrows back to int32_t.
    p.GetOrdinal = [get] { return int64_t(get()); };
    p.SetOrdinal = [set](int64_t v) { set(int32_t(v)); };
    p.Stored = std::move(stored);
    items_.push_back(std::move(p));
}

void TPropertyList::Boolean(std::string name, std::function<bool()> get, std::function<void(bool)> set,
                            std::function<bool()> stored) {
    TProperty p;
    p.Name = std::move(name);
    p.Kind = TPropertyKind::pkBoolean;
    // true and false become 1 and 0; any nonzero ordinal sets true.
    p.GetOrdinal = [get] { return int64_t(get() ? 1 : 0); };
    p.SetOrdinal = [set](int64_t v) { set(v != 0); };
    p.Stored = std::move(stored);
    items_.push_back(std::move(p));
}

void TPropertyList::String(std::string name, std::function<std::string()> get,
                           std::function<void(const std::string&)> set, std::function<bool()> stored) {
    TProperty p;
    p.Name = std::move(name);
    p.Kind = TPropertyKind::pkString;
    p.GetString = std::move(get);
    p.SetString = std::move(set);
    p.Stored = std::move(stored);
    items_.push_back(std::move(p));
}

void TPropertyList::NamedInteger(std::string name, const TIdentMap& idents, std::function<int32_t()> get,
                                 std::function<void(int32_t)> set, std::function<bool()> stored) {
    Integer(std::move(name), std::move(get), std::move(set), std::move(stored));
    // Same record as Integer plus the ident map's address, so the map must outlive the list, as
    // static maps do.
    items_.back().Idents = &idents;
}

void TPropertyList::Set(std::string name, const TEnumNames& names, std::function<uint32_t()> get,
                        std::function<void(uint32_t)> set, std::function<bool()> stored) {
    TProperty p;
    p.Name = std::move(name);
    p.Kind = TPropertyKind::pkSet;
    // Only the address of names is kept, so the name list must outlive the property list.
    p.Names = &names;
    p.GetOrdinal = [get] { return int64_t(get()); };
    p.SetOrdinal = [set](int64_t v) { set(uint32_t(v)); };
    p.Stored = std::move(stored);
    items_.push_back(std::move(p));
}

void TPropertyList::Strings(std::string name, std::function<std::vector<std::string>()> get,
                            std::function<void(const std::vector<std::string>&)> set, std::function<bool()> stored) {
    TProperty p;
    p.Name = std::move(name);
    p.Kind = TPropertyKind::pkStrings;
    p.GetStrings = std::move(get);
    p.SetStrings = std::move(set);
    p.Stored = std::move(stored);
    items_.push_back(std::move(p));
}

void TPropertyList::Component(std::string name, std::function<TComponent*()> get,
                              std::function<void(TComponent*)> set) {
    TProperty p;
    p.Name = std::move(name);
    p.Kind = TPropertyKind::pkComponent;
    // A component reference is stored only when set. Stored copies get before get is moved into
    // GetComponent; in the other order it would capture an empty function.
    p.Stored = [get] { return get() != nullptr; };
    p.GetComponent = std::move(get);
    p.SetComponent = std::move(set);
    items_.push_back(std::move(p));
}

// Returns the first match, so a later property with a name that SameText treats as equal is never
// found. The pointer stays valid only until items_ grows.
const TProperty* TPropertyList::Find(const std::string& name) const {
    for (const TProperty& p : items_)
        if (SameText(p.Name, name)) return &p;
    return nullptr;
}

}  // namespace zelvora
