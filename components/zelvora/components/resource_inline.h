// TqlxResourceInline: a component that carries a block of bytes in its form's stored
// properties, as the byte-block property "Data".
//
// "Data" holds one length byte L, L signature characters, then the stream's whole content. The
// writer always writes the 63-character signature below; the reader accepts any signature that
// contains "Quenbrooke" and loads the rest into the stream at its current position (then
// rewinds it). Anything else puts the text "Corrupt resource data." into the stream instead;
// reading never raises.
#pragma once

#include <string_view>

#include "zelvora/framework/component.h"
#include "zelvora/stream.h"

namespace zelvora {

// The holder of the bytes: one contiguous memory block (owner code and descendants read its
// memory directly).
class TqlxResource {
public:
    TMemoryStream Stream;
};

class TqlxResourceInline : public TComponent {
public:
    static constexpr std::string_view kSignature = "qlxResourceInline - Stream header 1997, 1998, 1999 Quenbrooke  ";
    static constexpr std::string_view kSignatureMark = "Quenbrooke";
    static constexpr std::string_view kCorruptData = "Corrupt resource data.";

    explicit TqlxResourceInline(TComponent* owner);
    ~TqlxResourceInline() override;
    const char* ClassName() const override { return "TqlxResourceInline"; }

    TqlxResource* Resource() const { return resource_.get(); }
    // Copies the whole content of value's stream (from its first byte) into this stream at its
    // current position; the bytes beyond the copied range stay. None leaves the stream as it is.
    void SetResource(TqlxResource* value);
    TMemoryStream& Stream() const { return resource_->Stream; }

    void DefineProperties(TFiler& filer) override;

protected:
    void ReadData(TStream& block);
    void WriteData(TStream& out);

private:
    std::unique_ptr<TqlxResource> resource_;
};

}  // namespace zelvora
