// Product-information documents: any bytes give a record; a text block, when there is one,
// lies inside the document; the buttons follow the record.
#include <cstdlib>
#include <string_view>

#include "zelvora/net/productinfo.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const TProductInfoDocument doc = ReadProductInfo(TProductInfoBytes{}, bytes, 40000.0);
    if (doc.Text && doc.Text->Data.size() > size) std::abort();
    if (doc.Record.Suffix.size() > 31 || doc.Record.WebPage.size() > 80 || doc.Record.DownloadName.size() > 80 ||
        doc.Record.DownloadAddress.size() > 80)
        std::abort();
    const TProductInfoButtons b = ProductInfoButtons(doc.Record);
    if (b.DownloadHint.empty()) std::abort();
    IsPlainFileName(doc.Record.DownloadName);
    // What the record holds writes back to the same fields.
    const TProductInfoDocument again = ReadProductInfo(TProductInfoBytes{}, WriteProductInfo(doc.Record, {}), 40000.0);
    if (again.Record.WebPage != doc.Record.WebPage || again.Record.Suffix != doc.Record.Suffix) std::abort();
    return 0;
}
