/*
 * Keeps a TqlxResource whose memory stream travels in the form stream as the binary property
 * "Data". The data is written as a length byte, the signature and then the raw bytes. ReadData
 * checks that header and, on a mismatch, replaces the stream's contents with a fixed corrupt-data
 * block instead of throwing.
 */
#include "zelvora/components/resource_inline.h"

#include <string>
#include <vector>

#include "zelvora/framework/formstream.h"

namespace zelvora {

TqlxResourceInline::TqlxResourceInline(TComponent* owner)
    : TComponent(owner), resource_(std::make_unique<TqlxResource>()) {}

TqlxResourceInline::~TqlxResourceInline() {
    BeginDestruction();
}

void TqlxResourceInline::SetResource(TqlxResource* value) {
    // A null resource or an empty stream leaves the current data untouched.
    if (!value) return;
    TMemoryStream& source = value->Stream;
    if (source.Size() == 0) return;
    // A copy first: the source may be this very stream.
    std::vector<uint8_t> bytes(source.Memory(), source.Memory() + source.Size());
    Stream().WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

void TqlxResourceInline::DefineProperties(TFiler& filer) {
    TComponent::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "Data", [this](TStream& block) { ReadData(block); }, [this](TStream& out) { WriteData(out); }, true);
}

void TqlxResourceInline::WriteData(TStream& out) {
    // For a signature of n bytes, the header is n+1 bytes: n itself, then the signature.
    uint8_t header[1 + kSignature.size()];
    header[0] = uint8_t(kSignature.size());
    std::copy(kSignature.begin(), kSignature.end(), header + 1);
    out.WriteBuffer(header, sizeof header);
    TMemoryStream& stream = Stream();
    out.WriteBuffer(stream.Memory(), stream.Size());
}

void TqlxResourceInline::ReadData(TStream& block) {
    TMemoryStream& stream = Stream();
    // A rejected block leaves the stream holding exactly kCorruptData, rewound to position 0.
    auto reject = [&] {
        stream.SetSize(int64_t(kCorruptData.size()));
        stream.SetPosition(0);
        stream.WriteBuffer(kCorruptData.data(), int64_t(kCorruptData.size()));
        stream.SetPosition(0);
    };
    uint8_t length;
    // The header is rejected when the length byte is missing or the block is shorter than the
    // length it announces.
    if (block.Read(&length, 1) != 1 || block.Remaining() < length) return reject();
    std::string signature(length, '\0');
    block.ReadBuffer(signature.data(), length);
    // The signature only has to contain kSignatureMark, not equal it exactly.
    if (signature.find(kSignatureMark) == std::string::npos) return reject();
    // A valid header with no data after it leaves the stream as it was.
    if (block.Remaining() > 0) {
        stream.CopyFrom(block, block.Remaining());
        stream.SetPosition(0);
    }
}

}  // namespace zelvora
