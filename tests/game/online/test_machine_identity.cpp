/*
 * Checks how a machine id is made from network adapter addresses, using folders laid out like the
 * system's own list of interfaces. Each test writes small interface files, points the platform
 * code at them and refreshes the address list or lists the interfaces. The id is then the chosen
 * address as hex digits, or twelve zeros when there is none. The folder root is shared by the
 * whole process, so each test that changes it has to set it back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/online/machine_identity.h"
#include "platform/net/mac_address.h"
#include "tests/support/test_support.h"

namespace {

// A folder standing for /sys/class/net, swapped in for the test's length.
class MachineIdentityTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetNetClassRoot(root_.str()); }
    void TearDown() override { platform::SetNetClassRoot(""); }

    // Writes the three files that describe one interface. Each stream is a temporary that closes
    // at the end of its statement, so the files are complete before anything reads them.
    void Interface(const std::string& name, int index, int type, const std::string& address) const
    {
        const std::filesystem::path dir = root_.path() / name;
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "ifindex") << index << "\n";
        std::ofstream(dir / "type") << type << "\n";
        std::ofstream(dir / "address") << address << "\n";
    }

    thvtest::TempDir root_;
};

TEST_F(MachineIdentityTest, TheFirstRealEthernetAddressByInterfaceIndexIsSent)
{
    Interface("lo", 1, 772, "00:00:00:00:00:00");
    Interface("ppp0", 2, 512, "");
    Interface("eth9", 3, 1, "00:00:00:00:00:07"); // five zero bytes: no address
    Interface("zz0", 5, 1, "00:1a:2b:3c:4d:5e");  // listed after aa0 by name, before it by index
    Interface("aa0", 7, 1, "02:00:5e:10:00:01");
    Interface("broken", 4, 1, "00:1a:2b"); // too short

    thv::CMacAddressList list;
    ASSERT_TRUE(list.Refresh());
    // Only zz0 and aa0 are left: lo and ppp0 have other link types, eth9 has too many zero bytes
    // and the address of "broken" is too short.
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(thv::FormatMachineId(list), "001A2B3C4D5E");
    EXPECT_EQ(thv::FormatMachineId(list, 1), "02005E100001");
    // Past the end At() gives null, which FormatMachineId() turns into zeros instead of reading
    // through it.
    EXPECT_EQ(list.At(2), nullptr);
    EXPECT_EQ(thv::FormatMachineId(list, 2), "000000000000");

    // A refresh reads anew rather than appending.
    ASSERT_TRUE(list.Refresh());
    EXPECT_EQ(list.Count(), 2u);
}

TEST_F(MachineIdentityTest, NoAdapterOrNoTableGivesTwelveZeros)
{
    thv::CMacAddressList list;
    // An empty folder is a successful read of no adapters; only a folder that can't be read, as
    // with "missing" below, makes Refresh() fail. The id is the same in both cases.
    EXPECT_TRUE(list.Refresh());
    EXPECT_EQ(thv::FormatMachineId(list), "000000000000");

    Interface("lo", 1, 772, "00:00:00:00:00:00");
    EXPECT_TRUE(list.Refresh());
    EXPECT_EQ(thv::FormatMachineId(list), "000000000000");

    platform::SetNetClassRoot((root_.path() / "missing").string());
    EXPECT_FALSE(list.Refresh());
    EXPECT_EQ(thv::FormatMachineId(list), "000000000000");
}

TEST(MachineIdentity, FormatsTheEntryAsUpperCaseHex)
{
    thv::CMacAddressList list;
    // The bytes are put in directly, six for one entry, so this test needs no folder.
    list.Bytes() = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    EXPECT_EQ(thv::FormatMachineId(list), "001A2B3C4D5E");
    // A format of the caller's own gets the six bytes in order, so it needs six conversions.
    EXPECT_EQ(thv::FormatMachineId(list, 0, "%02x-%02x-%02x-%02x-%02x-%02x"), "00-1a-2b-3c-4d-5e");
}

TEST(NetInterfaces, MapLinkTypesToInterfaceTypes)
{
    thvtest::TempDir root;
    const struct {
        const char* name;
        int linkType;
        std::int32_t ifType;
    } cases[] = {{"a", 1, platform::kIfTypeEthernetCsmacd}, {"b", 772, platform::kIfTypeSoftwareLoopback},
                 {"c", 65534, platform::kIfTypeOther}};
    // The numbers follow the order of the table, which lets the loop below match found[i] with
    // cases[i].
    int index = 1;
    for (const auto& c : cases) {
        std::filesystem::create_directories(root.path() / c.name);
        std::ofstream(root.path() / c.name / "ifindex") << index++ << "\n";
        std::ofstream(root.path() / c.name / "type") << c.linkType << "\n";
    }
    // Without an "ifindex" file the folder is left out, so three entries are expected and not
    // four.
    std::filesystem::create_directories(root.path() / "no_index"); // not an interface
    platform::SetNetClassRoot(root.str());
    std::vector<platform::NetInterface> found;
    ASSERT_TRUE(platform::ListNetInterfaces(found));
    // Set back before the size check, which would leave the test at once if it failed.
    platform::SetNetClassRoot("");
    ASSERT_EQ(found.size(), 3u);
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].index, static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(found[i].type, cases[i].ifType) << cases[i].name;
        // No address file was written: such an interface is still listed, with an empty address.
        EXPECT_TRUE(found[i].address.empty());
    }
}

} // namespace
