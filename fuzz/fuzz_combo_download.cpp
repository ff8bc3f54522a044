// libFuzzer harness: an arbitrary reply body through the response reader's item list and the
// combo library's acceptance of downloaded combos ("kb" inflated with its bound), then the
// identity and the upload form of every accepted combo.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "game/item/combo_item.h"
#include "game/online/net_response.h"
#include "game/ui/rgcombo/combo_library_window.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    thv::CNetResponse response(body);
    if (response.GetItemList().empty())
        return 0;
    for (const thv::ItemRef& item : thv::AcceptDownloadedCombos(*response.GetItemList())) {
        thv::ComboRecordCrc(item);
        std::ostringstream out;
        item->CreateXml()->Write(out, "");
    }
    return 0;
}
