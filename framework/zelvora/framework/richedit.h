// TRichEdit: a box of formatted text (RTF, read by rtf.h), optionally read-only, with scroll
// bars, and minimum sizes that an aligned layout respects.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zelvora/framework/control.h"
#include "zelvora/framework/rtf.h"

class QTextEdit;

namespace zelvora {

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
const TEnumNames& ScrollStyleNames();

class TRichEdit : public TWinControl {
public:
    explicit TRichEdit(TComponent* owner);
    const char* ClassName() const override { return "TRichEdit"; }

    // The plain text, one line per entry ("Lines.Strings" in a form file).
    std::vector<std::string> Lines() const;
    void SetLines(const std::vector<std::string>& lines);
    // Replaces the content with RTF; text that is not RTF leaves the content as it is.
    TRtfResult LoadRtf(std::string_view rtf);

    bool ReadOnly() const;
    void SetReadOnly(bool value);
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle value);
    // Minimum size ("Constraints.MinWidth", "Constraints.MinHeight"; 0: none).
    int MinWidth() const { return minWidth_; }
    int MinHeight() const { return minHeight_; }
    void SetMinWidth(int value);
    void SetMinHeight(int value);
    // A box that never keeps the focus: the focus leaves it as soon as it arrives (the text can
    // still be scrolled and selected with the mouse).
    bool KeepsFocus() const { return keepsFocus_; }
    void SetKeepsFocus(bool value);

    QTextEdit& Editor() const;

    void PublishProperties(TPropertyList& properties) override;

protected:
    void FontChanged() override;

private:
    TScrollStyle scrollBars_ = ssNone;
    int minWidth_ = 0, minHeight_ = 0;
    bool keepsFocus_ = true;
};

}  // namespace zelvora
