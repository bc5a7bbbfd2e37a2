/*
 * Wraps a QTextEdit as TRichEdit, a windowed control for plain multi-line text that can also load
 * RTF. The editor widget is reached through Editor, and each property maps onto it. A
 * TFocusRefuser filter on the editor and its viewport hands the focus to the window while
 * KeepsFocus is off. SetKeepsFocus drops any focus already held.
 */
#include "zelvora/framework/richedit.h"

#include <QEvent>
#include <QTextEdit>

#include "zelvora/framework/graphics.h"
#include "zelvora/framework/properties.h"

namespace zelvora {

const TEnumNames& ScrollStyleNames() {
    static const TEnumNames names{"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};
    return names;
}

namespace {

// Gives the focus away as soon as the box gets it, when the box must not keep it.
class TFocusRefuser : public QObject {
public:
    // Parenting the filter to the editor makes Qt delete it with the widget.
    explicit TFocusRefuser(TRichEdit& edit) : QObject(&edit.Editor()), edit_(edit) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The focus is moved away after the fact: returning false lets every event, FocusIn
        // included, reach the watched object.
        if (event->type() == QEvent::FocusIn && !edit_.KeepsFocus()) {
            QWidget* window = edit_.Editor().window();
            edit_.Editor().clearFocus();
            if (window) window->setFocus(Qt::OtherFocusReason);  // the window keeps no active control
        }
        return false;
    }

private:
    TRichEdit& edit_;
};

}  // namespace

TRichEdit::TRichEdit(TComponent* owner) : TWinControl(owner, new QTextEdit) {
    SetBounds(0, 0, 185, 89);
    // Pasted or dropped rich text comes in as plain text.
    Editor().setAcceptRichText(false);
    // One filter watches the box and its viewport (clicks give the viewport the focus).
    auto* refuser = new TFocusRefuser(*this);
    Editor().installEventFilter(refuser);
    Editor().viewport()->installEventFilter(refuser);
    // Applies ssNone's policies and wrapping at once, rather than leaving Qt's defaults until the
    // property is set.
    SetScrollBars(ssNone);
}

QTextEdit& TRichEdit::Editor() const { return static_cast<QTextEdit&>(Widget()); }

std::vector<std::string> TRichEdit::Lines() const {
    std::vector<std::string> lines;
    const QString text = Editor().toPlainText();
    // An empty editor gives no lines rather than one empty line, so Lines.Strings is then not
    // stored. "a\nb" gives {"a", "b"}, and a trailing newline adds a final empty line.
    if (text.isEmpty()) return lines;
    for (const QString& line : text.split('\n')) lines.push_back(line.toStdString());
    return lines;
}

void TRichEdit::SetLines(const std::vector<std::string>& lines) {
    QStringList list;
    for (const auto& line : lines) list << QString::fromStdString(line);
    // Joined with '\n', so Lines returns the same list, except that a single empty string comes
    // back as an empty list.
    Editor().setPlainText(list.join('\n'));
}

TRtfResult TRichEdit::LoadRtf(std::string_view rtf) { return zelvora::LoadRtf(*Editor().document(), rtf); }

bool TRichEdit::ReadOnly() const { return Editor().isReadOnly(); }

void TRichEdit::SetReadOnly(bool value) {
    Editor().setReadOnly(value);
    // Read-only text can still be selected and copied with the mouse.
    if (value) Editor().setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void TRichEdit::SetScrollBars(TScrollStyle value) {
    scrollBars_ = value;
    // A horizontal bar also turns wrapping off, so long lines scroll instead of wrapping.
    const bool h = value == ssHorizontal || value == ssBoth, v = value == ssVertical || value == ssBoth;
    Editor().setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    Editor().setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    Editor().setLineWrapMode(h ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
}

void TRichEdit::SetMinWidth(int value) {
    // Negative minimums become 0.
    minWidth_ = std::max(0, value);
    Editor().setMinimumWidth(minWidth_);
}

void TRichEdit::SetMinHeight(int value) {
    minHeight_ = std::max(0, value);
    Editor().setMinimumHeight(minHeight_);
}

void TRichEdit::SetKeepsFocus(bool value) {
    keepsFocus_ = value;
    // The filter acts only on the next FocusIn, so focus held now is dropped here.
    if (!value && Editor().hasFocus()) Editor().clearFocus();
}

void TRichEdit::FontChanged() { Editor().setFont(ToQFont(Font())); }

void TRichEdit::PublishProperties(TPropertyList& p) {
    TWinControl::PublishProperties(p);
    p.Integer("Constraints.MinHeight", [this] { return MinHeight(); }, [this](int v) { SetMinHeight(v); },
              [this] { return MinHeight() != 0; });
    p.Integer("Constraints.MinWidth", [this] { return MinWidth(); }, [this](int v) { SetMinWidth(v); },
              [this] { return MinWidth() != 0; });
    // Font edits write into the control's font, and FontChanged reapplies it to the editor.
    PublishFont(p, EditFont(), [this] { FontChanged(); });
    p.Strings("Lines.Strings", [this] { return Lines(); }, [this](const std::vector<std::string>& v) { SetLines(v); },
              [this] { return !Lines().empty(); });
    // ReadOnly is stored only when true, and KeepsFocus only when false. ScrollBars is stored
    // unless ssNone, and each constraint unless 0.
    p.Boolean("ReadOnly", [this] { return ReadOnly(); }, [this](bool v) { SetReadOnly(v); }, [this] { return ReadOnly(); });
    p.Enumeration<TScrollStyle>("ScrollBars", ScrollStyleNames(), [this] { return ScrollBars(); },
                                [this](TScrollStyle v) { SetScrollBars(v); }, [this] { return ScrollBars() != ssNone; });
    p.Boolean("KeepsFocus", [this] { return KeepsFocus(); }, [this](bool v) { SetKeepsFocus(v); },
              [this] { return !KeepsFocus(); });
}

}  // namespace zelvora
