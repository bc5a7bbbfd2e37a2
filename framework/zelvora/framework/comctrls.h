// Common controls: page control with pages, status bar with text and owner-drawn panels, and
// the scroll box.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zelvora/framework/control.h"
#include "zelvora/framework/graphics.h"

class QTabWidget;
class QScrollArea;

namespace zelvora {

class TPageControl;

// One page of a page control; in a form file a child object of the page control, the
// controls on it its own children.
class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;
    const char* ClassName() const override { return "TTabSheet"; }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value);
    TPageControl* PageControl() const { return pageControl_; }
    void SetPageControl(TPageControl* value);
    int PageIndex() const;

    void PublishProperties(TPropertyList& properties) override;
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;

protected:
    // The page control places its pages.
    void UpdateWidgetGeometry() override {}

private:
    friend class TPageControl;
    std::string caption_;
    TPageControl* pageControl_ = nullptr;
};

// Tabbed pages. ActivePage is the page shown; OnChange runs when the user picks another tab.
class TPageControl : public TWinControl {
public:
    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;
    const char* ClassName() const override { return "TPageControl"; }

    int PageCount() const { return int(pages_.size()); }
    TTabSheet* Pages(int index) const { return pages_.at(size_t(index)); }
    TTabSheet* ActivePage() const;
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int index);

    TSenderEvent OnChange;

    void PublishProperties(TPropertyList& properties) override;
    void Loaded() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TTabSheet;
    QTabWidget& Tabs() const;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);

    std::vector<TTabSheet*> pages_;
    TTabSheet* pendingActive_ = nullptr;  // ActivePage read before its page was in
    bool changing_ = false;
};

enum TStatusPanelStyle { psText, psOwnerDraw };
const TEnumNames& StatusPanelStyleNames();

class TStatusBar;

// A panel of a status bar; in a form file an (unnamed) child object of the bar.
class TStatusPanel : public TComponent {
public:
    explicit TStatusPanel(TComponent* owner);
    ~TStatusPanel() override;
    const char* ClassName() const override { return "TStatusPanel"; }

    const std::string& Text() const { return text_; }
    void SetText(const std::string& value);
    int Width() const { return width_; }
    void SetWidth(int value);
    TStatusPanelStyle Style() const { return style_; }
    void SetStyle(TStatusPanelStyle value);
    TStatusBar* StatusBar() const { return bar_; }
    int Index() const;

    void PublishProperties(TPropertyList& properties) override;
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;

private:
    friend class TStatusBar;
    std::string text_;
    int width_ = 50;
    TStatusPanelStyle style_ = psText;
    TStatusBar* bar_ = nullptr;
};

// Called to draw an owner-drawn panel; Rect is the panel's rectangle in the bar.
using TDrawPanelEvent =
    std::function<void(class TStatusBar* StatusBar, TStatusPanel* Panel, QPainter& Canvas, const TRect& Rect)>;

// A bar of panels, aligned to the bottom of its parent by default. The last panel reaches to
// the bar's right end. With SimplePanel the bar shows SimpleText alone.
class TStatusBar : public TWinControl {
public:
    explicit TStatusBar(TComponent* owner);
    ~TStatusBar() override;
    const char* ClassName() const override { return "TStatusBar"; }

    int PanelCount() const { return int(panels_.size()); }
    TStatusPanel* Panels(int index) const { return panels_.at(size_t(index)); }
    // Appends a new panel owned by the bar's owner.
    TStatusPanel* AddPanel();
    bool SimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool value);
    const std::string& SimpleText() const { return simpleText_; }
    void SetSimpleText(const std::string& value);
    // The rectangle of a panel in the bar.
    TRect PanelRect(int index) const;
    // Draws the bar (what its widget does when it paints).
    void Paint(QPainter& painter);

    TDrawPanelEvent OnDrawPanel;

    void PublishProperties(TPropertyList& properties) override;

private:
    friend class TStatusPanel;
    void InsertPanel(TStatusPanel* panel);
    void RemovePanel(TStatusPanel* panel);

    std::vector<TStatusPanel*> panels_;
    bool simplePanel_ = false;
    std::string simpleText_;
};

// A control that scrolls its children when they reach beyond its client area.
class TScrollBox : public TWinControl {
public:
    explicit TScrollBox(TComponent* owner);
    ~TScrollBox() override;
    const char* ClassName() const override { return "TScrollBox"; }

    QWidget& ClientWidget() const override;
    QScrollArea& Area() const;
    void SetBounds(int left, int top, int width, int height) override;

protected:
    void ControlBoundsChanged(TControl* control) override;

private:
    void UpdateRange();
    QWidget* content_;
};

}  // namespace zelvora
