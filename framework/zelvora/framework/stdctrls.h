// Standard controls: label, buttons (push button, button with a glyph, speed button), check
// box, group box and radio group. Each is a thin class over a Qt widget with the properties,
// events and form-file support the program's windows use.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zelvora/framework/control.h"
#include "zelvora/framework/form.h"
#include "zelvora/framework/graphics.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QShortcut;
class QToolButton;

namespace zelvora {

// A windowless text. With AutoSize (the default) it takes the size of its text; Transparent
// lets what lies beneath show around the letters, else the label fills its rectangle with Color.
class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* owner);
    const char* ClassName() const override { return "TLabel"; }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);

    void PublishProperties(TPropertyList& properties) override;

protected:
    void Paint(QPainter& painter) override;
    void FontChanged() override;
    void ColorChanged() override { Invalidate(); }

private:
    void AdjustSize();

    std::string caption_;
    bool transparent_ = false;
    bool autoSize_ = true;
};

// What a glyph button's Kind sets up: caption, modal result, default or cancel button.
enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkYes, bkNo, bkClose };
const TEnumNames& BitBtnKindNames();

// A push button. A click runs OnClick, then hands ModalResult (when not mrNone) to the form
// the button is on, which ends a modal run. Default: Enter in the button's window presses it;
// Cancel: Escape does.
class TButton : public TWinControl {
public:
    explicit TButton(TComponent* owner);
    ~TButton() override;
    const char* ClassName() const override { return "TButton"; }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value);
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult value) { modalResult_ = value; }
    bool Default() const { return default_; }
    void SetDefault(bool value);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool value);

    void Click() override;

    void PublishProperties(TPropertyList& properties) override;

protected:
    TButton(TComponent* owner, QAbstractButton* button);
    QAbstractButton& Button() const { return *button_; }
    void FontChanged() override;

private:
    std::string caption_;
    TModalResult modalResult_ = mrNone;
    bool default_ = false;
    bool cancel_ = false;
    QAbstractButton* button_;
    std::unique_ptr<QShortcut> enter_, keypadEnter_, escape_;
};

// A small bitmap on a button, stored in the form file as the bytes of a BMP file
// ("Glyph.Data"). Glyphs are drawn with the colour of their bottom-left pixel transparent.
class TGlyph {
public:
    const std::vector<uint8_t>& Data() const { return data_; }
    // Takes the bytes of a BMP file; raises the picture error for bytes that are no bitmap.
    void SetData(std::vector<uint8_t> data);
    const QPixmap& Pixmap() const;
    bool Empty() const { return data_.empty(); }
    void Define(TFiler& filer, const std::string& name, std::function<void()> changed);

private:
    std::vector<uint8_t> data_;
    std::shared_ptr<QPixmap> pixmap_;
};

class TBitBtn : public TButton {
public:
    explicit TBitBtn(TComponent* owner);
    const char* ClassName() const override { return "TBitBtn"; }

    TBitBtnKind Kind() const { return kind_; }
    void SetKind(TBitBtnKind value);
    TGlyph& Glyph() { return glyph_; }
    void GlyphChanged();

    void PublishProperties(TPropertyList& properties) override;
    void DefineProperties(TFiler& filer) override;

private:
    TBitBtnKind kind_ = bkCustom;
    TGlyph glyph_;
};

// A flat tool button with a glyph and a hint (tool bars).
class TSpeedButton : public TWinControl {
public:
    explicit TSpeedButton(TComponent* owner);
    const char* ClassName() const override { return "TSpeedButton"; }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value);
    bool Flat() const { return flat_; }
    void SetFlat(bool value);
    TGlyph& Glyph() { return glyph_; }
    void GlyphChanged();

    void PublishProperties(TPropertyList& properties) override;
    void DefineProperties(TFiler& filer) override;

private:
    QToolButton& Button() const;

    std::string caption_;
    bool flat_ = false;
    TGlyph glyph_;
};

// A check box. OnClick runs when the user clicks it and when Checked changes from code (not
// while the form is being read).
class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* owner);
    const char* ClassName() const override { return "TCheckBox"; }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value);
    bool Checked() const;
    void SetChecked(bool value);

    void PublishProperties(TPropertyList& properties) override;

protected:
    void FontChanged() override;

private:
    QCheckBox& Box() const;
    std::string caption_;
};

// A frame with a caption around other controls; their positions count from its top-left corner.
class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TComponent* owner);
    const char* ClassName() const override { return "TGroupBox"; }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value);

    void PublishProperties(TPropertyList& properties) override;

protected:
    void FontChanged() override;
    QGroupBox& Box() const;

private:
    std::string caption_;
};

// A group box with one radio button per item, one above the other. ItemIndex is the chosen
// item (-1: none). OnClick runs whenever ItemIndex changes, by the user or by code (not while
// the form is being read).
class TRadioGroup : public TGroupBox {
public:
    explicit TRadioGroup(TComponent* owner);
    ~TRadioGroup() override;
    const char* ClassName() const override { return "TRadioGroup"; }

    const std::vector<std::string>& Items() const { return items_; }
    void SetItems(const std::vector<std::string>& value);
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int value);
    // The radio button of an item (for tests and keyboard focus).
    QRadioButton* Button(int index) const;

    void PublishProperties(TPropertyList& properties) override;
    void Loaded() override;
    void SetBounds(int left, int top, int width, int height) override;

protected:
    void FontChanged() override;

private:
    void ArrangeButtons();
    void SyncButtons();

    std::vector<std::string> items_;
    int itemIndex_ = -1;
    std::vector<QRadioButton*> buttons_;
    std::unique_ptr<QButtonGroup> group_;
};

}  // namespace zelvora
