/*
 * A numeric edit box made of a QLineEdit and two arrow QToolButtons inside the control's widget.
 * The text holds the value: Value parses it with SpinTextValue. SetValue, the arrows and the
 * Up/Down keys write it back after CheckValue clamps it to MinValue..MaxValue. A Filter object
 * routes the editor's events to EditorEvent, which filters typed keys and re-checks the value when
 * focus leaves. Text changes raise OnChange except while loading.
 */
#include "zelvora/framework/spin.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>

#include "zelvora/framework/application.h"
#include "zelvora/framework/dialogs.h"
#include "zelvora/framework/graphics.h"
#include "zelvora/framework/properties.h"

namespace zelvora {

// Parses an optional sign and decimal digits; empty text, a lone sign, any other character or a
// value outside int32 give fallback. The loop limit INT32_MAX + 1 lets "-2147483648" through,
// while "2147483648" passes the loop and is refused at the final check.
int32_t SpinTextValue(const std::string& text, int32_t fallback) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return fallback;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return fallback;
        value = value * 10 + (text[i] - '0');
        if (value > int64_t(INT32_MAX) + 1) return fallback;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return fallback;
    return int32_t(value);
}

// Forwards every event of the line edit to EditorEvent; returning true keeps the event from
// reaching the editor.
class TSpinEdit::Filter : public QObject {
public:
    explicit Filter(TSpinEdit& spin) : spin_(spin) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override { return spin_.EditorEvent(*event); }

private:
    TSpinEdit& spin_;
};

TSpinEdit::TSpinEdit(TComponent* owner) : TWinControl(owner) {
    QWidget& box = Widget();
    edit_ = new QLineEdit(&box);
    up_ = new QToolButton(&box);
    down_ = new QToolButton(&box);
    filter_ = new Filter(*this);
    edit_->installEventFilter(filter_);
    edit_->setText("0");
    // Focus given to the control goes to the editor.
    box.setFocusProxy(edit_);
    box.setFocusPolicy(Qt::StrongFocus);
    for (QToolButton* button : {up_, down_}) {
        button->setArrowType(button == up_ ? Qt::UpArrow : Qt::DownArrow);
        // The arrows never take focus; pressing one moves focus to the editor. Held down, a button
        // repeats clicked every 100 ms after 400 ms.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
        button->setAutoRepeatDelay(400);
        button->setAutoRepeatInterval(100);
        QObject::connect(button, &QToolButton::pressed, [this] { edit_->setFocus(); });
    }
    QObject::connect(up_, &QToolButton::clicked, [this] { Guarded([&] { UpClick(); }); });
    QObject::connect(down_, &QToolButton::clicked, [this] { Guarded([&] { DownClick(); }); });
    QObject::connect(edit_, &QLineEdit::textChanged, [this] {
        // Fires on every text change, including those made by SetValue and the arrows, but not
        // during loading.
        if (!Loading() && OnChange) Guarded([&] { OnChange(this); });
    });
    SetBounds(0, 0, 121, 22);
}

TSpinEdit::~TSpinEdit() {
    BeginDestruction();
    // The filter has no QObject parent, so it is deleted here.
    delete filter_;
}

int32_t TSpinEdit::Value() const {
    // Text that does not parse yields MinValue.
    return SpinTextValue(Text(), minValue_);
}

void TSpinEdit::SetValue(int32_t value) {
    SetText(std::to_string(CheckValue(value)));
}

std::string TSpinEdit::Text() const {
    return edit_->text().toStdString();
}

void TSpinEdit::SetText(const std::string& value) {
    edit_->setText(QString::fromStdString(value));
}

int TSpinEdit::MaxLength() const {
    int length = edit_->maxLength();
    // 32767 is QLineEdit's default maximum and is shown as 0; SetMaxLength maps 0 or less back to
    // it.
    return length == 32767 ? 0 : length;  // Qt's "no limit"
}

void TSpinEdit::SetMaxLength(int value) {
    edit_->setMaxLength(value > 0 ? value : 32767);
}

int32_t TSpinEdit::CheckValue(int32_t value) const {
    // Equal bounds, including both 0, turn range checking off.
    if (maxValue_ == minValue_) return value;
    return std::clamp(value, minValue_, maxValue_);
}

void TSpinEdit::UpClick() {
    // Summed in 64 bits, so INT32_MAX plus an increment of 1 becomes INT32_MAX instead of
    // wrapping; CheckValue then applies the bounds.
    SetValue(int32_t(std::clamp<int64_t>(int64_t(Value()) + increment_, INT32_MIN, INT32_MAX)));
}

void TSpinEdit::DownClick() {
    SetValue(int32_t(std::clamp<int64_t>(int64_t(Value()) - increment_, INT32_MIN, INT32_MAX)));
}

bool TSpinEdit::EditorEvent(QEvent& event) {
    if (event.type() == QEvent::FocusOut) {
        int32_t value = Value();
        // The text is rewritten only when the value lies outside the bounds; returning false lets
        // the editor handle the focus loss as well.
        if (CheckValue(value) != value) SetValue(value);
        return false;
    }
    if (event.type() != QEvent::KeyPress) return false;
    auto& key = static_cast<QKeyEvent&>(event);
    if (key.key() == Qt::Key_Up) {
        UpClick();
        return true;
    }
    if (key.key() == Qt::Key_Down) {
        DownClick();
        return true;
    }
    // Keys without text, such as arrows and function keys, reach the editor unchanged.
    QString text = key.text();
    if (text.isEmpty()) return false;
    QChar c = text.at(0);
    QChar separator = QLocale().decimalPoint().isEmpty() ? QChar('.') : QLocale().decimalPoint().at(0);
    bool control = c.unicode() < 0x20 || c.unicode() == 0x7F;
    // Digits, signs, the locale's decimal separator and control characters other than carriage
    // return are let through; anything else beeps and is swallowed.
    bool valid = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == separator || (control && c != '\r');
    if (valid) return false;
    MessageBeep();
    return true;
}

void TSpinEdit::SetBounds(int left, int top, int width, int height) {
    TWinControl::SetBounds(left, top, width, height);
    ArrangeParts();
}

// The buttons are 15 pixels wide at the right. Up takes the lower half of the height and down the
// rest, so a height of 23 gives 11 and 12.
void TSpinEdit::ArrangeParts() {
    int buttonWidth = 15;
    int half = Height() / 2;
    edit_->setGeometry(0, 0, std::max(0, Width() - buttonWidth), Height());
    up_->setGeometry(Width() - buttonWidth, 0, buttonWidth, half);
    down_->setGeometry(Width() - buttonWidth, half, buttonWidth, Height() - half);
}

void TSpinEdit::FontChanged() {
    edit_->setFont(ToQFont(Font()));
}

void TSpinEdit::PublishProperties(TPropertyList& p) {
    TWinControl::PublishProperties(p);
    p.Integer("Increment", [this] { return Increment(); }, [this](int32_t v) { SetIncrement(v); },
              [this] { return increment_ != 1; });
    p.Integer("MaxLength", [this] { return MaxLength(); }, [this](int32_t v) { SetMaxLength(v); });
    p.Integer("MaxValue", [this] { return MaxValue(); }, [this](int32_t v) { SetMaxValue(v); });
    p.Integer("MinValue", [this] { return MinValue(); }, [this](int32_t v) { SetMinValue(v); });
    p.Integer("Value", [this] { return Value(); }, [this](int32_t v) { SetValue(v); });
}

}  // namespace zelvora
