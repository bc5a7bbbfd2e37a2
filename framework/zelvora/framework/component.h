// TComponent: the base of everything a form file can hold.
//
// Ownership. A component is created with an owner (or none). The owner keeps a list of what it
// owns and destroys those components when it is destroyed itself, last created first. Deleting
// an owned component takes it out of its owner's list.
//
// Notifications. When a component is inserted into or removed from an owner, the owner is told
// through Notification(component, opInsert / opRemove); the base passes the notification on to
// every component the owner holds, so siblings learn about each other. A component that refers
// to one outside its owner asks that one for a free notification (FreeNotification) and is then
// told with opRemove when it goes away. A receiver of opRemove may only compare the pointer: the
// component is being destroyed.
//
// Destruction. Every destructor in the hierarchy starts with BeginDestruction(): it marks the
// component and everything it owns csDestroying before anything is torn down, so code running
// during the teardown (a window procedure seeing its window go, for one) can tell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zelvora/exception.h"

namespace zelvora {

class TFiler;
class TPropertyList;

enum class TOperation { opInsert, opRemove };

enum TComponentStateFlag : uint8_t {
    csLoading = 1,     // a form reader is filling in the stored properties
    csDestroying = 2,  // the component is being destroyed
    csDesigning = 4,   // the component lives in a designer, not in a running program
};
using TComponentState = uint8_t;

class TComponent {
public:
    explicit TComponent(TComponent* owner);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    // The name the form file gives the class; every registered class overrides it.
    virtual const char* ClassName() const { return "TComponent"; }

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    // Names are unique among the components of one owner (case-insensitive, as identifiers are
    // compared in form files); an empty name is always allowed. Raises EComponentError
    // "A component named %s already exists" or "Component name "%s" is not valid".
    void SetName(const std::string& name);

    int ComponentCount() const { return int(components_.size()); }
    TComponent* Components(int index) const { return components_.at(size_t(index)); }
    // The owned component of that name (case-insensitive), or nullptr.
    TComponent* FindComponent(const std::string& name) const;

    TComponentState ComponentState() const { return state_; }
    bool Loading() const { return (state_ & csLoading) != 0; }
    bool IsDestroying() const { return (state_ & csDestroying) != 0; }
    bool Designing() const { return (state_ & csDesigning) != 0; }
    // Marks this component (and what it owns) as living in a designer.
    void SetDesigning(bool value);

    // Asks component to tell this one (opRemove) when it is destroyed; and the other way round,
    // so whichever goes first unlinks itself from the other.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    // Moves a component into this one's list (it leaves its former owner first).
    void InsertComponent(TComponent* component);
    // Takes a component out of this one's list; it then has no owner.
    void RemoveComponent(TComponent* component);

    // The published properties, base class first, in the order a form file stores them.
    virtual void PublishProperties(TPropertyList& properties);
    // Properties stored in a way of their own (byte blocks); the base declares none.
    virtual void DefineProperties(TFiler& filer);

    // The form reader calls these: ReadState marks the component loading before its properties
    // arrive; Loaded runs once everything of the form is in, and ends the loading state.
    virtual void BeginLoading();
    virtual void Loaded();

    // The component a form file nests this one in (a control's parent); none by default.
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual void SetParentComponent(TComponent* parent) {}

protected:
    // Sent to the owner and, by this base, passed on to every owned component.
    virtual void Notification(TComponent* component, TOperation operation);
    // Marks the component and what it owns as being destroyed and sends the free
    // notifications. Idempotent; every destructor calls it first.
    void BeginDestruction();
    // Destroys the owned components, last inserted first. A class whose components call into
    // it while they go (a form) does this in its own destructor, while it is still whole.
    void DestroyComponents();

private:
    void MarkDestroying();
    void SetState(TComponentState flag, bool on);

    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    TComponentState state_ = 0;
    bool notifiedRemoval_ = false;
};

class EComponentError : public Exception {
public:
    using Exception::Exception;
};

// Identifiers compare without regard to ASCII case.
bool SameText(const std::string& a, const std::string& b);
bool IsValidIdent(const std::string& name);

}  // namespace zelvora
