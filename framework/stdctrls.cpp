/*
 * Wraps Qt widgets as framework controls and publishes their properties for form streaming: a
 * painted label, push buttons with modal results and Return/Escape shortcuts, glyph buttons, a
 * check box, a group box and a radio group. Each setter stores the value and updates the Qt
 * widget, and Qt signals reach Click through Guarded. TGlyph keeps the raw bitmap bytes read from
 * a form, plus a pixmap made from them with the background colour cut out. TRadioGroup keeps one
 * QRadioButton per item in an exclusive QButtonGroup, with each button's id equal to its item
 * index.
 */
#include "zelvora/framework/stdctrls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QToolButton>

#include "zelvora/framework/application.h"
#include "zelvora/framework/formstream.h"
#include "zelvora/framework/image.h"
#include "zelvora/framework/properties.h"
#include "zelvora/imaging/bitmap.h"

namespace zelvora {

namespace {

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

void PublishCaption(TPropertyList& p, std::function<std::string()> get, std::function<void(const std::string&)> set) {
    p.String("Caption", std::move(get), std::move(set));
}

}  // namespace

// --- TLabel ------------------------------------------------------------------------------

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 65, 13);
}

void TLabel::SetCaption(const std::string& value) {
    caption_ = value;
    AdjustSize();
    Invalidate();
}

void TLabel::SetTransparent(bool value) {
    transparent_ = value;
    Invalidate();
}

void TLabel::SetAutoSize(bool value) {
    autoSize_ = value;
    AdjustSize();
}

void TLabel::FontChanged() {
    AdjustSize();
    Invalidate();
}

void TLabel::AdjustSize() {
    if (!autoSize_) return;
    QFontMetrics metrics(ToQFont(Font()));
    // Measured with mnemonic handling, so an '&' that marks a shortcut adds no width; the height
    // is at least one line, so an empty caption still has height.
    QRect r = metrics.boundingRect(QRect(0, 0, 10000, 10000), Qt::TextShowMnemonic, Text(caption_));
    SetBounds(Left(), Top(), r.width(), std::max(r.height(), metrics.height()));
}

void TLabel::Paint(QPainter& painter) {
    // A transparent label leaves the parent's painting under the text.
    if (!transparent_) painter.fillRect(0, 0, Width(), Height(), ToQColor(Color()));
    painter.setFont(ToQFont(Font()));
    painter.setPen(ToQColor(Font().Color));
    painter.drawText(QRect(0, 0, Width(), Height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic,
                     Text(caption_));
}

void TLabel::PublishProperties(TPropertyList& p) {
    TGraphicControl::PublishProperties(p);
    p.Boolean("AutoSize", [this] { return AutoSize(); }, [this](bool v) { SetAutoSize(v); },
              [this] { return !autoSize_; });
    PublishCaption(p, [this] { return Caption(); }, [this](const std::string& v) { SetCaption(v); });
    PublishColor(p);
    PublishFont(p, EditFont(), [this] { FontChanged(); });
    p.Boolean("Transparent", [this] { return Transparent(); }, [this](bool v) { SetTransparent(v); },
              [this] { return transparent_; });
}

// --- TButton -----------------------------------------------------------------------------

const TEnumNames& BitBtnKindNames() {
    // Names follow the same order as the setups table in TBitBtn::SetKind.
    static const TEnumNames names{"bkCustom", "bkOK", "bkCancel", "bkYes", "bkNo", "bkClose"};
    return names;
}

TButton::TButton(TComponent* owner) : TButton(owner, new QPushButton) {}

// button_ is the control's own widget; both constructors route its clicked signal to Click.
TButton::TButton(TComponent* owner, QAbstractButton* button) : TWinControl(owner, button), button_(button) {
    SetBounds(0, 0, 75, 25);
    button_->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(button_, &QAbstractButton::clicked, [this] { Guarded([&] { Click(); }); });
}

TButton::~TButton() {
    BeginDestruction();
}

void TButton::SetCaption(const std::string& value) {
    caption_ = value;
    button_->setText(Text(value));
}

void TButton::FontChanged() {
    button_->setFont(ToQFont(Font()));
}

void TButton::SetDefault(bool value) {
    default_ = value;
    // Old shortcuts are dropped first, so repeated calls never leave two sets active.
    enter_.reset();
    keypadEnter_.reset();
    // Only a QPushButton has a default flag; other button widgets get just the shortcuts.
    if (auto* push = dynamic_cast<QPushButton*>(button_)) push->setDefault(value);
    if (!value) return;
    auto press = [this] {
        if (button_->isEnabled() && button_->isVisible()) button_->click();
    };
    // Return and keypad Enter anywhere in the window click the button, but only while it is
    // enabled and visible.
    enter_ = std::make_unique<QShortcut>(QKeySequence(Qt::Key_Return), button_, press, Qt::WindowShortcut);
    keypadEnter_ = std::make_unique<QShortcut>(QKeySequence(Qt::Key_Enter), button_, press, Qt::WindowShortcut);
}

void TButton::SetCancel(bool value) {
    cancel_ = value;
    escape_.reset();
    if (!value) return;
    // Escape anywhere in the window clicks the button under the same enabled and visible
    // condition.
    escape_ = std::make_unique<QShortcut>(
        QKeySequence(Qt::Key_Escape), button_,
        [this] {
            if (button_->isEnabled() && button_->isVisible()) button_->click();
        },
        Qt::WindowShortcut);
}

void TButton::Click() {
    TWinControl::Click();
    // After the click handlers have run, a modal result other than mrNone is handed to the form
    // holding the button.
    if (modalResult_ == mrNone) return;
    if (TForm* form = GetParentForm(this)) form->SetModalResult(modalResult_);
}

void TButton::PublishProperties(TPropertyList& p) {
    TWinControl::PublishProperties(p);
    p.Boolean("Cancel", [this] { return Cancel(); }, [this](bool v) { SetCancel(v); }, [this] { return cancel_; });
    PublishCaption(p, [this] { return Caption(); }, [this](const std::string& v) { SetCaption(v); });
    p.Boolean("Default", [this] { return Default(); }, [this](bool v) { SetDefault(v); }, [this] { return default_; });
    PublishFont(p, EditFont(), [this] { FontChanged(); });
    p.Integer("ModalResult", [this] { return ModalResult(); }, [this](int32_t v) { SetModalResult(v); },
              [this] { return modalResult_ != mrNone; });
}

// --- glyphs ------------------------------------------------------------------------------

void TGlyph::SetData(std::vector<uint8_t> data) {
    // A new pixmap replaces the shared one; empty or undecodable data leave it null, so no icon is
    // shown.
    auto pixmap = std::make_shared<QPixmap>();
    if (!data.empty()) {
        TBitmap bitmap;
        TBytesStream stream(data.data(), int64_t(data.size()));
        bitmap.LoadFromStream(stream);
        QImage image = ToQImage(bitmap);
        if (!image.isNull()) {
            // The bottom-left pixel's colour is the background: every pixel with the same RGB
            // becomes fully transparent, whatever its alpha.
            QImage alpha = image.convertToFormat(QImage::Format_ARGB32);
            QRgb transparent = image.pixel(0, image.height() - 1);
            for (int y = 0; y < alpha.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(alpha.scanLine(y));
                for (int x = 0; x < alpha.width(); ++x)
                    if ((row[x] & 0xFFFFFF) == (transparent & 0xFFFFFF)) row[x] = 0;
            }
            *pixmap = QPixmap::fromImage(alpha);
        }
    }
    data_ = std::move(data);
    pixmap_ = std::move(pixmap);
}

const QPixmap& TGlyph::Pixmap() const {
    static const QPixmap none;
    // Without a pixmap, an empty static one is returned, so callers always get a valid reference.
    return pixmap_ ? *pixmap_ : none;
}

void TGlyph::Define(TFiler& filer, const std::string& name, std::function<void()> changed) {
    filer.DefineBinaryProperty(
        name,
        [this, changed](TStream& s) {
            // The whole stream is the glyph's bitmap data; after loading, changed lets the owner
            // refresh its icon.
            std::vector<uint8_t> bytes(size_t(s.Size()));
            s.ReadBuffer(bytes.data(), s.Size());
            SetData(std::move(bytes));
            changed();
        },
        [this](TStream& s) { s.WriteBuffer(data_.data(), int64_t(data_.size())); }, !data_.empty());
}

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner) {}

void TBitBtn::SetKind(TBitBtnKind value) {
    kind_ = value;
    struct Setup {
        const char* caption;
        TModalResult result;
    };
    static const Setup setups[] = {{"", mrNone},       {"OK", mrOk},     {"Cancel", mrCancel},
                                   {"&Yes", mrYes}, {"&No", mrNo}, {"&Close", mrNone}};
    // bkCustom keeps the caption, modal result, Default and Cancel as they are; every other kind
    // indexes setups.
    if (value == bkCustom) return;
    SetCaption(setups[value].caption);
    SetModalResult(setups[value].result);
    // OK and Yes also become the Return button, and Cancel and No the Escape button.
    if (value == bkOK || value == bkYes) SetDefault(true);
    if (value == bkCancel || value == bkNo) SetCancel(true);
}

void TBitBtn::GlyphChanged() {
    Button().setIcon(QIcon(glyph_.Pixmap()));
    // The icon is shown at the bitmap's own size; an empty glyph leaves the previous icon size.
    if (!glyph_.Empty()) Button().setIconSize(glyph_.Pixmap().size());
}

void TBitBtn::PublishProperties(TPropertyList& p) {
    TButton::PublishProperties(p);
    p.Enumeration<TBitBtnKind>("Kind", BitBtnKindNames(), [this] { return Kind(); },
                               [this](TBitBtnKind v) { SetKind(v); }, [this] { return kind_ != bkCustom; });
}

void TBitBtn::DefineProperties(TFiler& filer) {
    TButton::DefineProperties(filer);
    glyph_.Define(filer, "Glyph.Data", [this] { GlyphChanged(); });
}

// --- TSpeedButton ------------------------------------------------------------------------

TSpeedButton::TSpeedButton(TComponent* owner) : TWinControl(owner, new QToolButton) {
    SetBounds(0, 0, 23, 22);
    Button().setAutoRaise(false);
    Button().setToolButtonStyle(Qt::ToolButtonIconOnly);
    Button().setFocusPolicy(Qt::NoFocus);
    QObject::connect(&Button(), &QToolButton::clicked, [this] { Guarded([&] { Click(); }); });
}

QToolButton& TSpeedButton::Button() const {
    return static_cast<QToolButton&>(Widget());
}

void TSpeedButton::SetCaption(const std::string& value) {
    caption_ = value;
    Button().setText(Text(value));
    // Without a caption only the icon is shown; with one, the text goes beside it.
    Button().setToolButtonStyle(value.empty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

void TSpeedButton::SetFlat(bool value) {
    flat_ = value;
    // Flat maps to Qt auto-raise, which draws the frame only under the mouse.
    Button().setAutoRaise(value);
}

void TSpeedButton::GlyphChanged() {
    Button().setIcon(QIcon(glyph_.Pixmap()));
    if (!glyph_.Empty()) Button().setIconSize(glyph_.Pixmap().size());
}

void TSpeedButton::PublishProperties(TPropertyList& p) {
    TWinControl::PublishProperties(p);
    PublishCaption(p, [this] { return Caption(); }, [this](const std::string& v) { SetCaption(v); });
    p.Boolean("Flat", [this] { return Flat(); }, [this](bool v) { SetFlat(v); }, [this] { return flat_; });
}

void TSpeedButton::DefineProperties(TFiler& filer) {
    TWinControl::DefineProperties(filer);
    glyph_.Define(filer, "Glyph.Data", [this] { GlyphChanged(); });
}

// --- TCheckBox ---------------------------------------------------------------------------

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner, new QCheckBox) {
    SetBounds(0, 0, 97, 17);
    // toggled fires for changes made by SetChecked as well as by the user, but not during loading,
    // so streamed values raise no Click.
    QObject::connect(&Box(), &QCheckBox::toggled, [this] {
        if (!Loading()) Guarded([&] { Click(); });
    });
}

QCheckBox& TCheckBox::Box() const {
    return static_cast<QCheckBox&>(Widget());
}

void TCheckBox::SetCaption(const std::string& value) {
    caption_ = value;
    Box().setText(Text(value));
}

bool TCheckBox::Checked() const {
    return Box().isChecked();
}

void TCheckBox::SetChecked(bool value) {
    Box().setChecked(value);
}

void TCheckBox::FontChanged() {
    Box().setFont(ToQFont(Font()));
}

void TCheckBox::PublishProperties(TPropertyList& p) {
    TWinControl::PublishProperties(p);
    PublishCaption(p, [this] { return Caption(); }, [this](const std::string& v) { SetCaption(v); });
    p.Boolean("Checked", [this] { return Checked(); }, [this](bool v) { SetChecked(v); }, [this] { return Checked(); });
    PublishFont(p, EditFont(), [this] { FontChanged(); });
}

// --- TGroupBox and TRadioGroup -----------------------------------------------------------

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner, new QGroupBox) {
    SetBounds(0, 0, 185, 105);
}

QGroupBox& TGroupBox::Box() const {
    return static_cast<QGroupBox&>(Widget());
}

void TGroupBox::SetCaption(const std::string& value) {
    caption_ = value;
    Box().setTitle(Text(value));
}

void TGroupBox::FontChanged() {
    Box().setFont(ToQFont(Font()));
}

void TGroupBox::PublishProperties(TPropertyList& p) {
    TWinControl::PublishProperties(p);
    PublishCaption(p, [this] { return Caption(); }, [this](const std::string& v) { SetCaption(v); });
    PublishFont(p, EditFont(), [this] { FontChanged(); });
}

// The button group has no QObject parent and is owned by group_; a click reports the button id,
// which equals the item index.
TRadioGroup::TRadioGroup(TComponent* owner) : TGroupBox(owner), group_(std::make_unique<QButtonGroup>()) {
    group_->setExclusive(true);
    QObject::connect(group_.get(), &QButtonGroup::idClicked, [this](int id) { Guarded([&] { SetItemIndex(id); }); });
}

TRadioGroup::~TRadioGroup() {
    BeginDestruction();
}

void TRadioGroup::SetItems(const std::vector<std::string>& value) {
    items_ = value;
    // Old buttons are deleted before new ones are made with ids 0..n-1, each taking the current
    // font.
    for (QRadioButton* b : buttons_) delete b;
    buttons_.clear();
    for (size_t i = 0; i < items_.size(); ++i) {
        auto* button = new QRadioButton(Text(items_[i]), &Box());
        button->setFont(ToQFont(Font()));
        group_->addButton(button, int(i));
        buttons_.push_back(button);
        button->show();
    }
    // During loading the index is left alone, since ItemIndex may be read before Items; Loaded
    // checks it.
    if (!Loading() && itemIndex_ >= int(items_.size())) itemIndex_ = -1;
    if (!Loading()) SyncButtons();
    ArrangeButtons();
}

void TRadioGroup::SetItemIndex(int value) {
    if (Loading()) {
        // The items may come later in the form file: Loaded checks the index.
        itemIndex_ = value;
        return;
    }
    // An out-of-range index means no selection; an unchanged index raises no Click.
    if (value < -1 || value >= int(items_.size())) value = -1;
    if (value == itemIndex_) return;
    itemIndex_ = value;
    SyncButtons();
    Click();
}

void TRadioGroup::SyncButtons() {
    if (itemIndex_ >= 0) {
        // A non-negative itemIndex_ is always below buttons_.size() here, as SetItemIndex,
        // SetItems and Loaded keep it in range.
        buttons_[size_t(itemIndex_)]->setChecked(true);
    } else if (QAbstractButton* checked = group_->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // turned off around the change.
        group_->setExclusive(false);
        checked->setChecked(false);
        group_->setExclusive(true);
    }
}

void TRadioGroup::Loaded() {
    TGroupBox::Loaded();
    if (itemIndex_ < -1 || itemIndex_ >= int(items_.size())) itemIndex_ = -1;
    SyncButtons();
}

QRadioButton* TRadioGroup::Button(int index) const {
    return index >= 0 && index < int(buttons_.size()) ? buttons_[size_t(index)] : nullptr;
}

void TRadioGroup::SetBounds(int left, int top, int width, int height) {
    TGroupBox::SetBounds(left, top, width, height);
    ArrangeButtons();
}

void TRadioGroup::FontChanged() {
    TGroupBox::FontChanged();
    for (QRadioButton* b : buttons_) b->setFont(ToQFont(Font()));
    ArrangeButtons();
}

// The buttons share the height below the caption in equal rows.
void TRadioGroup::ArrangeButtons() {
    if (buttons_.empty()) return;
    int top = QFontMetrics(ToQFont(Font())).height();
    int rows = int(buttons_.size());
    // For example, height 105, a caption font height of 13 and three items give rows of (105 - 13
    // - 4) / 3 = 29 at y 13, 42 and 71, each 8 pixels in and Width - 12 wide.
    int rowHeight = std::max(1, (Height() - top - 4) / rows);
    for (int i = 0; i < rows; ++i)
        buttons_[size_t(i)]->setGeometry(8, top + i * rowHeight, std::max(0, Width() - 12), rowHeight);
}

void TRadioGroup::PublishProperties(TPropertyList& p) {
    TGroupBox::PublishProperties(p);
    p.Strings("Items", [this] { return Items(); }, [this](const std::vector<std::string>& v) { SetItems(v); });
    p.Integer("ItemIndex", [this] { return ItemIndex(); }, [this](int32_t v) { SetItemIndex(v); });
}

}  // namespace zelvora
