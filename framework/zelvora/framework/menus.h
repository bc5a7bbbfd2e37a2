// Menus: items with captions ("&" marks the accelerator, "-" is a separator), a tick, a
// shortcut ("Ctrl+O", "F5"), enabled and visible states and a click event; the main menu is a
// form's menu bar (TForm::SetMenu), a popup menu opens where it is asked to or on a right click
// on a control that has it as its PopupMenu.
//
// In a form file the items are child objects of their menu or of their parent item:
//
//   object PopupMenu1: TPopupMenu
//     object PreviewTools1: TMenuItem
//       Caption = '&Preview Tools'
//       Checked = True
//     end
//   end
//
// Clicking a ticked item does not untick it: the click handler decides. The click event of an
// item with a submenu runs each time the submenu opens (where a menu updates its items).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zelvora/framework/control.h"

class QAction;
class QMenu;
class QMenuBar;

namespace zelvora {

class TMenu;
class TForm;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;
    const char* ClassName() const override { return "TMenuItem"; }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value);
    bool Checked() const { return checked_; }
    void SetChecked(bool value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    // The shortcut as text ("Ctrl+O", "F4"); empty for none.
    const std::string& ShortCut() const { return shortCut_; }
    void SetShortCut(const std::string& value);
    bool IsLine() const { return caption_ == "-"; }

    int Count() const { return int(items_.size()); }
    TMenuItem* Items(int index) const { return items_.at(size_t(index)); }
    void Add(TMenuItem* item);
    void Remove(TMenuItem* item);
    TMenuItem* Parent() const { return parent_; }
    // The menu the item belongs to (through its parents), or nullptr.
    TMenu* GetParentMenu() const;

    // Runs the click event, as choosing the item does.
    virtual void Click();
    TSenderEvent OnClick;

    QAction& Action() const { return *action_; }

    void PublishProperties(TPropertyList& properties) override;
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;

private:
    friend class TMenu;
    void Rebuild();
    QMenu* Submenu();

    std::string caption_;
    bool checked_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    std::string shortCut_;
    std::vector<TMenuItem*> items_;
    TMenuItem* parent_ = nullptr;
    TMenu* menu_ = nullptr;  // set on a menu's root item
    std::unique_ptr<QAction> action_;
    std::unique_ptr<QMenu> submenu_;
};

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* owner);
    ~TMenu() override;
    const char* ClassName() const override { return "TMenu"; }

    // The invisible root item whose children are the menu's items.
    TMenuItem& Items() const { return *items_; }

protected:
    friend class TMenuItem;
    // The items changed: the Qt side follows.
    virtual void ItemsChanged() {}

private:
    std::unique_ptr<TMenuItem> items_;
};

class TMainMenu : public TMenu {
public:
    explicit TMainMenu(TComponent* owner);
    ~TMainMenu() override;
    const char* ClassName() const override { return "TMainMenu"; }

    // The menu bar (made on first use); the form it belongs to places it.
    QMenuBar& MenuBar();

protected:
    void ItemsChanged() override;

private:
    std::unique_ptr<QMenuBar> bar_;
};

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;
    const char* ClassName() const override { return "TPopupMenu"; }

    // Opens the menu at a screen point and returns at once; the item chosen runs its click.
    virtual void Popup(int x, int y);
    QMenu& Menu();
    TSenderEvent OnPopup;

protected:
    void ItemsChanged() override;

private:
    std::unique_ptr<QMenu> menu_;
};

}  // namespace zelvora
