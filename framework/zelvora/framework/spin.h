// TSpinEdit: an integer field with up and down arrow buttons.
//
// The value is the integer parse of the text (an optional sign and digits); text that is no
// integer (empty, a lone sign, "1.5") reads as MinValue. Reading never clamps: "-99999" is
// -99999 even with MinValue -9999. When the field loses the focus, a value outside MinValue to
// MaxValue is clamped and written back as text (a change like any other). The up and down
// arrow keys and the two buttons add or subtract Increment, clamped to the range; a held button
// repeats after 400 ms, then every 100 ms. Typed characters other than digits, "+", "-", the
// decimal separator and control characters (Enter excepted) are refused with a beep. Every
// change of the text, typed or stepped or set, runs OnChange (not while the form is read).
#pragma once

#include <string>

#include "zelvora/framework/control.h"

class QLineEdit;
class QToolButton;

namespace zelvora {

class TSpinEdit : public TWinControl {
public:
    explicit TSpinEdit(TComponent* owner);
    ~TSpinEdit() override;
    const char* ClassName() const override { return "TSpinEdit"; }

    int32_t Value() const;
    // Writes the value, clamped to the range, as the text.
    void SetValue(int32_t value);
    std::string Text() const;
    void SetText(const std::string& value);
    int32_t MinValue() const { return minValue_; }
    void SetMinValue(int32_t value) { minValue_ = value; }
    int32_t MaxValue() const { return maxValue_; }
    void SetMaxValue(int32_t value) { maxValue_ = value; }
    int32_t Increment() const { return increment_; }
    void SetIncrement(int32_t value) { increment_ = value; }
    int MaxLength() const;
    void SetMaxLength(int value);

    // The value within the range (the range is ignored when MinValue equals MaxValue).
    int32_t CheckValue(int32_t value) const;
    void UpClick();
    void DownClick();

    QLineEdit& Editor() const { return *edit_; }
    QToolButton& UpButton() const { return *up_; }
    QToolButton& DownButton() const { return *down_; }

    TSenderEvent OnChange;

    void PublishProperties(TPropertyList& properties) override;
    void SetBounds(int left, int top, int width, int height) override;

protected:
    void FontChanged() override;

private:
    class Filter;
    friend class Filter;
    bool EditorEvent(QEvent& event);
    void ArrangeParts();

    QLineEdit* edit_;
    QToolButton* up_;
    QToolButton* down_;
    Filter* filter_;
    int32_t minValue_ = 0;
    int32_t maxValue_ = 0;
    int32_t increment_ = 1;
};

// The integer a spin edit's text stands for, or fallback when it is none.
int32_t SpinTextValue(const std::string& text, int32_t fallback);

}  // namespace zelvora
