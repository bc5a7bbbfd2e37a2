/*
 * Checks the product-info format. WriteProductInfo builds bytes from a record and an optional text
 * block. ReadProductInfo reads such bytes over an earlier document's bytes at a fixed time, and
 * ProductInfoButtons turns the resulting record into button states and a hint. Table rows patch
 * single bytes or 32-bit fields of written documents to cover short, over-long and inconsistent
 * input. Further tests cover field round trips, plain file names, the day-based dates and the URL
 * taken from the environment.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "zelvora/net/productinfo.h"

using namespace zelvora;

namespace {

// A fixed "now" makes every expiry decision independent of the real clock.
const double kNow = EncodeDateTime(2026, 6, 1, 12);

// The offer used by most rows is 2.0b, expiring in 2030 with a 30-second delay. Its expected hint
// is "Download Zelvora version 2.0b.".
TProductInfoRecord Offer() {
    TProductInfoRecord r;
    r.Major = 2;
    r.Minor = 0;
    r.Suffix = "b";
    r.Expiry = EncodeDateTime(2030, 1, 1);
    r.WebPage = "http://127.0.0.1/zelvora/";
    r.DownloadName = "zelvora-2.0b.tar.gz";
    r.DownloadAddress = "http://127.0.0.1/zelvora-2.0b.tar.gz";
    r.Delay = 30;
    return r;
}

// Writes v little-endian over the four bytes at `at`, lowest byte first. For example, 1000 (0x3E8)
// becomes E8 03 00 00.
void PutInt(std::string& doc, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) doc[at + i] = char(uint32_t(v) >> (8 * i));
}

// The text block carries 120 and 300, which the loop checks as MinHeight and MinWidth, followed by
// the RTF data.
std::string WithText(const std::string& rtf) { return WriteProductInfo(Offer(), {120, 300, rtf}); }

TEST(ProductInfo, DocumentsAndWhatTheyMake) {
    std::string longStrings = WriteProductInfo(Offer(), {});
    longStrings[60] = char(200);   // suffix length beyond its 32-byte field
    longStrings[383] = char(255);  // web page length beyond its 81-byte field
    std::string headerBeyond = WithText("{\\rtf1 x}");
    // A header length of 1 << 20 (1048576) points far past the end of the file, so the text block
    // is dropped.
    PutInt(headerBeyond, 644, 1 << 20);
    std::string dataBeyond = WithText("{\\rtf1 x}");
    // The data length is set to 1000, while only the nine bytes of "{\rtf1 x}" follow.
    PutInt(dataBeyond, 640, 1000);
    std::string negativeLength = WithText("{\\rtf1 x}");
    PutInt(negativeLength, 640, -1);
    std::string kindNot2 = WithText("{\\rtf1 x}");
    kindNot2[636] = 3;
    std::string kindHighBytes = WithText("{\\rtf1 y}");
    // The lowest byte of 0x7f000002 is 2, so the block is still read as text.
    PutInt(kindHighBytes, 636, 0x7f000002);  // only the lowest byte counts
    // Kind 2 with data length 5, header length 24 + 30 = 54, and sizes 120 and 300. The data
    // therefore starts at 632 + 54 = 686, where "{\rtf" is written, inside the 696 bytes left
    // after resizing.
    std::string longHeader = WithText("");
    longHeader.resize(656 + 40, 'z');
    longHeader[636] = 2;
    PutInt(longHeader, 640, 5);
    PutInt(longHeader, 644, 24 + 30);
    PutInt(longHeader, 648, 120);
    PutInt(longHeader, 652, 300);
    longHeader.replace(632 + 54, 5, "{\\rtf");
    TProductInfoRecord latest;
    latest.Status = 1;
    latest.Expiry = EncodeDateTime(2030, 1, 1);
    TProductInfoRecord expired = Offer();
    // One second is 1/86400 of a day, so this expiry lies just before kNow.
    expired.Expiry = kNow - 1.0 / 86400;
    TProductInfoRecord hostile = Offer();
    hostile.DownloadName = "../../.bashrc";
    const std::string full = WithText("{\\rtf1 Hello}");

    struct Row {
        const char* story;
        std::string bytes;
        bool expired;
        const char* text;  // nullptr: no text block
        bool gotoSite, download;
        std::string hint;
        std::string suffix, webPage;
    } rows[] = {
        {"an offer with text", full, false, "{\\rtf1 Hello}", true, true, "Download Zelvora version 2.0b.", "b", Offer().WebPage},
        {"an offer without text", WriteProductInfo(Offer(), {}), false, nullptr, true, true, "Download Zelvora version 2.0b.", "b", Offer().WebPage},
        {"the latest version", WriteProductInfo(latest, {}), false, nullptr, false, false, "This is the latest version.", "", ""},
        {"expired: the record still drives the buttons", WriteProductInfo(expired, {0, 0, "{\\rtf1 x}"}), true, nullptr, true, true,
         "Download Zelvora version 2.0b.", "b", Offer().WebPage},
        {"empty file: all zero, expired", "", true, nullptr, false, false, "Get latest information about Zelvora", "", ""},
        {"short file: only the bytes it has (no expiry: expired)", full.substr(0, 64), true, nullptr, false, false,
         "Get latest information about Zelvora", "b", ""},
        {"short file up to the expiry", full.substr(0, 100), false, nullptr, false, false,
         "Get latest information about Zelvora", "b", ""},
        {"record without block header", full.substr(0, 655), false, nullptr, true, true, "Download Zelvora version 2.0b.", "b", Offer().WebPage},
        {"block kind not 2", kindNot2, false, nullptr, true, true, "Download Zelvora version 2.0b.", "b", Offer().WebPage},
        {"only the kind's lowest byte is tested", kindHighBytes, false, "{\\rtf1 y}", true, true, "Download Zelvora version 2.0b.", "b", Offer().WebPage},
        {"header length beyond the file", headerBeyond, false, nullptr, true, true, "Download Zelvora version 2.0b.", "b", Offer().WebPage},
        {"data beyond the file", dataBeyond, false, nullptr, true, true, "Download Zelvora version 2.0b.", "b", Offer().WebPage},
        {"negative data length", negativeLength, false, nullptr, true, true, "Download Zelvora version 2.0b.", "b", Offer().WebPage},
        {"a longer header moves the data", longHeader, false, "{\\rtf", true, true, "Download Zelvora version 2.0b.", "b", Offer().WebPage},
        {"over-long strings are cut to their field", longStrings, false, nullptr, true, true,
         "Download Zelvora version 2.0" + std::string("b") + std::string(longStrings.data() + 62, 30) + ".",
         "b" + std::string(longStrings.data() + 62, 30), std::string(longStrings.data() + 384, 80)},
        {"a hostile download name is read as it is (the download refuses it)", WriteProductInfo(hostile, {}), false,
         nullptr, true, true, "Download Zelvora version 2.0b.", "b", Offer().WebPage},
    };
    // Every row is read over an empty earlier document, so fields that a row's bytes do not reach
    // stay empty or zero.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.story);
        const TProductInfoDocument doc = ReadProductInfo(TProductInfoBytes{}, row.bytes, kNow);
        EXPECT_EQ(doc.Expired, row.expired);
        ASSERT_EQ(doc.Text.has_value(), row.text != nullptr);
        if (row.text) {
            EXPECT_EQ(doc.Text->Data, row.text);
            EXPECT_EQ(doc.Text->MinHeight, 120);
            EXPECT_EQ(doc.Text->MinWidth, 300);
        }
        // The buttons are derived from the record alone, which is why an expired document can
        // still offer a download.
        const TProductInfoButtons b = ProductInfoButtons(doc.Record);
        EXPECT_EQ(b.GotoSite, row.gotoSite);
        EXPECT_EQ(b.Download, row.download);
        EXPECT_EQ(b.DownloadHint, row.hint);
        EXPECT_EQ(doc.Record.Suffix, row.suffix);
        EXPECT_EQ(doc.Record.WebPage, row.webPage);
    }
}

TEST(ProductInfo, ShortDocumentReplacesOnlyItsBytesAndTheFieldsRoundTrip) {
    // first.Raw holds the bytes in effect, and these become the base for the next read.
    const TProductInfoDocument first = ReadProductInfo(TProductInfoBytes{}, WriteProductInfo(Offer(), {}), kNow);
    const TProductInfoRecord& r = first.Record;
    EXPECT_EQ(r.Major, 2);
    EXPECT_EQ(r.Delay, 30);
    EXPECT_EQ(r.DownloadName, Offer().DownloadName);
    EXPECT_EQ(r.DownloadAddress, Offer().DownloadAddress);
    EXPECT_DOUBLE_EQ(r.Expiry, Offer().Expiry);
    // Four bytes of status over the record in effect: the rest stays.
    const TProductInfoDocument second = ReadProductInfo(first.Raw, std::string("\x05\0\0\0", 4), kNow);
    EXPECT_EQ(second.Record.Status, 5);
    EXPECT_EQ(second.Record.Major, 2);
    EXPECT_EQ(second.Record.WebPage, Offer().WebPage);
    EXPECT_FALSE(second.Expired);
}

// Empty names, "." and "..", names with a slash, and names with control characters such as bell,
// NUL or DEL are refused. Spaces, a backslash and "..." are accepted.
TEST(ProductInfo, PlainFileNames) {
    for (const char* good : {"zelvora-2.0b.tar.gz", "a", "...", "name with spaces", "back\\slash"})
        EXPECT_TRUE(IsPlainFileName(good)) << good;
    // The std::string of length 5 keeps its embedded NUL, which a plain C string would cut off.
    for (const std::string bad : std::vector<std::string>{"", ".", "..", "a/b", "/etc/passwd", "../x", "bell\a", std::string("nul\0x", 5), "del\x7f"})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

TEST(ProductInfo, DatesInDaysSince1899) {
    // Day 0 is 1899-12-30, so 1900-01-01 is day 2. Noon adds half a day, giving 36526.5.
    EXPECT_EQ(EncodeDateTime(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDateTime(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDateTime(2000, 1, 1, 12), 36526.5);
    EXPECT_EQ(FormatDateTime(36526.5), "2000-01-01 12:00:00");
    EXPECT_EQ(FormatDateTime(EncodeDateTime(2099, 12, 31, 23, 59, 59)), "2099-12-31 23:59:59");
}

TEST(ProductInfo, DefaultServerNeverResolvesAndTheEnvironmentReplacesIt) {
    unsetenv("ZELVORA_PRODUCT_INFO_URL");
    // The .invalid top-level name is reserved and never resolves, so no check can reach a real
    // server by default.
    EXPECT_EQ(ProductInfoURL(), "http://updates.zelvora.invalid/cgi-bin/productinfo.cgi?zelvora");
    setenv("ZELVORA_PRODUCT_INFO_URL", "http://127.0.0.1:1/x", 1);
    EXPECT_EQ(ProductInfoURL(), "http://127.0.0.1:1/x");
    // The variable is unset again so later tests in the binary see no override.
    unsetenv("ZELVORA_PRODUCT_INFO_URL");
}

}  // namespace
