/*
 * Implements the ownership and notification core of components. An owner lists the components it
 * owns and deletes them when it goes, names are unique among siblings ignoring ASCII case, and two
 * components can link so each is told when the other is removed. Destruction runs in a fixed
 * order: BeginDestruction marks the owned tree as destroying and sends opRemove to linked
 * components, DestroyComponents deletes owned ones last-first, and then the component leaves its
 * owner. Derived destructors call BeginDestruction themselves while their members still exist; the
 * flag makes later calls do nothing.
 */
#include "zelvora/framework/component.h"

#include <algorithm>

#include "zelvora/framework/properties.h"

namespace zelvora {

bool SameText(const std::string& a, const std::string& b) {
    // Only ASCII letters are folded; every other byte must match exactly.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

bool IsValidIdent(const std::string& name) {
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    // Letters and underscore may start a name and digits may follow. An empty name fails here, but
    // SetName accepts an empty name before this check.
    if (name.empty() || !alpha(name[0])) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

TComponent::TComponent(TComponent* owner) {
    if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    BeginDestruction();
    DestroyComponents();
    if (owner_) owner_->RemoveComponent(this);
}

void TComponent::BeginDestruction() {
    if (notifiedRemoval_) return;
    notifiedRemoval_ = true;
    MarkDestroying();
    // Tell those that asked; each unlinks itself from us in its Notification.
    while (!freeNotifies_.empty()) {
        // RemoveFreeNotification drops both directions of the link, so each partner is told once
        // and holds no link back to this object.
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        other->RemoveFreeNotification(this);
        other->Notification(this, TOperation::opRemove);
    }
}

void TComponent::MarkDestroying() {
    state_ |= csDestroying;
    for (TComponent* c : components_) c->MarkDestroying();
}

void TComponent::DestroyComponents() {
    // Removing before deleting tells the owner's Notification first, and the child's destructor
    // then finds no owner and does not remove itself a second time.
    while (!components_.empty()) {
        TComponent* last = components_.back();
        RemoveComponent(last);
        delete last;
    }
}

void TComponent::SetState(TComponentState flag, bool on) {
    state_ = on ? TComponentState(state_ | flag) : TComponentState(state_ & ~flag);
}

void TComponent::SetDesigning(bool value) {
    SetState(csDesigning, value);
    for (TComponent* c : components_) c->SetDesigning(value);
}

void TComponent::SetName(const std::string& name) {
    if (name == name_) return;
    // An empty name skips both checks; empty names never clash, because FindComponent returns null
    // for them.
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError(Format("Component name \"%s\" is not valid", {name}));
    if (owner_ && !name.empty()) {
        TComponent* other = owner_->FindComponent(name);
        if (other && other != this) throw EComponentError(Format("A component named %s already exists", {name}));
    }
    name_ = name;
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (TComponent* c : components_)
        if (SameText(c->name_, name)) return c;
    return nullptr;
}

void TComponent::FreeNotification(TComponent* component) {
    // Links are symmetric and kept without duplicates: each side lists the other once.
    if (!component || component == this) return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
        freeNotifies_.push_back(component);
    if (std::find(component->freeNotifies_.begin(), component->freeNotifies_.end(), this) ==
        component->freeNotifies_.end())
        component->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    std::erase(freeNotifies_, component);
    if (component) std::erase(component->freeNotifies_, this);
}

void TComponent::InsertComponent(TComponent* component) {
    if (component->owner_ == this) return;
    if (component->owner_) component->owner_->RemoveComponent(component);
    // Names are compared among this owner's components, ignoring case.
    if (!component->name_.empty() && FindComponent(component->name_))
        throw EComponentError(Format("A component named %s already exists", {component->name_}));
    components_.push_back(component);
    component->owner_ = this;
    Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    if (component->owner_ != this) return;
    // Receivers are told while the component is still listed and still has this owner.
    Notification(component, TOperation::opRemove);
    std::erase(components_, component);
    component->owner_ = nullptr;
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    // Dropping the link first means a removed component is not told about later through
    // freeNotifies_.
    if (operation == TOperation::opRemove) RemoveFreeNotification(component);
    // A copy: a receiver may add or remove components while we walk.
    std::vector<TComponent*> owned = components_;
    for (TComponent* c : owned)
        if (c != component) c->Notification(component, operation);
}

void TComponent::PublishProperties(TPropertyList&) {}
void TComponent::DefineProperties(TFiler&) {}

void TComponent::BeginLoading() {
    SetState(csLoading, true);
}

void TComponent::Loaded() {
    SetState(csLoading, false);
}

}  // namespace zelvora
