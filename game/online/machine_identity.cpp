/*
 * Gathers the physical addresses of the Ethernet adapters into one flat byte list and formats an
 * entry of it as text. Refresh empties the list and lets ReadMacAddresses append to it, and
 * FormatMachineId then reads one entry through At. After a failed read of the interface table the
 * list stays empty, so formatting falls back to zero bytes.
 */
#include "game/online/machine_identity.h"

#include <cstring>

#include "framework/core/text.h"
#include "platform/net/mac_address.h"

namespace thv {

bool CMacAddressList::Refresh()
{
    bytes_.clear();
    return ReadMacAddresses(*this);
}

const std::uint8_t* CMacAddressList::At(std::size_t index) const
{
    // Twelve bytes make two entries: index 1 points at bytes 6 to 11, index 2 gives null.
    if (index >= bytes_.size() / 6)
        return nullptr;
    return bytes_.data() + index * 6;
}

bool ReadMacAddresses(CMacAddressList& list)
{
    std::vector<platform::NetInterface> interfaces;
    if (!platform::ListNetInterfaces(interfaces))
        return false;
    static const std::uint8_t kZero[5] = {};
    for (const platform::NetInterface& item : interfaces) {
        if (item.type != platform::kIfTypeEthernetCsmacd)
            continue;
        // Fewer than six bytes is no Ethernet address; "DEST\0" is the dial-up placeholder.
        if (item.address.size() < 6 || std::memcmp(item.address.data(), "DEST", 5) == 0 ||
            std::memcmp(item.address.data(), kZero, 5) == 0)
            continue;
        list.Bytes().insert(list.Bytes().end(), item.address.begin(), item.address.begin() + 6);
    }
    return true;
}

std::string FormatMachineId(const CMacAddressList& list, std::size_t index, const char* format)
{
    static const std::uint8_t kNone[6] = {};
    const std::uint8_t* b = list.At(index);
    if (!b)
        b = kNone;
    return bren::FormatString(format, b[0], b[1], b[2], b[3], b[4], b[5]);
}

} // namespace thv
