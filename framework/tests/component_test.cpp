#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zelvora/framework/component.h"

using namespace zelvora;

namespace {

// Records every notification it receives and what it saw while being destroyed.
class Probe : public TComponent {
public:
    Probe(TComponent* owner, std::vector<std::string>* log, std::string tag)
        : TComponent(owner), log_(log), tag_(std::move(tag)) {}
    ~Probe() override {
        BeginDestruction();
        if (log_) log_->push_back("~" + tag_ + (IsDestroying() ? " destroying" : ""));
    }
    TComponent* watched = nullptr;

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == TOperation::opRemove && component == watched) watched = nullptr;
        if (log_) {
            auto* other = dynamic_cast<Probe*>(component);
            log_->push_back(tag_ + (operation == TOperation::opInsert ? " +" : " -") + (other ? other->tag_ : "?"));
        }
    }

private:
    std::vector<std::string>* log_;
    std::string tag_;
};

}  // namespace

TEST(Component, OwnerDestroysWhatItOwnsLastFirstAndSiblingsHearOfIt) {
    std::vector<std::string> log;
    auto* owner = new Probe(nullptr, &log, "owner");
    auto* a = new Probe(owner, &log, "a");
    new Probe(owner, &log, "b");
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(a->Owner(), owner);
    // Insertion is announced from the base constructor, before the newcomer is a Probe.
    EXPECT_EQ(log, (std::vector<std::string>{"owner +?", "a +?", "owner +?"}));

    log.clear();
    delete owner;
    // b goes first (the last inserted) and a hears of it; every destructor sees csDestroying.
    // The owner's own override is gone by then (its components go in the base destructor).
    EXPECT_EQ(log, (std::vector<std::string>{"~owner destroying", "a -b", "~b destroying", "~a destroying"}));
}

TEST(Component, DeletingAnOwnedComponentTakesItOutOfItsOwner) {
    TComponent owner(nullptr);
    auto* c = new TComponent(&owner);
    c->SetName("Button1");
    EXPECT_EQ(owner.FindComponent("button1"), c);
    delete c;
    EXPECT_EQ(owner.ComponentCount(), 0);
    EXPECT_EQ(owner.FindComponent("Button1"), nullptr);
}

TEST(Component, NamesAreUniquePerOwnerAndMustBeIdentifiers) {
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    a->SetName("Timer1");
    EXPECT_THROW(b->SetName("TIMER1"), EComponentError);
    EXPECT_EQ(b->Name(), "");
    EXPECT_THROW(b->SetName("1abc"), EComponentError);
    EXPECT_THROW(b->SetName("a b"), EComponentError);
    b->SetName("_Timer2");
    EXPECT_EQ(b->Name(), "_Timer2");
    // The same name in another owner is fine.
    TComponent other(nullptr);
    TComponent c(&other);
    c.SetName("Timer1");
}

TEST(Component, FreeNotificationReachesAComponentOfAnotherOwner) {
    TComponent ownerA(nullptr), ownerB(nullptr);
    auto* watcher = new Probe(&ownerA, nullptr, "w");
    auto* target = new TComponent(&ownerB);
    watcher->watched = target;
    watcher->FreeNotification(target);
    delete target;
    EXPECT_EQ(watcher->watched, nullptr);

    // Whichever goes first unlinks itself: the watcher going first leaves no dangling entry.
    auto* target2 = new TComponent(&ownerB);
    watcher->FreeNotification(target2);
    delete watcher;
    delete target2;  // must not notify the deleted watcher
}

TEST(Component, LoadingAndDesigningStates) {
    TComponent owner(nullptr);
    auto* c = new TComponent(&owner);
    EXPECT_EQ(c->ComponentState(), 0);
    c->BeginLoading();
    EXPECT_TRUE(c->Loading());
    c->Loaded();
    EXPECT_FALSE(c->Loading());
    owner.SetDesigning(true);
    EXPECT_TRUE(c->Designing());
}
