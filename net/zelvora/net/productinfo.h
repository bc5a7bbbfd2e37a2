// The product-information document: a 632-byte record (version on offer, its web page and
// download, how long the Get button rests) optionally followed by a block of rich text.
//
//   offset size  content (integers little-endian 32-bit signed)
//        0    4  status: above 0 and no download offered: "This is the latest version."
//       52    4  major version      56  4  minor version     60  32  version suffix
//       92    8  expiry (IEEE double: days since 1899-12-30, local time)
//      383   81  web page address   464 81  download file name   545 81  download address
//      628    4  seconds the Get button stays disabled after a check
//      632   24  block header: kind (lowest byte 2 = rich text), data length, header length,
//                minimum height and width of the text box; the data start at 632 + header length
// Strings are one length byte and the characters; a length longer than the field allows is cut
// to the field. The reader is a pure function: bytes in, record and text block out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvora {

constexpr size_t kProductInfoRecordSize = 632;
constexpr size_t kProductInfoHeaderSize = 24;
// Documents are read up to this size; anything beyond is ignored.
constexpr size_t kProductInfoMaxSize = 16u << 20;

using TProductInfoBytes = std::array<uint8_t, kProductInfoRecordSize>;

struct TProductInfoRecord {
    int32_t Status = 0;
    int32_t Major = 0, Minor = 0;
    std::string Suffix;
    double Expiry = 0;
    std::string WebPage, DownloadName, DownloadAddress;
    int32_t Delay = 0;
};

struct TRichTextBlock {
    int32_t MinHeight = 0, MinWidth = 0;
    std::string Data;  // RTF
};

struct TProductInfoDocument {
    TProductInfoBytes Raw{};  // the record bytes now in effect
    TProductInfoRecord Record;
    bool Expired = false;                 // the file is to be deleted; no text is shown
    std::optional<TRichTextBlock> Text;   // present when the document carries a readable block
};

TProductInfoRecord DecodeProductInfoRecord(const TProductInfoBytes& raw);

// Reads a document over the record in effect (a short document replaces only as many bytes as
// it has). now is the local date-time in the expiry's unit.
TProductInfoDocument ReadProductInfo(const TProductInfoBytes& previous, std::string_view bytes, double now);

// The local date-time now, in days since 1899-12-30 with the time of day as fraction.
double LocalDateTimeNow();
// A calendar date and time in that unit, and back ("YYYY-MM-DD HH:MM:SS").
double EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
std::string FormatDateTime(double dateTime);

// What the record makes of the Go to site and Download buttons.
struct TProductInfoButtons {
    bool GotoSite = false;
    bool Download = false;
    std::string DownloadHint;
};
TProductInfoButtons ProductInfoButtons(const TProductInfoRecord& record);

// A download file name must be one plain name: not empty, no "/", not "." or "..", no
// control characters.
bool IsPlainFileName(const std::string& name);

// Writes a document: the record, and a rich-text block when rtf is not empty.
std::string WriteProductInfo(const TProductInfoRecord& record, const TRichTextBlock& text);

// The request address of the product information: ZELVORA_PRODUCT_INFO_URL when set, else the
// build's server with "/cgi-bin/productinfo.cgi?zelvora".
std::string ProductInfoURL();

}  // namespace zelvora
