/*
 * Fills the hero, job, passive and job-skill tables with small made-up records before each test
 * and empties them afterwards, so that heroes can be read from XML against known data. SetUp runs
 * the base fixture first, then loads the strings and tables, and gives the player a seat last.
 * Tests then build heroes with Read and equipment with Gear, and check the outcome through Text
 * and Notices.
 */
#pragma once
// A user with a seat, the experience, job, passive and job-skill tables a hero needs, and a few
// hero records (5, 7, 89, 90, 106), for the hero tests.
#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>

#include "game/data/hero_tables.h"
#include "game/data/job_skill_tables.h"
#include "game/data/region_tables.h"
#include "game/item/equipment_item.h"
#include "game/item/item_tables.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/notice_queue.h"
#include "tests/game/player/player_fixture.h"

namespace herotest {

using thv::CHero;
using thv::CPlayer;
using thv::ItemRef;

constexpr std::uint8_t kSOL = 0;
constexpr std::uint8_t kKNT = 10;

// A hero element of the id with the given children.
inline std::string HeroXml(int id, const std::string& children, const std::string& attributes = " money=\"5\"")
{
    // The attributes are put straight after the closing quote of the id, so a caller's own text
    // must begin with a space, as the default does.
    return "<hero id=\"" + std::to_string(id) + "\"" + attributes + ">" + children + "</hero>";
}

class HeroTest : public playertest::PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        ServeFlatExpTable();
        LoadStrings("_get_bell\tbell %d\n_get_item_bag\tbag %s\n_get_item_depot\tdepot %s\n"
                    "_bagisfull\tfull %s\n_get_item_imp\timportant %s\n_LvUp\t%s the %s is now %d\n"
                    "_LearnPS\t%s learns %s\nlearned\t (known)\nitem\tItems\nuseable\tready\nato\tin\n"
                    "sec\ts\nweapon\tWeapon\nring\tRing\njob\tJob\nskill\t skills\n");
        // Records are put in ascending order before any hero points at them.
        for (std::uint8_t job : {kSOL, kKNT}) {
            thv::CJobRecord& record = thv::GetJobTable().Put(job);
            record.equipKinds.fill(5);
        }
        for (std::uint32_t id : {100u, 101u, 102u, 103u, 250u, 251u, 500u, 501u, 502u}) {
            thv::CPassiveRecord& p = thv::GetPassiveTable().Put(id);
            p.byte2 = id >= 500 ? 5 : 2;
            p.amount = id == 250 ? 0.3f : id == 251 ? 0.2f : 1.0f;
            p.text1 = "P" + std::to_string(id);
            // Passive 100 gets 900 and 103 gets 897, so ordering by this value turns the order of
            // the ids around.
            p.value1 = 1000 - id; // listed in reverse
        }
        thv::GetPassiveTable().Put(502).unlisted = 1; // kept without a granting job
        thv::GetPassiveTable().Put(102).unlisted = 1; // the repairs' passive
        for (std::uint32_t id : {2001u, 2002u, 2003u}) {
            thv::CJobSkillRecord& js = thv::GetJobSkillTable().Put(id);
            js.text1 = "JS" + std::to_string(id);
            js.byte1 = id == 2003 ? 1 : 0; // 2003 is kept
        }
        // Only kSOL has entries; the lists of kKNT stay empty. Job skill 2003 is in the table but
        // in no job's list.
        thv::GetPassiveIndex()[kSOL] = {{1, 100}, {3, 500}};
        thv::GetJobSkillIndex()[kSOL] = {{1, 2001}, {5, 2002}};
        for (std::int32_t id : {5, 7, 89, 90, 106})
            thv::GetHeroTable().Put(id).byte2 = 10;
        player.SetUpSeat(-1);
    }
    void TearDown() override
    {
        // The lists are emptied one by one because the container holding them stays; left filled,
        // they would name ids whose records are cleared below.
        for (auto& list : thv::GetPassiveIndex())
            list.clear();
        for (auto& list : thv::GetJobSkillIndex())
            list.clear();
        thv::GetHeroTable().Clear();
        thv::GetJobTable().Clear();
        thv::GetPassiveTable().Clear();
        thv::GetJobSkillTable().Clear();
        PlayerTest::TearDown();
    }

    bren::ref_object<CHero> Read(const std::string& text, std::int32_t id = CHero::kNoHeroId)
    {
        // Text with a dot and no '<' is taken as a file name and passed on unchanged: "a.xml" is
        // one, while a hero element with an attribute of "0.5" is not, because of its '<'.
        // Anything else is XML and gets the declaration in front.
        const bool file = text.size() > 4 && text.find(".") != std::string::npos && text.find('<') == std::string::npos;
        return bren::ref_object<CHero>(new CHero(player, file ? text : "<?xml version=\"1.0\"?>" + text, id));
    }
    static std::string Text(const bren::XmlNodeRef& node)
    {
        std::ostringstream out;
        node->Write(out, std::string());
        return out.str();
    }
    std::vector<std::string> Notices()
    {
        std::vector<std::string> out;
        for (const auto& n : player.GetHud()->GetNotices().GetNotices())
            out.push_back(n.text);
        return out;
    }
    // An equipment item of the kind (a weapon kind 0-8, 10 a ring) any job may wear.
    ItemRef Gear(std::uint8_t kind, std::uint8_t requiredLevel = 0)
    {
        // The region and the record are kept in deques because emplace_back there does not move
        // existing elements. With a vector, a later call could move them and leave record.region
        // pointing at freed memory.
        auto& region = regions_.emplace_back();
        region.kind = kind;
        auto& record = records_.emplace_back();
        record.region = &region;
        record.requiredLevel = requiredLevel;
        record.jobs = {kSOL, kKNT};
        return thv::BuildEquipmentItem(record, nullptr);
    }

    CPlayer player;
    std::deque<thv::CRegionRecord> regions_;
    std::deque<thv::CEquipRecord> records_;
};

} // namespace herotest
