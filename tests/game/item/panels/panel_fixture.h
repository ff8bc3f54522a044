/*
 * Starts a game without a device around a saved user and turns what a page draws into data that a
 * test can check. SetUp starts the map fixture first, then loads the version and the user, picks
 * the hero and installs the test strings last. A test then builds a page and hands it to Draws,
 * which returns its text draws, or to ExpectPageLog, which compares them with a golden file. At
 * finds one draw by its place within the page.
 */
#pragma once
// Info panel tests: the sample's tables and user (a started copy without a device) under the
// recording renderer and the "large" font, with panel texts of our own in the string table.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/app/version.h"
#include "game/item/info_panel.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/ui_harness.h"

namespace paneltest {

// The texts every test of the program uses (the panels keep some of them for the process).
inline const std::map<std::string, std::string>& PanelStrings()
{
    // Built on the first call and shared from then on. A test that needs another text copies the
    // map, changes the copy and installs that.
    static const std::map<std::string, std::string> texts = {
        {"atrib_fire", "Fire"}, {"atrib_water", "Water"}, {"atrib_wind", "Wind"}, {"atrib_soil", "Soil"},
        {"atrib_light", "Light"}, {"atrib_dark", "Dark"}, {"atrib_rfire", "rFire"}, {"atrib_rwater", "rWater"},
        {"atrib_rwind", "rWind"}, {"atrib_rsoil", "rSoil"}, {"atrib_rlight", "rLight"}, {"atrib_rdark", "rDark"},
        {"atrib_mob1", "Beast"}, {"atrib_mob2", "Undead"}, {"atrib_mob3", "Spirit"}, {"atrib_mob4", "Dragon"},
        {"atrib_mob5", "Golem"}, {"atrib_mob6", "Slime"},
        {"_skl0", "Tier %d  Cost %d  ABP %d  Uses %d/%d"}, {"_skl1", "Tier %d %s  Cost %d  ABP %d  Uses %d/%d"},
        {"_skl2", "Tier %d vs %s  Cost %d  ABP %d  Uses %d/%d"}, {"_mgc", "Tier %d %s  Cost %d  ABP %d  Uses %d/%d"},
        {"quality", "Quality"}, {"_durability", "Durability %d/%d"}, {"category", "Category"},
        {"equipablelv", "Level"}, {"zokusei", "Element"}, {"sharpness", "Edge"}, {"magical", "Magic"},
        {"attack", "Attack"}, {"defense", "Defense"}, {"equip_compare", "Against equipped"},
        {"equip_nothing", "(nothing equipped)"}, {"to_refining", "This item"}, {"refining_info", "Refining"},
        {"_abp", "ABP %d"}, {"equipable", "Jobs"}, {"gnd1", "Kail only"}, {"_mc_key", "Key %s"}, {"shift", "Shift"},
        {"rgc_free", " free"}, {"_rgc_hit", "%d hits"}, {"_rgc_dmg", "%d damage"}, {"_rgc2", "by %s, %s"},
        {"ps", "Passives"}, {"weapon", "Weapon"}, {"ring", "Ring"}, {"sword", "Sword"}, {"knife", "Knife"},
        {"comment_empty", "(no comment)"}, {"name_empty", "(no name)"}, {"name_unknown", "???"},
        {"SOL", "Soldier"}, {"HRD", "Hardy"}, {"BRV", "Brave"}, {"SVR", "Saver"}, {"AVR", "Avenger"},
        {"APL", "Apprentice"}, {"THF", "Thief"}, {"WAR", "Warrior"}, {"KNT", "Knight"},
    };
    return texts;
}

class PanelTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so it has to be
        // checked here before anything is built on it.
        if (HasFatalFailure())
            return;
        thvtest::MapFixture::Options options;
        options.device = false;
        fx = std::make_unique<thvtest::MapFixture>(options);
        ASSERT_TRUE(fx->Started()) << fx->Log();
        ASSERT_TRUE(thv::detail::LoadVersionFrom(thv::kProductVersion));
        users.reset(new thv::CPlayerList());
        ASSERT_TRUE(users->LoadUser("rowan.sav")) << fx->Log();
        // Borrowed from the first entry of the list: the pointer is good for as long as users
        // holds the list.
        player = &*users->GetAt(0);
        player->SetUpSeat(-1);
        ASSERT_FALSE(player->GetHeroTable().empty());
        ASSERT_TRUE(player->SelectHero(player->GetHeroTable().begin()->first));
        uitest::SetStrings(PanelStrings());
    }
    void TearDown() override
    {
        // Backwards through SetUp: the borrowed pointer goes first, then the user list, then the
        // fixture it was loaded under, and the base harness last.
        player = nullptr;
        users.release();
        fx.reset();
        UiTest::TearDown();
    }

    thv::CHero& Hero() { return player->GetActiveHero(); }

    // The text draws of one page drawn at (20, 300) at full alpha.
    static std::vector<bren::TextDrawRecord> Draws(thv::CInfoPanel& panel, std::uint8_t alpha = 255)
    {
        uitest::SpriteRecorder::RecordTexts();
        panel.Draw(20, 300, alpha);
        // The log is copied out while recording is still on. The sprite record is then taken and
        // dropped, so that it does not run into the next page's.
        std::vector<bren::TextDrawRecord> out = uitest::SpriteRecorder::TextLog();
        uitest::SpriteRecorder::RecordTexts(false);
        uitest::SpriteRecorder::Take();
        return out;
    }
    // The golden draw log of a page.
    static void ExpectPageLog(thv::CInfoPanel& panel, const std::string& name)
    {
        uitest::SpriteRecorder::RecordTexts();
        panel.Draw(20, 300, 255);
        const std::vector<std::string> lines = uitest::SpriteRecorder::TakeTexts();
        uitest::SpriteRecorder::RecordTexts(false);
        uitest::SpriteRecorder::Take();
        uitest::SpriteRecorder::ExpectGolden("game/item/panels", name, lines);
    }
    // The first draw at (x, y) of the page drawn at (20, 300); null when none.
    static const bren::TextDrawRecord* At(const std::vector<bren::TextDrawRecord>& draws, float x, float y)
    {
        // Comparing floats exactly works because the offsets are whole numbers: (48, 72) is looked
        // for at (68, 372). The 20 and 300 must stay the ones Draws uses. The result points into
        // the given vector, so with a temporary vector it may be compared with null but not kept.
        for (const bren::TextDrawRecord& d : draws)
            if (d.x == x + 20 && d.y == y + 300)
                return &d;
        return nullptr;
    }

    std::unique_ptr<thvtest::MapFixture> fx;
    bren::ref_object<thv::CPlayerList> users;
    thv::CPlayer* player = nullptr;
};

} // namespace paneltest
