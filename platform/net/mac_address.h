#pragma once
// The network interfaces the system lists (/sys/class/net), as the interface table would give
// them: ifIndex order, MIB-II interface types and physical addresses. Tests point the reader at
// a folder of their own that stands for /sys/class/net.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// MIB-II ifType values for the link types Linux reports.
enum : std::int32_t {
    kIfTypeOther = 1,
    kIfTypeEthernetCsmacd = 6,
    kIfTypeSoftwareLoopback = 24,
};

struct NetInterface {
    std::int32_t index = 0;             // ifindex
    std::int32_t type = kIfTypeOther;   // MIB-II ifType
    std::vector<std::uint8_t> address;  // the physical address, empty when it has none
};

// Every interface in ifindex order (names break ties); false when the folder cannot be listed.
bool ListNetInterfaces(std::vector<NetInterface>& out);

// The folder read in place of /sys/class/net; an empty text goes back to the real one.
void SetNetClassRoot(const std::string& folder);

} // namespace platform
