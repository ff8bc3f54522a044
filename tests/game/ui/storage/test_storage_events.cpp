// The sample town's storehouse, store backroom and tamer events (media/boot/ev_town_*.lua) run
// in a script state of the user: each opens its window, and its close ends the script's wait.
#include <fstream>
#include <iterator>

#include "game/ui/storage/depot_window.h"
#include "game/ui/storage/invest_window.h"
#include "game/ui/storage/mob_core_window.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/game/ui/storage/storage_fixture.h"

namespace {

class StorageEventTest : public storagetest::StorageTest {
protected:
    std::string Source(const char* name)
    {
        std::ifstream in(thvtest::SourceDir() / "media/boot" / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // A display frame with the pad word, then the script's.
    void Step(std::uint32_t word)
    {
        pad = word;
        Hud().UpdatePaused();
        state.Update();
    }
    // Released, cancel on the current window and the frames of its fade.
    void CloseCurrent()
    {
        Step(0);
        Step(0x20);
        for (int i = 0; i < 8; ++i)
            Step(0);
    }
};

TEST_F(StorageEventTest, TheStorehouseOpensTheHerosDepotThenTheGuildDepot)
{
    const std::string source = Source("ev_town_depot.lua");
    ASSERT_FALSE(source.empty());
    ASSERT_EQ(Run(source), 1) << "waits on the depot";
    auto* own = dynamic_cast<thv::CDepotWindow*>(Hud().GetCurrentWindow().get());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetNamedDepot(), nullptr);
    CloseCurrent();
    auto* guild = dynamic_cast<thv::CDepotWindow*>(Hud().GetCurrentWindow().get());
    ASSERT_NE(guild, nullptr);
    EXPECT_NE(guild->GetNamedDepot(), nullptr);
    EXPECT_EQ(guild->GetLevelLimit(), 8);
    CloseCurrent();
    EXPECT_TRUE(Hud().GetCurrentWindow().empty());
}

TEST_F(StorageEventTest, TheBackroomAndTheTamerOpenTheirWindows)
{
    ASSERT_EQ(Run(Source("ev_town_invest.lua")), 1);
    EXPECT_NE(dynamic_cast<thv::CInvestWindow*>(Hud().GetCurrentWindow().get()), nullptr);
    CloseCurrent();
    EXPECT_TRUE(Hud().GetCurrentWindow().empty());
    ASSERT_EQ(Run(Source("ev_town_mobcore.lua")), 1);
    EXPECT_NE(dynamic_cast<thv::CMobCoreEditWindow*>(Hud().GetCurrentWindow().get()), nullptr);
    CloseCurrent();
    EXPECT_TRUE(Hud().GetCurrentWindow().empty());
}

} // namespace
