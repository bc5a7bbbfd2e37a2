#include "zelvora/net/productinfo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "zelvora/exception.h"

#ifndef ZELVORA_PRODUCT_INFO_SERVER
#define ZELVORA_PRODUCT_INFO_SERVER "updates.zelvora.invalid"
#endif

namespace zelvora {
namespace {

constexpr size_t kStatus = 0, kMajor = 52, kMinor = 56, kSuffix = 60, kExpiry = 92, kWebPage = 383,
                 kDownloadName = 464, kDownloadAddress = 545, kDelay = 628;
constexpr size_t kSuffixField = 32, kAddressField = 81;

int32_t GetInt(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

void PutInt(uint8_t* p, int32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

std::string GetString(const uint8_t* p, size_t field) {
    const size_t length = std::min<size_t>(p[0], field - 1);
    return std::string(reinterpret_cast<const char*>(p + 1), length);
}

void PutString(uint8_t* p, size_t field, const std::string& s) {
    const size_t length = std::min(s.size(), field - 1);
    p[0] = uint8_t(length);
    std::memcpy(p + 1, s.data(), length);
}

}  // namespace

TProductInfoRecord DecodeProductInfoRecord(const TProductInfoBytes& raw) {
    const uint8_t* p = raw.data();
    TProductInfoRecord r;
    r.Status = GetInt(p + kStatus);
    r.Major = GetInt(p + kMajor);
    r.Minor = GetInt(p + kMinor);
    r.Suffix = GetString(p + kSuffix, kSuffixField);
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint64_t(p[kExpiry + i]) << (8 * i);
    r.Expiry = std::bit_cast<double>(bits);
    r.WebPage = GetString(p + kWebPage, kAddressField);
    r.DownloadName = GetString(p + kDownloadName, kAddressField);
    r.DownloadAddress = GetString(p + kDownloadAddress, kAddressField);
    r.Delay = GetInt(p + kDelay);
    return r;
}

TProductInfoDocument ReadProductInfo(const TProductInfoBytes& previous, std::string_view bytes, double now) {
    bytes = bytes.substr(0, std::min(bytes.size(), kProductInfoMaxSize));
    TProductInfoDocument doc;
    doc.Raw = previous;
    std::memcpy(doc.Raw.data(), bytes.data(), std::min(bytes.size(), kProductInfoRecordSize));
    doc.Record = DecodeProductInfoRecord(doc.Raw);
    if (now > doc.Record.Expiry) {
        doc.Expired = true;
        return doc;
    }
    const size_t header = kProductInfoRecordSize;
    if (bytes.size() < header + kProductInfoHeaderSize || uint8_t(bytes[header + 4]) != 2) return doc;
    const auto* h = reinterpret_cast<const uint8_t*>(bytes.data() + header);
    const int64_t dataLength = GetInt(h + 8), headerLength = GetInt(h + 12);
    const int64_t start = int64_t(header) + headerLength;
    // A block whose data lie outside the document is not read; the record still applies.
    if (dataLength < 0 || headerLength < 0 || start > int64_t(bytes.size()) || dataLength > int64_t(bytes.size()) - start)
        return doc;
    doc.Text = TRichTextBlock{GetInt(h + 16), GetInt(h + 20), std::string(bytes.substr(size_t(start), size_t(dataLength)))};
    return doc;
}

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date, and back (Howard Hinnant's algorithms).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int64_t(yoe) + era * 400 + (m <= 2);
}

const int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

}  // namespace

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second) {
    return double(DaysFromCivil(year, unsigned(month), unsigned(day)) - kEpochDays) +
           (hour * 3600 + minute * 60 + second) / 86400.0;
}

std::string FormatDateTime(double dateTime) {
    if (!(dateTime > -1e7 && dateTime < 1e7)) return "(not a date)";
    double whole = std::floor(dateTime);
    int seconds = int(std::lround((dateTime - whole) * 86400.0));
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += 1;
    }
    int64_t y;
    unsigned m, d;
    CivilFromDays(int64_t(whole) + kEpochDays, y, m, d);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02d:%02d:%02d", static_cast<long long>(y), m, d,
                  seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

double LocalDateTimeNow() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

TProductInfoButtons ProductInfoButtons(const TProductInfoRecord& record) {
    TProductInfoButtons b;
    b.GotoSite = !record.WebPage.empty();
    b.Download = !record.DownloadAddress.empty();
    if (b.Download)
        b.DownloadHint = Format("Download Zelvora version %d.%d%s.",
                                {std::to_string(record.Major), std::to_string(record.Minor), record.Suffix});
    else if (record.Status > 0)
        b.DownloadHint = "This is the latest version.";
    else
        b.DownloadHint = "Get latest information about Zelvora";
    return b;
}

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c == '/' || c < 0x20 || c == 0x7f) return false;
    return true;
}

std::string WriteProductInfo(const TProductInfoRecord& record, const TRichTextBlock& text) {
    std::string out(kProductInfoRecordSize + (text.Data.empty() ? 0 : kProductInfoHeaderSize + text.Data.size()), '\0');
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    PutInt(p + kStatus, record.Status);
    PutInt(p + kMajor, record.Major);
    PutInt(p + kMinor, record.Minor);
    PutString(p + kSuffix, kSuffixField, record.Suffix);
    const uint64_t bits = std::bit_cast<uint64_t>(record.Expiry);
    for (int i = 0; i < 8; ++i) p[kExpiry + i] = uint8_t(bits >> (8 * i));
    PutString(p + kWebPage, kAddressField, record.WebPage);
    PutString(p + kDownloadName, kAddressField, record.DownloadName);
    PutString(p + kDownloadAddress, kAddressField, record.DownloadAddress);
    PutInt(p + kDelay, record.Delay);
    if (!text.Data.empty()) {
        uint8_t* h = p + kProductInfoRecordSize;
        PutInt(h + 4, 2);
        PutInt(h + 8, int32_t(text.Data.size()));
        PutInt(h + 12, int32_t(kProductInfoHeaderSize));
        PutInt(h + 16, text.MinHeight);
        PutInt(h + 20, text.MinWidth);
        std::memcpy(h + kProductInfoHeaderSize, text.Data.data(), text.Data.size());
    }
    return out;
}

std::string ProductInfoURL() {
    const char* url = std::getenv("ZELVORA_PRODUCT_INFO_URL");
    if (url && *url) return url;
    return std::string("http://") + ZELVORA_PRODUCT_INFO_SERVER + "/cgi-bin/productinfo.cgi?zelvora";
}

}  // namespace zelvora
