/*
 * Builds menus as a tree of TMenuItem components mirrored into Qt actions. Each item owns a
 * QAction, and when it has children, a QMenu holding their actions. Add and Remove keep parent_
 * and items_ in step and call Rebuild. Rebuild refreshes the item's submenu, or, for the root item
 * of a TMenu, asks that menu to refresh itself. TMainMenu and TPopupMenu create their QMenuBar or
 * QMenu only when first asked for; after that, ItemsChanged refills it from the root's children.
 */
#include "zelvora/framework/menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

#include "zelvora/framework/application.h"
#include "zelvora/framework/properties.h"

namespace zelvora {

// --- TMenuItem ---------------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), action_(std::make_unique<QAction>()) {
    QObject::connect(action_.get(), &QAction::triggered, [this] {
        // Qt ticks and unticks checkable actions by itself; the tick is the item's to decide.
        action_->setChecked(checked_);
        Guarded([&] { Click(); });
    });
}

// Children are detached from the end so none keeps a parent_ to this item; then this item leaves
// its own parent, so that parent's list never holds a destroyed item.
TMenuItem::~TMenuItem() {
    BeginDestruction();
    DestroyComponents();
    while (!items_.empty()) Remove(items_.back());
    if (parent_) parent_->Remove(this);
}

void TMenuItem::SetCaption(const std::string& value) {
    caption_ = value;
    // IsLine decides, from the caption, on every change whether the action is a separator.
    action_->setSeparator(IsLine());
    action_->setText(QString::fromStdString(value));
}

void TMenuItem::SetChecked(bool value) {
    checked_ = value;
    // The action is checkable only while checked, so an unchecked item shows no tick box.
    action_->setCheckable(value);
    action_->setChecked(value);
}

void TMenuItem::SetEnabled(bool value) {
    enabled_ = value;
    action_->setEnabled(value);
}

void TMenuItem::SetVisible(bool value) {
    visible_ = value;
    action_->setVisible(value);
}

void TMenuItem::SetShortCut(const std::string& value) {
    shortCut_ = value;
    // An empty string gives an empty key sequence, which clears the shortcut.
    action_->setShortcut(QKeySequence(QString::fromStdString(value)));
}

void TMenuItem::Click() {
    if (OnClick) OnClick(this);
}

void TMenuItem::Add(TMenuItem* item) {
    // An item has one parent at a time: adding it elsewhere takes it out of the old parent first.
    // Adding it to its own parent moves it to the end.
    if (item->parent_) item->parent_->Remove(item);
    item->parent_ = this;
    items_.push_back(item);
    Rebuild();
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    // Removing an item that is not a child does nothing.
    if (it == items_.end()) return;
    items_.erase(it);
    item->parent_ = nullptr;
    Rebuild();
}

// Walks to the root; the result is the TMenu that owns the root item, if the root belongs to one.
TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* item = this;
    while (item->parent_) item = item->parent_;
    return item->menu_;
}

// Made on first need; aboutToShow runs the item's Click before its children appear, so OnClick can
// update them.
QMenu* TMenuItem::Submenu() {
    if (!submenu_) {
        submenu_ = std::make_unique<QMenu>();
        QObject::connect(submenu_.get(), &QMenu::aboutToShow, [this] { Guarded([&] { Click(); }); });
    }
    return submenu_.get();
}

// A menu's root item hands the refresh to its TMenu, except while that menu is being destroyed and
// removing its items one by one. An item with no children drops its submenu so it shows as a plain
// action. Otherwise the submenu is refilled from items_ in order.
void TMenuItem::Rebuild() {
    if (menu_) {
        if (!menu_->IsDestroying()) menu_->ItemsChanged();
        return;
    }
    if (items_.empty()) {
        action_->setMenu(nullptr);
        submenu_.reset();
        return;
    }
    QMenu* menu = Submenu();
    menu->clear();
    for (TMenuItem* item : items_) menu->addAction(item->action_.get());
    action_->setMenu(menu);
}

// Children of a menu's root report the TMenu as their parent rather than the root item itself.
TComponent* TMenuItem::GetParentComponent() const {
    if (!parent_) return nullptr;
    if (parent_->menu_) return parent_->menu_;
    return parent_;
}

void TMenuItem::SetParentComponent(TComponent* parent) {
    // A parent of any other type leaves the item where it is.
    if (auto* menu = dynamic_cast<TMenu*>(parent)) menu->Items().Add(this);
    else if (auto* item = dynamic_cast<TMenuItem*>(parent)) item->Add(this);
}

void TMenuItem::PublishProperties(TPropertyList& p) {
    TComponent::PublishProperties(p);
    p.String("Caption", [this] { return Caption(); }, [this](const std::string& v) { SetCaption(v); });
    // Checked and ShortCut are stored only when set; Enabled and Visible only when false.
    p.Boolean("Checked", [this] { return Checked(); }, [this](bool v) { SetChecked(v); }, [this] { return checked_; });
    p.Boolean("Enabled", [this] { return Enabled(); }, [this](bool v) { SetEnabled(v); }, [this] { return !enabled_; });
    p.String("ShortCut", [this] { return ShortCut(); }, [this](const std::string& v) { SetShortCut(v); },
             [this] { return !shortCut_.empty(); });
    p.Boolean("Visible", [this] { return Visible(); }, [this](bool v) { SetVisible(v); }, [this] { return !visible_; });
}

// --- menus -------------------------------------------------------------------------------

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(std::make_unique<TMenuItem>(nullptr)) {
    // The root item is made with no owner and held by the menu. menu_ marks it as a root, so
    // Rebuild calls back to this menu.
    items_->menu_ = this;
}

TMenu::~TMenu() {
    BeginDestruction();
    // The items the form owns leave the menu before it goes.
    while (items_->Count() > 0) items_->Remove(items_->Items(items_->Count() - 1));
}

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner) {}

TMainMenu::~TMainMenu() {
    BeginDestruction();
    while (Items().Count() > 0) Items().Remove(Items().Items(Items().Count() - 1));
}

QMenuBar& TMainMenu::MenuBar() {
    if (!bar_) {
        bar_ = std::make_unique<QMenuBar>();
        // Keeps the bar drawn inside the window instead of moving it to a platform menu bar.
        bar_->setNativeMenuBar(false);
        // Filled from the current items at creation; later changes arrive through ItemsChanged.
        ItemsChanged();
    }
    return *bar_;
}

void TMainMenu::ItemsChanged() {
    if (!bar_) return;
    bar_->clear();
    // Top-level items' actions go on the bar directly; each action carries its own submenu, if it
    // has one.
    for (int i = 0; i < Items().Count(); ++i) bar_->addAction(&Items().Items(i)->Action());
}

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {}

TPopupMenu::~TPopupMenu() {
    BeginDestruction();
    while (Items().Count() > 0) Items().Remove(Items().Items(Items().Count() - 1));
}

QMenu& TPopupMenu::Menu() {
    if (!menu_) {
        menu_ = std::make_unique<QMenu>();
        ItemsChanged();
    }
    return *menu_;
}

void TPopupMenu::ItemsChanged() {
    if (!menu_) return;
    menu_->clear();
    for (int i = 0; i < Items().Count(); ++i) menu_->addAction(&Items().Items(i)->Action());
}

// OnPopup runs before the menu is made or shown, so handlers can change items first. QMenu::popup
// takes global screen coordinates.
void TPopupMenu::Popup(int x, int y) {
    if (OnPopup) OnPopup(this);
    Menu().popup(QPoint(x, y));
}

}  // namespace zelvora
