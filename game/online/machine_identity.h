#pragma once
// The machine identity every online request carries as "ma": the physical address of the first
// Ethernet adapter as twelve upper-case hexadecimal digits, read anew for each request.
#include <cstdint>
#include <string>
#include <vector>

namespace thv {

// The addresses found, 6 bytes each, in interface-table order.
class CMacAddressList {
public:
    // Empties the list, then ReadMacAddresses.
    bool Refresh();
    // The 6 bytes of that entry; null when there is none.
    const std::uint8_t* At(std::size_t index) const;
    std::size_t Count() const { return bytes_.size() / 6; }

    std::vector<std::uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Appends the address of every Ethernet adapter with a real address; false when the interface
// table cannot be read, true after a walk (even one that found nothing).
bool ReadMacAddresses(CMacAddressList& list);

// The entry's bytes through the format (six byte arguments); six zero bytes when there is no
// such entry, so a machine without an adapter is "000000000000".
std::string FormatMachineId(const CMacAddressList& list, std::size_t index = 0,
                            const char* format = "%02X%02X%02X%02X%02X%02X");

} // namespace thv
