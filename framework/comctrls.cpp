/*
 * Implements three windowed controls on Qt widgets: a tabbed page control whose pages are
 * TTabSheet children, a status bar that paints its own TStatusPanel items, and a scroll box whose
 * content widget is sized to its children. Pages and panels keep a back pointer to their
 * container, while the container keeps the ordered list. The setters and destructors on each side
 * update both, so neither keeps a pointer to a removed partner. TPageControl mirrors its page list
 * into QTabWidget tabs and mutes OnChange for tab changes it makes itself and during loading.
 */
#include "zelvora/framework/comctrls.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <qdrawutil.h>

#include "widgets.h"
#include "zelvora/framework/application.h"
#include "zelvora/framework/properties.h"

namespace zelvora {

// --- pages -------------------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {}

TTabSheet::~TTabSheet() {
    BeginDestruction();
    // Detaching removes this page's tab and clears its parent through SetPageControl while the
    // page is still intact.
    SetPageControl(nullptr);
}

void TTabSheet::SetCaption(const std::string& value) {
    caption_ = value;
    // The tab text is set by position, so pages_ must list the pages in the same order as the
    // tabs.
    if (pageControl_) pageControl_->Tabs().setTabText(PageIndex(), QString::fromStdString(value));
}

void TTabSheet::SetPageControl(TPageControl* value) {
    if (value == pageControl_) return;
    // The old container goes first, so the page's widget leaves that tab widget before the new
    // parent takes it. InsertPage then adds the page as the last tab.
    if (pageControl_) pageControl_->RemovePage(this);
    pageControl_ = value;
    SetParent(value);
    if (value) value->InsertPage(this);
}

int TTabSheet::PageIndex() const {
    if (!pageControl_) return -1;
    auto& pages = pageControl_->pages_;
    // A page that is not listed gives pages_.size(), which RemovePage's range check rejects.
    return int(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

TComponent* TTabSheet::GetParentComponent() const {
    return pageControl_;
}

void TTabSheet::SetParentComponent(TComponent* parent) {
    // Any other kind of parent is ignored, so a sheet read under it is left without a container.
    if (auto* pages = dynamic_cast<TPageControl*>(parent)) SetPageControl(pages);
}

void TTabSheet::PublishProperties(TPropertyList& p) {
    TComponent::PublishProperties(p);
    p.String("Caption", [this] { return Caption(); }, [this](const std::string& v) { SetCaption(v); });
}

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner, new QTabWidget) {
    SetBounds(0, 0, 289, 193);
    QObject::connect(&Tabs(), &QTabWidget::currentChanged, [this] {
        // Ignores changes the control makes itself (changing_) and changes made while loading, and
        // runs the user's handler through Guarded.
        if (!changing_ && !Loading() && OnChange) Guarded([&] { OnChange(this); });
    });
}

TPageControl::~TPageControl() {
    BeginDestruction();
    // Clearing each page's back pointer keeps a page destroyed later from calling RemovePage on
    // this destroyed control.
    for (TTabSheet* page : pages_) page->pageControl_ = nullptr;
    pages_.clear();
}

QTabWidget& TPageControl::Tabs() const {
    return static_cast<QTabWidget&>(Widget());
}

void TPageControl::InsertPage(TTabSheet* page) {
    pages_.push_back(page);
    // addTab on an empty QTabWidget makes the new tab current and emits currentChanged. changing_
    // keeps that signal from reaching OnChange.
    changing_ = true;
    Tabs().addTab(&page->Widget(), QString::fromStdString(page->Caption()));
    changing_ = false;
}

void TPageControl::RemovePage(TTabSheet* page) {
    int index = page->PageIndex();
    // A page that is not in the list, whose index equals PageCount, leaves everything as it is.
    if (index < 0 || index >= PageCount()) return;
    changing_ = true;
    Tabs().removeTab(index);
    changing_ = false;
    // The page is erased only after removeTab, so index names the same page in both lists until
    // then.
    pages_.erase(pages_.begin() + index);
    if (pendingActive_ == page) pendingActive_ = nullptr;
}

TTabSheet* TPageControl::ActivePage() const {
    int index = Tabs().currentIndex();
    return index >= 0 && index < PageCount() ? pages_[size_t(index)] : nullptr;
}

void TPageControl::SetActivePage(TTabSheet* page) {
    // While loading, the pages may not all be inserted yet, so the choice is kept and applied in
    // Loaded.
    if (Loading()) {
        pendingActive_ = page;
        return;
    }
    // A null page, or a page of another control, is ignored.
    if (!page || page->pageControl_ != this) return;
    changing_ = true;
    Tabs().setCurrentIndex(page->PageIndex());
    changing_ = false;
}

int TPageControl::ActivePageIndex() const {
    return Tabs().currentIndex();
}

void TPageControl::SetActivePageIndex(int index) {
    if (index >= 0 && index < PageCount()) SetActivePage(pages_[size_t(index)]);
}

void TPageControl::Loaded() {
    TWinControl::Loaded();
    // Applies the page chosen while loading, now that the pages are in place; the pending pointer
    // is cleared either way.
    if (pendingActive_) SetActivePage(pendingActive_);
    pendingActive_ = nullptr;
}

void TPageControl::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    // A pending sheet destroyed before Loaded is dropped here, so Loaded does not use it.
    if (operation == TOperation::opRemove && component == pendingActive_) pendingActive_ = nullptr;
}

void TPageControl::PublishProperties(TPropertyList& p) {
    TWinControl::PublishProperties(p);
    p.Component("ActivePage", [this]() -> TComponent* { return ActivePage(); },
                [this](TComponent* c) { SetActivePage(dynamic_cast<TTabSheet*>(c)); });
}

// --- status bar --------------------------------------------------------------------------

const TEnumNames& StatusPanelStyleNames() {
    static const TEnumNames names{"psText", "psOwnerDraw"};
    return names;
}

TStatusPanel::TStatusPanel(TComponent* owner) : TComponent(owner) {}

TStatusPanel::~TStatusPanel() {
    BeginDestruction();
    // Leaving the bar also repaints it without this panel.
    if (bar_) bar_->RemovePanel(this);
}

void TStatusPanel::SetText(const std::string& value) {
    text_ = value;
    if (bar_) bar_->Invalidate();
}

void TStatusPanel::SetWidth(int value) {
    width_ = value;
    if (bar_) bar_->Invalidate();
}

void TStatusPanel::SetStyle(TStatusPanelStyle value) {
    style_ = value;
    if (bar_) bar_->Invalidate();
}

int TStatusPanel::Index() const {
    if (!bar_) return -1;
    auto& panels = bar_->panels_;
    return int(std::find(panels.begin(), panels.end(), this) - panels.begin());
}

TComponent* TStatusPanel::GetParentComponent() const {
    return bar_;
}

void TStatusPanel::SetParentComponent(TComponent* parent) {
    // Moving a panel to a bar takes it out of any previous bar (see InsertPanel).
    if (auto* bar = dynamic_cast<TStatusBar*>(parent)) bar->InsertPanel(this);
}

void TStatusPanel::PublishProperties(TPropertyList& p) {
    TComponent::PublishProperties(p);
    p.Enumeration<TStatusPanelStyle>("Style", StatusPanelStyleNames(), [this] { return Style(); },
                                     [this](TStatusPanelStyle v) { SetStyle(v); },
                                     [this] { return style_ != psText; });
    p.String("Text", [this] { return Text(); }, [this](const std::string& v) { SetText(v); },
             [this] { return !text_.empty(); });
    p.Integer("Width", [this] { return Width(); }, [this](int32_t v) { SetWidth(v); });
}

namespace {

class TStatusBarWidget : public TControlWidget {
public:
    explicit TStatusBarWidget(TStatusBar& bar) : TControlWidget(bar), bar_(bar) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Guarded([&] { bar_.Paint(painter); });
    }

private:
    TStatusBar& bar_;
};

}  // namespace

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner, new TStatusBarWidget(*this)) {
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar() {
    BeginDestruction();
    for (TStatusPanel* panel : panels_) panel->bar_ = nullptr;
    panels_.clear();
}

TStatusPanel* TStatusBar::AddPanel() {
    // The new panel is owned by the bar's owner rather than by the bar, which only lists it.
    auto* panel = new TStatusPanel(Owner());
    InsertPanel(panel);
    return panel;
}

void TStatusBar::InsertPanel(TStatusPanel* panel) {
    // A panel is listed in at most one bar at a time.
    if (panel->bar_) panel->bar_->RemovePanel(panel);
    panel->bar_ = this;
    panels_.push_back(panel);
    Invalidate();
}

void TStatusBar::RemovePanel(TStatusPanel* panel) {
    std::erase(panels_, panel);
    panel->bar_ = nullptr;
    Invalidate();
}

void TStatusBar::SetSimplePanel(bool value) {
    simplePanel_ = value;
    Invalidate();
}

void TStatusBar::SetSimpleText(const std::string& value) {
    simpleText_ = value;
    Invalidate();
}

TRect TStatusBar::PanelRect(int index) const {
    int left = 0;
    // Panels sit side by side with a 2-pixel gap, and the last one stretches to the bar's right
    // edge. Example: widths 50 and 80 on a 200-wide bar put panel 1 from 52 to 200, not to 132.
    for (int i = 0; i < index; ++i) left += panels_[size_t(i)]->Width() + 2;
    int right = index == PanelCount() - 1 ? Width() : left + panels_[size_t(index)]->Width();
    // max keeps the rectangle from inverting when the earlier panels already pass the right edge.
    return TRect{left, 2, std::max(left, right), Height()};
}

void TStatusBar::Paint(QPainter& painter) {
    QPalette palette = Widget().palette();
    painter.fillRect(0, 0, Width(), Height(), palette.color(QPalette::Window));
    painter.setFont(ToQFont(Font()));
    painter.setPen(ToQColor(Font().Color));
    auto drawText = [&](const QRect& r, const std::string& text) {
        painter.drawText(r.adjusted(3, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(text));
    };
    // The simple panel replaces all panels with a single line of text.
    if (simplePanel_) {
        drawText(QRect(0, 2, Width(), Height() - 2), simpleText_);
        return;
    }
    for (int i = 0; i < PanelCount(); ++i) {
        TRect r = PanelRect(i);
        QRect q(r.Left, r.Top, r.Width(), r.Height());
        qDrawShadePanel(&painter, q, palette, true, 1);
        TStatusPanel* panel = panels_[size_t(i)];
        if (panel->Style() == psOwnerDraw) {
            if (OnDrawPanel) {
                // The owner-draw handler gets the panel's rectangle in bar coordinates. save and
                // restore undo any pen, font or clip changes it makes before the next panel is
                // drawn.
                painter.save();
                OnDrawPanel(this, panel, painter, r);
                painter.restore();
            }
        } else {
            drawText(q, panel->Text());
        }
    }
}

void TStatusBar::PublishProperties(TPropertyList& p) {
    TWinControl::PublishProperties(p);
    PublishFont(p, EditFont(), [this] { Invalidate(); });
    p.Boolean("SimplePanel", [this] { return SimplePanel(); }, [this](bool v) { SetSimplePanel(v); },
              [this] { return simplePanel_; });
    p.String("SimpleText", [this] { return SimpleText(); }, [this](const std::string& v) { SetSimpleText(v); },
             [this] { return !simpleText_.empty(); });
}

// --- scroll box --------------------------------------------------------------------------

TScrollBox::TScrollBox(TComponent* owner) : TWinControl(owner, new QScrollArea) {
    // Children are placed on content_, not on the scroll area itself, so they scroll with it;
    // ClientWidget returns content_.
    content_ = new TControlWidget(*this);
    Area().setWidget(content_);
    // Not resizable, because UpdateRange sets the size of content_ itself.
    Area().setWidgetResizable(false);
    Area().setFrameShape(QFrame::StyledPanel);
    SetBounds(0, 0, 185, 41);
}

TScrollBox::~TScrollBox() {
    BeginDestruction();
}

QScrollArea& TScrollBox::Area() const {
    return static_cast<QScrollArea&>(Widget());
}

QWidget& TScrollBox::ClientWidget() const {
    return *content_;
}

void TScrollBox::ControlBoundsChanged(TControl* control) {
    // Each move or resize of a child, and each resize of the box, recomputes the scroll range.
    TWinControl::ControlBoundsChanged(control);
    UpdateRange();
}

void TScrollBox::SetBounds(int left, int top, int width, int height) {
    TWinControl::SetBounds(left, top, width, height);
    UpdateRange();
}

// The content reaches to the right and bottom edges of the furthest child, and at least over
// the whole view.
void TScrollBox::UpdateRange() {
    int width = 0, height = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        // Hidden children do not widen the range.
        if (!c->Visible()) continue;
        width = std::max(width, c->Left() + c->Width());
        height = std::max(height, c->Top() + c->Height());
    }
    // maximumViewportSize is the view without scroll bars. Example: children reaching 300x100 in a
    // 200x150 view need only a horizontal bar. If that bar is 16 pixels high, the view height
    // becomes 134 and content_ becomes 300x134.
    QSize view = Area().maximumViewportSize();
    bool horizontal = width > view.width();
    bool vertical = height > view.height();
    // A scroll bar takes room from the other direction.
    if (horizontal) view.rheight() -= Area().horizontalScrollBar()->sizeHint().height();
    if (vertical) view.rwidth() -= Area().verticalScrollBar()->sizeHint().width();
    content_->resize(std::max(width, view.width()), std::max(height, view.height()));
}

}  // namespace zelvora
