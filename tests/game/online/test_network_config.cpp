/*
 * Checks how server names, hosts and paths are read from network.ini on top of built-in defaults.
 * The fixture writes the text to the installation folder, loads a fresh CNetworkConfig and returns
 * it for comparison. Invalid entries are dropped without making the load fail, so the tests look
 * at the resulting servers. The time limits live in the same object but do not come from the file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/net/http.h"
#include "game/online/network_config.h"
#include "tests/game/app/boot_fixture.h"

namespace {

using thv::CNetworkConfig;
using thv::CServerEntry;

class NetworkConfigTest : public boottest::BootTest {
protected:
    // A configuration loaded from "network.ini" in the installation folder holding the text.
    CNetworkConfig Load(const std::string& text)
    {
        Write("network.ini", text);
        CNetworkConfig config;
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which does not compile in
        // a function that returns one.
        EXPECT_TRUE(config.Load());
        return config;
    }

    static std::vector<std::string> Names(const CNetworkConfig& config)
    {
        std::vector<std::string> names;
        for (const CServerEntry& e : config.GetBbsServers())
            names.push_back(e.name);
        return names;
    }
};

// Compares all three fields, so a partly replaced main server fails too.
void ExpectBuiltInMain(const CNetworkConfig& config)
{
    EXPECT_EQ(config.GetMain().name, "Thornvast Online");
    EXPECT_EQ(config.GetMain().host, "thornvast.invalid");
    EXPECT_EQ(config.GetMain().path, "/cgi/thv/thv.cgi");
}

TEST(ServerEntry, ValidNeedsANameOf2To20BytesAHostAndAPath)
{
    // Length counts bytes, not characters: one double-byte character is 2 bytes and passes, one
    // ASCII letter fails.
    const struct {
        const char* name;
        const char* host;
        const char* path;
        bool valid;
    } cases[] = {
        {"A", "h", "/p", false},
        {"AB", "h", "/p", true},
        {"\x83\x41", "h", "/p", true}, // one double-byte character
        {"12345678901234567890", "h", "/p", true},
        {"123456789012345678901", "h", "/p", false},
        {"AB", "", "/p", false},
        {"AB", "h", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CServerEntry(c.name, c.host, c.path).IsValid(), c.valid) << c.name << "|" << c.host << "|" << c.path;
}

TEST_F(NetworkConfigTest, MissingFileKeepsTheDefaultsSilently)
{
    CNetworkConfig config;
    // Only the return value reports the missing file; nothing is logged.
    EXPECT_FALSE(config.Load());
    ExpectBuiltInMain(config);
    ASSERT_EQ(config.GetBbsServers().size(), 1u);
    const CServerEntry& bbs = config.GetBbsServers()[0];
    EXPECT_EQ(bbs.name, "Thornvast Online");
    EXPECT_EQ(bbs.host, "thornvast.invalid");
    EXPECT_EQ(bbs.path, "/cgi/thv/bbs/bbs.cgi");
    // The limits of an exchange: a minute a call, the HTTP client's deadline for the whole.
    EXPECT_EQ(config.GetCallTimeoutMs(), 60000u);
    EXPECT_EQ(config.GetDeadlineMs(), bren::CHttpClient::kDefaultDeadlineMs);
    EXPECT_EQ(Log(), "");
}

TEST_F(NetworkConfigTest, MainChangesOnlyWithAllThreeKeysAndAValidName)
{
    // A rejected row breaks one rule: a name of 1 or 21 bytes, a missing or empty value, or a key
    // in the wrong case.
    const struct {
        const char* section;
        bool replaced;
    } cases[] = {
        {"name=A\nhost=h.example\nuri=/x\n", false},
        {"name=123456789012345678901\nhost=h.example\nuri=/x\n", false},
        {"name=\x83\x41\nhost=h.example\nuri=/x\n", true},
        {"name=Main Two\nhost=h.example\n", false},
        {"name=Main Two\nhost=h.example\nuri=\n", false},
        {"name=Main Two\nhost=\nuri=/x\n", false},
        {"Name=Main Two\nhost=h.example\nuri=/x\n", false}, // keys match byte for byte
        {"name=Main Two\nhost=h.example\nuri=/x\n", true},
    };
    for (const auto& c : cases) {
        CNetworkConfig config = Load(std::string("[MAIN]\n") + c.section);
        if (c.replaced) {
            EXPECT_EQ(config.GetMain().host, "h.example") << c.section;
            EXPECT_EQ(config.GetMain().path, "/x") << c.section;
        } else {
            ExpectBuiltInMain(config);
        }
    }
}

TEST_F(NetworkConfigTest, BoardServersSkipGapsInvalidAndDuplicateEntries)
{
    // Numbers run from 00 to 19 and gaps do not end the scan: 19 is read although 08 to 18 are
    // absent. An entry is a duplicate if its name is taken, as in 02, or its host and path
    // together are, as in 03; sharing only the host (04) or the path (05) is allowed.
    CNetworkConfig config = Load("[BBS]\n"
                                 "name00=Plaza\nhost00=b.example\nuri00=/bbs\n"
                                 "name02=Thornvast Online\nhost02=c.example\nuri02=/bbs\n" // default's name
                                 "name03=Copy\nhost03=b.example\nuri03=/bbs\n"             // same host and path
                                 "name04=Other path\nhost04=b.example\nuri04=/other\n"
                                 "name05=Five\nhost05=d.example\nuri05=/bbs\n"
                                 "name06=Empty uri\nhost06=e.example\nuri06=\n"
                                 "name07=No host\nuri07=/bbs\n"
                                 "name19=Last\nhost19=f.example\nuri19=/bbs\n"
                                 "name20=Never\nhost20=g.example\nuri20=/bbs\n");
    EXPECT_EQ(Names(config), (std::vector<std::string>{"Thornvast Online", "Plaza", "Other path", "Five", "Last"}));
    ExpectBuiltInMain(config);
}

TEST_F(NetworkConfigTest, ReloadStartsTheBoardListAnew)
{
    Write("network.ini", "[BBS]\nname00=Plaza\nhost00=b.example\nuri00=/bbs\n");
    CNetworkConfig config;
    ASSERT_TRUE(config.Load());
    // 300 differs from the default 60000, so a reload that reset the call limit would show.
    config.SetLimits(300, 1000);
    ASSERT_TRUE(config.Load());
    EXPECT_EQ(Names(config), (std::vector<std::string>{"Thornvast Online", "Plaza"}));
    // The file names servers only.
    EXPECT_EQ(config.GetCallTimeoutMs(), 300u);
    EXPECT_EQ(config.GetDeadlineMs(), 1000u);
}

TEST_F(NetworkConfigTest, TheListIsLoggedWithHostsAsWritten)
{
    // Loading itself writes the log, so the returned object is not needed. Boards are numbered by
    // place in the list: name05 becomes Bbs2.
    Load("[MAIN]\nname=Local\nhost=127.0.0.1:18080\nuri=/cgi/thv/thv.cgi\n"
         "[BBS]\nname05=Plaza\nhost05=127.0.0.1:18081\nuri05=/cgi/thv/bbs/bbs.cgi\n");
    EXPECT_EQ(Log(), "Main\n name:Local\n host:127.0.0.1:18080\n uri :/cgi/thv/thv.cgi\n\n"
                     "Bbs1\n name:Thornvast Online\n host:thornvast.invalid\n uri :/cgi/thv/bbs/bbs.cgi\n\n"
                     "Bbs2\n name:Plaza\n host:127.0.0.1:18081\n uri :/cgi/thv/bbs/bbs.cgi\n\n");
}

} // namespace
