#include <gtest/gtest.h>
#include "game/data/enumerations.h"
#include "game/data/region_tables.h"
#include "game/data/job_skill_tables.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/io/zlib.h"
#include "game/app/game_state.h"
#include "game/data/enemy_tables.h"
#include "game/data/hero_tables.h"
#include "game/data/map_table.h"
#include "game/data/rpt_tables.h"
#include "game/item/equipment_item.h"
#include "game/item/combo_item.h"
#include "game/item/item.h"
#include "game/item/item_tables.h"
#include "game/player/roster_entry.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/player/sub_player.h"
#include "game/ui/hud/hud_gauges.h"
#include "game/world/map/maptrod.h"
#include "game/world/map/minimap.h"
#include "tests/game/player/player_fixture.h"
#include "tests/support/log_checks.h"
#include "tests/support/loopback_service.h"
#include "tests/support/sample_copy.h"

namespace {

using playertest::MemoryStream;
using playertest::UserDoc;
using thv::CPlayer;

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

const std::string kEnemyLayout = "key u32\nrecord u32 char20 u8 u8 u8 str32 str32 f32 u32 u32 u32 u8 u8 u32 u32\nrecord" +
                                 Repeat(" i16", 14) + "\nrecord" + Repeat(" i32 f32 u32", 6) + "\nsort\ndata\n";

std::string EnemyRow(std::uint32_t id)
{
    return std::to_string(id) + "\t0\tFoe" + std::to_string(id) + "\t1\t0\t0\tfoe.viml\t\t1.0\t0\t0\t0\t0\t0\t0\t0" +
           Repeat("\t1", 14) + Repeat("\t0\t0\t0", 6) + "\n";
}

// Little-endian u32 bytes.
std::string U32(std::uint32_t v)
{
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}
// A record text: its length with the terminating zero, the bytes, the zero.
std::string Text(const std::string& s) { return U32(static_cast<std::uint32_t>(s.size() + 1)) + s + '\0'; }
std::string Deflate(const std::string& bytes)
{
    bren::CZlib zlib(1024, 1024, -1);
    bren::ByteArray packed = zlib.Compress(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return std::string(reinterpret_cast<const char*>(packed.get(0)), packed.size());
}
// A table file of u32 keys and the given record blobs, written by hand so a blob may be short.
std::string TableBytes(const std::vector<std::pair<std::uint32_t, std::string>>& rows)
{
    std::string keys;
    for (const auto& row : rows)
        keys += U32(row.first);
    const std::string packedKeys = rows.empty() ? std::string() : Deflate(keys);
    std::string head = std::string("tbl", 4) + '\1' + U32(static_cast<std::uint32_t>(rows.size())) +
                       U32(static_cast<std::uint32_t>(packedKeys.size())) + packedKeys;
    std::uint32_t at = static_cast<std::uint32_t>(head.size() + 4 * rows.size());
    std::string offsets, bodies;
    for (const auto& row : rows) {
        const std::string packed = Deflate(row.second);
        offsets += U32(at);
        bodies += U32(static_cast<std::uint32_t>(packed.size())) + packed;
        at += static_cast<std::uint32_t>(4 + packed.size());
    }
    return head + offsets + bodies;
}
// A waypoint blob: number, name, no destination script, point, no second script, area name.
std::string WaypointBlob(std::uint32_t number, const std::string& name, bool withArea = true)
{
    return U32(number) + Text(name) + U32(0) + Text("pt") + U32(0) + (withArea ? Text("Area " + name) : std::string());
}

const char* const kMapLayout = "key str8\nrecord u8 u8 u8 u8 u8 str32 str32 str32 str32 u8 u8 u8 str32 u32 u32 u32\nsort\ndata\n";

std::string MapRow(const std::string& name, int area, int floor, int inner)
{
    return name + "\t0\t0\t0\t0\t0\tt\tt\tt\ttitle " + name.substr(0, name.find('.')) + "\t" + std::to_string(area) + "\t" + std::to_string(floor) + "\t" +
           std::to_string(inner) + "\t\t0\t0\t0\n";
}

// The one cell of the user's explored record of the map (the maps have no minimap source).
std::uint8_t Cells(CPlayer& p, int area, int floor, int inner)
{
    return p.GetExploredMaps()
        .at(static_cast<std::uint8_t>(area))
        .at(static_cast<std::uint8_t>(floor))
        .at(static_cast<std::uint8_t>(inner))
        ->GetCell(0, 0);
}

// Waits (at most ten seconds, real time) until the request is done.
bool WaitDone(thv::COnlineRequest& request)
{
    for (int i = 0; i < 2000 && !request.IsDone(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return request.IsDone();
}

// Waits (at most ten seconds) until the service has read the given number of requests.
std::vector<std::string> WaitRequests(thvtest::LoopbackService& service, std::size_t count)
{
    for (int i = 0; i < 2000 && service.Requests().size() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return service.Requests();
}

// The value of one multipart form field of a raw request; "<none>" when absent.
std::string FormField(const std::string& request, const std::string& name)
{
    const std::string head = "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    const std::size_t at = request.find(head);
    if (at == std::string::npos)
        return "<none>";
    const std::size_t from = at + head.size();
    return request.substr(from, request.find("\r\n", from) - from);
}

class PlayerRecordsTest : public playertest::PlayerTest {
protected:
    void TearDown() override
    {
        thv::CGameState::DiscardInstance();
        // Cuts and joins whatever a test left parked (the fake clock makes the sleeps instant).
        thv::PurgeFinishedRequests(true);
        PlayerTest::TearDown();
    }
    bren::ref_object<CPlayer> Load(const std::string& body, const std::string& path = "alice.sav")
    {
        return bren::ref_object<CPlayer>(new CPlayer(MemoryStream(UserDoc("alice", body)), path, 0));
    }
    // A game state whose network settings list the board servers (name, host) after the
    // built-in one.
    void UseBoards(const std::vector<std::pair<std::string, std::string>>& boards)
    {
        Write("setting.ini", "[CurrentSetting]\n");
        std::string ini = "[BBS]\n";
        for (std::size_t i = 0; i < boards.size(); ++i) {
            const std::string nn = (i < 10 ? "0" : "") + std::to_string(i);
            ini += "name" + nn + "=" + boards[i].first + "\nhost" + nn + "=" + boards[i].second + "\nuri" + nn +
                   "=/cgi/thv/bbs/bbs.cgi\n";
        }
        Write("network.ini", ini);
        thv::CGameState::DiscardInstance();
    }
    // A normal item, or with `equipment` an equipment item over a record of the test's own: of
    // the base level, with fixed values unless a capacity range is given.
    bren::ref_object<thv::CItem> Item(std::uint32_t id, bool equipment = false, std::uint8_t level = 1,
                                      std::int16_t capacityMax = 0)
    {
        if (equipment) {
            auto equip = std::make_unique<thv::CEquipRecord>();
            equip->name = "Bronze Sword";
            equip->key = id;
            equip->baseLevel = level;
            equip->maxLevel = level;
            equip->capacityMax = capacityMax;
            const thv::CEquipRecord& made = *equip;
            records_.push_back(std::move(equip));
            return thv::BuildEquipmentItem(made, nullptr);
        }
        auto record = std::make_unique<thv::CNormalItemRecord>();
        record->key = id;
        records_.push_back(std::move(record));
        return bren::ref_object<thv::CItem>(new thv::CItem(records_.back().get()));
    }
    std::vector<std::unique_ptr<thv::CTableRecordBase>> records_;
};

// ---- the enemy table's cache ----

TEST_F(PlayerRecordsTest, TheEnemyCacheKeepsTheEightMostRecentlyUsedRecords)
{
    std::string rows;
    for (std::uint32_t id = 1; id <= 9; ++id)
        rows += EnemyRow(id * 10);
    ServeTable("enm.tbl", kEnemyLayout + rows);
    thv::LoadEnemyTable();
    thv::CEnemyTable& table = thv::GetEnemyTable();
    EXPECT_EQ(table.Count(), 9);
    EXPECT_TRUE(table.GetCache().empty()); // only keys are read at load

    const bren::ref_object<thv::CEnemyRecord> first = thv::FindEnemyRecord(10);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(thv::GetEnemyName(*first), "Foe10");
    // The same id twice parses once and moves nothing.
    EXPECT_EQ(thv::FindEnemyRecord(10).get(), first.get());
    EXPECT_EQ(table.GetCache().size(), 1u);

    for (std::uint32_t id = 2; id <= 9; ++id)
        ASSERT_FALSE(thv::FindEnemyRecord(id * 10).empty()) << id;
    ASSERT_EQ(table.GetCache().size(), 8u);
    EXPECT_EQ(table.GetCache().front()->id, 90u);
    EXPECT_EQ(table.GetCache().back()->id, 20u);
    // The first one fell out; its holder keeps it, a new lookup parses a fresh copy.
    EXPECT_EQ(first->id, 10u);
    const bren::ref_object<thv::CEnemyRecord> again = thv::FindEnemyRecord(10);
    EXPECT_NE(again.get(), first.get());
    EXPECT_EQ(table.GetCache().back()->id, 30u);

    // A hit moves its record to the front; an unknown id leaves the cache as it was.
    ASSERT_FALSE(thv::FindEnemyRecord(50).empty());
    EXPECT_EQ(table.GetCache().front()->id, 50u);
    std::vector<std::uint32_t> before;
    for (const auto& r : table.GetCache())
        before.push_back(r->id);
    EXPECT_TRUE(thv::FindEnemyRecord(55).empty());
    EXPECT_TRUE(thv::FindEnemyRecord(1000).empty());
    std::vector<std::uint32_t> after;
    for (const auto& r : table.GetCache())
        after.push_back(r->id);
    EXPECT_EQ(after, before);
}

TEST_F(PlayerRecordsTest, JobAndSkillTablesAreReadWhole)
{
    ServeTable("job.tbl", "key u8\nrecord u8 str32 str32" + Repeat(" i16", 8) + "\nrecord" + Repeat(" u8", 10) +
                              " str32\nsort\ndata\n0\t0\tSoldier\tn\t1\t2\t3\t4\t5\t6\t7\t8" + Repeat("\t1", 10) +
                              "\tnote\n3\t3\tSaver\tn\t1\t2\t3\t4\t5\t6\t7\t8" + Repeat("\t1", 10) + "\tnote\n");
    thv::LoadJobTable();
    EXPECT_TRUE(thv::GetJobTable().IsComplete());
    EXPECT_EQ(thv::GetJobTable().GetLoadedCount(), 2);
}

// ---- the waypoint table ----

TEST_F(PlayerRecordsTest, WaypointRecordsParseOnFirstLookupAndStayInPlace)
{
    Write("tables/wpt.tbl", TableBytes({{2, WaypointBlob(5, "Low")},
                                        {7, WaypointBlob(1, "Cut", false)},
                                        {9, WaypointBlob(3, "Mid")},
                                        {0xFFFFFFF0u, WaypointBlob(4, "High")}}));
    ServeTable("unused.tbl", "key u32\ndata\n1\n"); // mounts the folder
    thv::LoadWaypointTable();
    thv::CWaypointTable& table = thv::GetWaypointTable();
    ASSERT_EQ(table.Count(), 4);
    EXPECT_EQ(table.GetLoadedCount(), 0);

    thv::CWaypointRecord* low = table.Find(2);
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(table.GetLoadedCount(), 1);
    EXPECT_EQ(low->text1, "Low");
    EXPECT_EQ(low->label, "Area Low");
    // Empty scripts are valid records.
    EXPECT_TRUE(low->infoScript.IsEmpty() && low->script2.IsEmpty());
    EXPECT_EQ(table.Find(2), low);
    EXPECT_EQ(table.GetLoadedCount(), 1);
    ASSERT_NE(table.Find(0xFFFFFFF0u), nullptr);
    EXPECT_EQ(table.Find(0xFFFFFFF0u)->text1, "High");
    // Between two keys, and a blob that ends before its area name: null; the others still read.
    EXPECT_EQ(table.Find(5), nullptr);
    EXPECT_EQ(table.Find(7), nullptr);
    EXPECT_FALSE(table.IsLoaded(1));
    EXPECT_NE(table.Find(9), nullptr);

    Write("tables/wpt.tbl", TableBytes({}));
    thv::LoadWaypointTable();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Find(2), nullptr);
}

TEST_F(PlayerRecordsTest, WaypointsAreRegisteredOnceByTableKeyAndListedByNumber)
{
    LoadWaypoints("3\t30\tThird\t\tp\t\tA\n5\t10\tFirst\t\tp\t\tA\n8\t20\tSecond\t\tp\t\tB\n");
    bren::ref_object<CPlayer> p = Load("<waypoint_sec><waypoint id=\"3\"/><waypoint id=\"4\"/></waypoint_sec>");
    EXPECT_TRUE(p->HasWaypoint(3));
    EXPECT_FALSE(p->HasWaypoint(4)); // not in the table: dropped
    EXPECT_FALSE(p->AddWaypoint(3));
    EXPECT_FALSE(p->AddWaypoint(99));
    EXPECT_TRUE(p->AddWaypoint(8));
    EXPECT_TRUE(p->AddWaypoint(5));
    std::vector<std::string> names;
    for (const thv::CWaypointRecord* r : p->GetWaypoints())
        names.push_back(r->text1);
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Second", "Third"}));
    const std::string doc = [&] {
        std::ostringstream out;
        p->BuildSaveDocument(false, nullptr, nullptr)->Write(out, "");
        return out.str();
    }();
    EXPECT_NE(doc.find("<waypoint id=\"5\"/>\n\t\t<waypoint id=\"8\"/>\n\t\t<waypoint id=\"3\"/>"), std::string::npos)
        << doc;
}

// ---- the enemy log ----

TEST_F(PlayerRecordsTest, EnemyLogEntriesReadTheirSixDropCounts)
{
    const struct {
        const char* attributes;
        std::int32_t kills;
        std::array<std::int32_t, 6> drops;
    } cases[] = {
        {"kill=\"4\" drop=\"1:2:3:4:5:6\"", 4, {1, 2, 3, 4, 5, 6}},
        {"kill=\"4\" drop=\"1:2:3:4:5\"", 4, {0, 0, 0, 0, 0, 0}},
        {"drop=\"1:2:3:4:5:6:7\"", 0, {1, 2, 3, 4, 5, 6}},
        {"kill=\"x\" drop=\"\"", 0, {0, 0, 0, 0, 0, 0}},
        {"kill=\"123456\" drop=\"0:0:0:0:0:200000\"", 123456, {0, 0, 0, 0, 0, 200000}},
    };
    for (const auto& c : cases) {
        bren::ref_object<CPlayer> p = Load(std::string("<enemylog id=\"0x10\" ") + c.attributes + "/>");
        const auto& log = p->GetEnemyLog();
        ASSERT_EQ(log.count(16), 1u) << c.attributes;
        EXPECT_EQ(log.at(16)->GetKills(), c.kills) << c.attributes;
        EXPECT_EQ(log.at(16)->GetDrops(), c.drops) << c.attributes;
    }
}

TEST_F(PlayerRecordsTest, KillsCountTheirDropsAndStopAtTheCap)
{
    thv::CEnemyLogEntry entry(7);
    entry.CountKill(-1);
    entry.CountKill(0);
    entry.CountKill(5);
    entry.CountKill(6); // past the six slots: the kill only
    entry.CountKill(1000);
    EXPECT_EQ(entry.GetKills(), 5);
    EXPECT_EQ(entry.GetDrops(), (std::array<std::int32_t, 6>{1, 0, 0, 0, 0, 1}));
    for (int i = 0; i < 100000; ++i)
        entry.CountKill(2);
    EXPECT_EQ(entry.GetKills(), 99999);
    EXPECT_EQ(entry.GetDrops()[2], 99999);

    // A written entry reads back the same.
    std::ostringstream out;
    entry.Write()->Write(out, "");
    EXPECT_EQ(out.str(), "<enemylog id=\"7\" kill=\"99999\" drop=\"1:0:99999:0:0:1\"/>");
    bren::ref_object<CPlayer> p = Load(out.str());
    EXPECT_EQ(p->GetEnemyLog().at(7)->GetKills(), 99999);
    EXPECT_EQ(p->GetEnemyLog().at(7)->GetDrops(), entry.GetDrops());
}

// ---- the quest log ----

TEST_F(PlayerRecordsTest, QuestLogRewardsReadAsNumbersAndEmptyEntriesAreNotWritten)
{
    bren::ref_object<CPlayer> p = Load("<quest><questlog id=\"1\" rewards=\"10:0x1F:abc:12\"/>"
                                       "<questlog id=\"2\" rewards=\"3::4\"/><questlog id=\"3\" rewards=\"5:5\"/>"
                                       "<questlog rewards=\"9\"/><questlog id=\"1\" rewards=\"77\"/></quest>");
    EXPECT_EQ(p->GetQuestLogEntry(1).GetRewards(), (std::vector<std::uint32_t>{10, 31, 12}));
    EXPECT_EQ(p->GetQuestLogEntry(2).GetRewards(), (std::vector<std::uint32_t>{3, 4}));
    EXPECT_EQ(p->GetQuestLogEntry(3).GetRewards(), (std::vector<std::uint32_t>{5, 5}));
    // The element without its quest id is refused with a log line, not kept under quest 0.
    EXPECT_NE(Log().find("Invalid:questlog(2)"), std::string::npos) << Log();
    EXPECT_TRUE(p->GetQuestLogEntry(0).GetRewards().empty());

    // Rewards are added once; money is never listed.
    EXPECT_TRUE(p->AddQuestReward(4, Item(200)));
    EXPECT_FALSE(p->AddQuestReward(4, Item(200)));
    EXPECT_FALSE(p->AddQuestReward(4, thv::CreateMoneyItem(100)));
    EXPECT_FALSE(p->AddQuestReward(4, bren::ref_object<thv::CItem>()));
    EXPECT_EQ(p->GetQuestLogEntry(4).GetRewards(), (std::vector<std::uint32_t>{200}));

    p->GetQuestLogEntry(6); // made, still empty
    std::ostringstream out;
    p->BuildSaveDocument(false, nullptr, nullptr)->Write(out, "");
    const std::string doc = out.str();
    EXPECT_NE(doc.find("<questlog id=\"1\" rewards=\"10:31:12\"/>"), std::string::npos) << doc;
    EXPECT_NE(doc.find("<questlog id=\"4\" rewards=\"200\"/>"), std::string::npos);
    EXPECT_EQ(doc.find("id=\"6\""), std::string::npos);
    EXPECT_EQ(doc.find("id=\"0\""), std::string::npos);
}

// ---- records ----

TEST_F(PlayerRecordsTest, ConvertingAStoreMovesItsItemsIntoADepot)
{
    bren::ref_object<CPlayer> p = Load("<itemlist name=\"rgcmb\"><item category=\"rgcombo\" date=\"3\"/>"
                                       "<item category=\"rgcombo\" date=\"1\"/><item category=\"rgcombo\" "
                                       "date=\"2\"/></itemlist>");
    bren::ref_object<thv::CItemListBase> plain = p->GetItemStore("rgcmb", false);
    auto* list = dynamic_cast<thv::CItemList*>(plain.get());
    ASSERT_NE(list, nullptr);
    // Read in document order.
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetEntry(0)->AsRegisteredCombo()->GetDate(), 3u);
    bren::ref_object<thv::CItemListBase> depot = p->GetItemStore("rgcmb", true);
    auto* shelves = dynamic_cast<thv::CItemDepot*>(depot.get());
    ASSERT_NE(shelves, nullptr);
    EXPECT_EQ(p->GetItemStore("rgcmb", false).get(), depot.get());
    // The combo shelf keeps newer combos first, and the same items.
    const thv::CItemList& combos = shelves->GetShelf(5);
    ASSERT_EQ(combos.GetCount(), 3);
    EXPECT_EQ(combos.GetEntry(0)->AsRegisteredCombo()->GetDate(), 3u);
    EXPECT_EQ(combos.GetEntry(2)->AsRegisteredCombo()->GetDate(), 1u);
    EXPECT_EQ(combos.GetEntry(0).get(), list->GetEntry(0).get());
    // A new name gives an empty plain list that is stored.
    EXPECT_TRUE(p->GetItemStore("fresh", false)->IsEmpty());
    EXPECT_EQ(p->GetItemStore("fresh", false).get(), p->GetItemStore("fresh", false).get());
}

TEST_F(PlayerRecordsTest, ScoresReplaceByVersionAndTotalAndCountTheirPlays)
{
    bren::ref_object<CPlayer> p = Load(
        "<hiscores><score key=\"ms001\" total=\"50\" ver=\"" +
        thv::FormatVersion(thv::GetVersionMajor(), thv::GetVersionMinor()) +
        "\" rank=\"A\" hero=\"1\" detail=\"\" count=\"4\" rewards=\"7:8\"/>"
        "<score key=\"ms002\" total=\"900\" ver=\"0.01\" rank=\"B\" hero=\"1\" detail=\"\" count=\"9999\"/>"
        "</hiscores>");
    ASSERT_FALSE(p->FindScore("ms001").empty());
    EXPECT_EQ(p->FindScore("ms001")->GetCount(), 4);
    EXPECT_FALSE(p->RecordScore(bren::ref_object<thv::CScoreRecord>()));

    // Same version, lower total: the stored one stays.
    EXPECT_FALSE(p->RecordScore(bren::ref_object<thv::CScoreRecord>(new thv::CScoreRecord("ms001", {1}, "A", {{"Time", 40}}))));
    EXPECT_EQ(p->FindScore("ms001")->GetTotal(), 50);
    // Higher total: replaced, rewards inherited, one more play.
    bren::ref_object<thv::CScoreRecord> better(new thv::CScoreRecord("ms001", {1}, "A", {{"Time", 60}}));
    EXPECT_TRUE(p->RecordScore(better));
    EXPECT_EQ(p->FindScore("ms001").get(), better.get());
    EXPECT_EQ(better->GetCount(), 5);
    EXPECT_EQ(better->GetRewards(), (std::vector<std::uint32_t>{7, 8}));
    // Another version is always replaced, and the count stays at 9999.
    EXPECT_TRUE(p->RecordScore(bren::ref_object<thv::CScoreRecord>(new thv::CScoreRecord("ms002", {1}, "A", {{"Time", 1}}))));
    EXPECT_EQ(p->FindScore("ms002")->GetCount(), 9999);
    EXPECT_TRUE(p->RecordScore(bren::ref_object<thv::CScoreRecord>(new thv::CScoreRecord("ms003", {1}, "A", {{"Time", 1}}))));
    EXPECT_EQ(p->FindScore("ms003")->GetCount(), 1);

    // The count is saved and read back; what the record does not compare is kept.
    ASSERT_TRUE(p->WriteSave(false, nullptr));
    const std::string text = SaveText("alice.sav");
    EXPECT_NE(text.find("key=\"ms002\" total=\"1\""), std::string::npos) << text;
    bren::ref_object<thv::CPlayerList> list(new thv::CPlayerList());
    ASSERT_TRUE(list->LoadUser("alice.sav"));
    CPlayer& back = *list->GetAt(0);
    EXPECT_EQ(back.FindScore("ms002")->GetCount(), 9999);
    EXPECT_EQ(back.FindScore("ms001")->GetCount(), 5);
    EXPECT_EQ(back.FindScore("ms001")->GetRewards(), (std::vector<std::uint32_t>{7, 8}));
}

// ---- explored maps ----

class ExploredMapsTest : public PlayerRecordsTest {
protected:
    void SetUp() override
    {
        PlayerRecordsTest::SetUp();
        ServeTable("mpml.tbl", std::string(kMapLayout) + MapRow("a.mpml", 1, 1, 0) + MapRow("b.mpml", 1, 1, 1) +
                                   MapRow("c.mpml", 1, 2, 0) + MapRow("d.mpml", 2, 1, 0));
        thv::LoadMapTable();
    }
};

TEST_F(ExploredMapsTest, FillingRaisesTheNamedMapsAndLogsUnknownOnes)
{
    bren::ref_object<CPlayer> p(new CPlayer());
    p->FillExplored(255, 1, 0, 2);
    p->FillExplored(9, 1, 0, 2);
    EXPECT_TRUE(p->GetExploredMaps().empty());
    p->FillExplored(1, 7, 0, 2);
    p->FillExplored(1, 1, 9, 2);
    EXPECT_TRUE(p->GetExploredMaps().empty());
    EXPECT_NE(Log().find("NotFound A:1 F:7\n"), std::string::npos) << Log();
    EXPECT_NE(Log().find("NotFound A:1 F:1 I:9\n"), std::string::npos);

    p->FillExplored(1, 1, 0, 2);
    p->FillExplored(1, 1, 0, 1); // raising 1 over 2 keeps 2
    EXPECT_EQ(Cells(*p, 1, 1, 0), 2);
    p->FillExplored(1, 255, 255, 1);
    EXPECT_EQ(Cells(*p, 1, 1, 0), 2);
    EXPECT_EQ(Cells(*p, 1, 1, 1), 1);
    EXPECT_EQ(Cells(*p, 1, 2, 0), 1);
    EXPECT_EQ(p->GetExploredMaps().count(2), 0u);

    EXPECT_EQ(p->GetKnownAreaFloors(2), nullptr); // known to the map table, not explored
    ASSERT_NE(p->GetKnownAreaFloors(1), nullptr);
    EXPECT_EQ(p->GetKnownAreaFloors(1)->size(), 2u);
    EXPECT_EQ(p->GetKnownFloorInners(1, 1)->size(), 2u);
    bren::ref_object<thv::CAreaMinimap> floor = p->BuildAreaMap(1, 1);
    ASSERT_FALSE(floor.empty());
    EXPECT_EQ(floor->GetEntries().size(), 2u);
    EXPECT_EQ(floor->GetTitle(), "title a");
    EXPECT_TRUE(p->BuildAreaMap(2, 1).empty());
}

TEST_F(ExploredMapsTest, EnteringAMapTwiceKeepsOneRecord)
{
    bren::ref_object<CPlayer> p(new CPlayer());
    const thv::CMapRecord& a = *thv::FindMapByCoordinates(1, 1, 0);
    bren::ref_object<thv::CMaptrod> first = p->GetExploredRecord(a, false);
    EXPECT_EQ(first->GetCell(0, 0), 0);
    EXPECT_EQ(p->GetExploredRecord(a, true).get(), first.get());
    EXPECT_EQ(p->GetExploredRecord(*thv::FindMapByCoordinates(1, 1, 1), true)->GetCell(0, 0), 2);

    // Saved with its coordinates and read back.
    std::ostringstream out;
    p->BuildSaveDocument(false, nullptr, nullptr)->Write(out, "");
    EXPECT_NE(out.str().find("<maptrod area=\"1\" floor=\"1\" inner=\"1\">2</maptrod>"), std::string::npos)
        << out.str();
}

// ---- board requests ----

TEST_F(PlayerRecordsTest, RequestsGoOutOneAtATimeAndOnlyWhileConnected)
{
    // A silent answer keeps its request running until the test cuts it; the service reads the
    // connections one after another.
    const thvtest::Answer hold{std::string(), 0, true};
    const thvtest::Answer success{thvtest::XmlReply("<response><result code=\"success\"/></response>")};
    thvtest::LoopbackService service({hold, success, hold, success});
    UseBoards({{"Square", service.Host()}});
    thv::CGameState::GetInstance().networkConfig->SetLimits(20000, 30000);
    LoadStrings("_m0\t%s found %s\n");
    bren::ref_object<CPlayer> p = Load("");
    p->SetOnlineState(1);
    bren::ref_object<thv::CItem> sword = Item(3001, true);
    thv::AnnounceEquipment(*p, sword, false);
    thv::AnnounceEquipment(*p, sword, true);
    EXPECT_EQ(p->CountQueuedRequests(), 0u);
    EXPECT_TRUE(p->GetCurrentRequest().empty());

    p->SetOnlineState(2);
    ASSERT_TRUE(p->SetCurrentBbs("Square"));
    thv::AnnounceEquipment(*p, Item(5), false); // no equipment: nothing
    thv::AnnounceEquipment(*p, Item(3002, true, 0), false);     // level 0: nothing
    thv::AnnounceEquipment(*p, Item(3003, true, 1, 5), false);  // drawn values: nothing
    EXPECT_EQ(p->CountQueuedRequests(), 0u);
    for (int i = 0; i < 3; ++i)
        thv::AnnounceEquipment(*p, sword, false);
    EXPECT_EQ(p->CountQueuedRequests(), 3u);
    // The first starts at once (the clock is far from the last start), across the tick wrap.
    p->StepRequests();
    EXPECT_EQ(p->CountQueuedRequests(), 2u);
    bren::ref_object<thv::COnlineRequest> first = p->GetCurrentRequest();
    ASSERT_FALSE(first.empty());
    std::vector<std::string> sent = WaitRequests(service, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].substr(0, sent[0].find("\r\n", sent[0].find("\r\n") + 2)),
              "POST /cgi/thv/bbs/bbs.cgi HTTP/1.1\r\nHost: " + service.Host());
    EXPECT_EQ(FormField(sent[0], "mode"), "c");
    EXPECT_EQ(FormField(sent[0], "cmd"), "/sm1");
    EXPECT_EQ(FormField(sent[0], "key"), "-1");
    EXPECT_EQ(FormField(sent[0], "name"), "YWxpY2U=");
    EXPECT_EQ(FormField(sent[0], "prm"), "YWxpY2UgZm91bmQgQnJvbnplIFN3b3Jk"); // "alice found Bronze Sword"
    for (const char* reserved : {"HOST", "URI", "METHOD"})
        EXPECT_EQ(FormField(sent[0], reserved), "<none>") << reserved;
    // The next waits for the running one and then for more than 3000 ms.
    clock_.Advance(5000);
    p->StepRequests();
    EXPECT_EQ(p->GetCurrentRequest().get(), first.get());
    EXPECT_EQ(p->CountQueuedRequests(), 2u);
    first->Abort();
    ASSERT_TRUE(WaitDone(*first));
    p->StepRequests(); // releases the finished one
    EXPECT_TRUE(p->GetCurrentRequest().empty());
    p->StepRequests();
    EXPECT_EQ(p->CountQueuedRequests(), 1u);
    ASSERT_FALSE(p->GetCurrentRequest().empty());
    ASSERT_TRUE(WaitDone(*p->GetCurrentRequest()));
    p->StepRequests();
    EXPECT_TRUE(p->GetCurrentRequest().empty());
    clock_.Advance(3000);
    p->StepRequests();
    EXPECT_TRUE(p->GetCurrentRequest().empty());
    EXPECT_EQ(p->CountQueuedRequests(), 1u);
    clock_.Advance(1);
    p->StepRequests();
    EXPECT_FALSE(p->GetCurrentRequest().empty());
    EXPECT_EQ(p->CountQueuedRequests(), 0u);
    EXPECT_EQ(WaitRequests(service, 3).size(), 3u);

    // An immediate request parks the running one, which still finishes in the background.
    bren::ref_object<thv::COnlineRequest> running = p->GetCurrentRequest();
    thv::AnnounceEquipment(*p, sword, true);
    ASSERT_FALSE(p->GetCurrentRequest().empty());
    EXPECT_NE(p->GetCurrentRequest().get(), running.get());
    ASSERT_EQ(thv::CountPendingRequests(), 1u);
    running->Abort();
    ASSERT_TRUE(WaitDone(*running));
    thv::PurgeFinishedRequests(false);
    EXPECT_EQ(thv::CountPendingRequests(), 0u);
    // The service reads the parked one's successor once the parked one has ended.
    sent = WaitRequests(service, 4);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(FormField(sent[3], "cmd"), "/sm1");
    ASSERT_TRUE(WaitDone(*p->GetCurrentRequest()));
    EXPECT_EQ(p->GetCurrentRequest()->GetReply().GetBody(), "<response><result code=\"success\"/></response>");

    // A player that goes while its request runs parks it. Off the board first: a player that
    // goes on a board sends the board's exit command through its HUD.
    p->SetOnlineState(1);
    p.release(); // its request is done: nothing to park
    EXPECT_EQ(thv::CountPendingRequests(), 0u);
    service.Stop();
    thvtest::LoopbackService quiet({hold});
    UseBoards({{"Square", quiet.Host()}});
    bren::ref_object<CPlayer> q = Load("");
    q->SetOnlineState(2);
    ASSERT_TRUE(q->SetCurrentBbs("Square"));
    thv::AnnounceEquipment(*q, sword, true);
    bren::ref_object<thv::COnlineRequest> left = q->GetCurrentRequest();
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(WaitRequests(quiet, 1).size(), 1u);
    q->SetOnlineState(1);
    q.release();
    EXPECT_EQ(thv::CountPendingRequests(), 1u);
    left.release();
    quiet.Stop();
}

TEST_F(PlayerRecordsTest, TheCurrentBoardIsOneOfTheNetworkSettings)
{
    UseBoards({{"Square", "square.example"}, {"Harbor", "harbor.example"}});
    bren::ref_object<CPlayer> p = Load("");
    EXPECT_EQ(p->GetCurrentBbs().name, thv::kBuiltInServerName);
    EXPECT_TRUE(p->SetCurrentBbs("Harbor"));
    EXPECT_EQ(p->GetCurrentBbs().host, "harbor.example");
    EXPECT_FALSE(p->SetCurrentBbs("harbor"));
    EXPECT_EQ(p->GetVariable("g_CurBbs").ToText(), "Harbor");
    EXPECT_EQ(p->GetBbsLog("news").get(), p->GetBbsLog("news").get());
    EXPECT_NE(p->GetBbsLog("news").get(), p->GetBbsLog("trade").get());
    // A seat without boards keeps one record of its own, not one shared with every other seat.
    thv::CPlayerBase* seatA = p->AddSeat(p, 1);
    thv::CPlayerBase* seatB = p->AddSeat(p, 2);
    ASSERT_TRUE(seatA && seatB);
    EXPECT_EQ(seatA->GetBbsLog("news").get(), seatA->GetBbsLog("trade").get());
    EXPECT_NE(seatA->GetBbsLog("news").get(), seatB->GetBbsLog("news").get());

    // Without any board server the entry is empty and nothing starts, whatever the fields say
    // (the host they name is a loopback one, so a fault here reaches no outside network).
    thvtest::LoopbackService elsewhere({thvtest::Answer{}});
    thv::CGameState::GetInstance().networkConfig.release();
    EXPECT_TRUE(p->GetCurrentBbs().host.empty());
    EXPECT_FALSE(p->SetCurrentBbs("Harbor"));
    p->SetOnlineState(2);
    p->PostRequest({{"mode", "c"}, {"HOST", elsewhere.Host()}}, true);
    EXPECT_TRUE(p->GetCurrentRequest().empty());
    EXPECT_EQ(thv::CountPendingRequests(), 0u);
    elsewhere.Stop();
    EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST_F(PlayerRecordsTest, CommentsArePackedIntoGlobalVariables)
{
    bren::ref_object<CPlayer> p = Load("");
    EXPECT_EQ(p->GetComment("core1"), "");
    p->SetComment("core1", "Strong against fire");
    EXPECT_EQ(p->GetComment("core1"), "Strong against fire");
    EXPECT_NE(p->GetVariable("g_CMT_core1").ToText(), "Strong against fire");
    p->SetComment("core1", "");
    EXPECT_EQ(p->GetComment("core1"), "Strong against fire");
    p->GetVariable("g_CMT_bad").SetString("%%%");
    EXPECT_EQ(p->GetComment("bad"), "");
}

// ---- sub-player seats ----

TEST_F(PlayerRecordsTest, ASubPlayerSharesTheUsersStateAndKeepsItsSeat)
{
    LoadWaypoints("3\t30\tThird\t\tp\t\tA\n");
    bren::ref_object<CPlayer> user =
        Load("<hero id=\"3\"/><waypoint_sec><waypoint id=\"3\"/></waypoint_sec>", "alice.sav");
    bren::ref_object<thv::CPlayerBase> seat(user->AddSeat(user, 2));
    ASSERT_FALSE(seat.empty());
    EXPECT_EQ(seat->GetName(), "alice");
    EXPECT_EQ(seat->GetSeatIndex(), 2);
    EXPECT_EQ(user->GetSeatIndex(), 0);
    EXPECT_EQ(&seat->GetHeroTable(), &user->GetHeroTable());
    EXPECT_EQ(&seat->GetWaypoints(), &user->GetWaypoints());
    EXPECT_EQ(&seat->GetExploredMaps(), &user->GetExploredMaps());
    EXPECT_EQ(seat->GetVersion(), user->GetVersion());
    EXPECT_NE(seat->GetHud().get(), user->GetHud().get());
    EXPECT_FALSE(seat->GetGaugePanel()->IsSecondKind());
    seat->AddPayed(30);
    EXPECT_EQ(user->GetPayed(), 30);
    seat->QueueKill(12, 0);
    EXPECT_EQ(user->GetEnemyLog().at(12)->GetKills(), 1);
    EXPECT_FALSE(seat->Save());
    EXPECT_FALSE(seat->WriteSave(false, nullptr));
    // The seat's own option set, whatever index is asked for.
    EXPECT_EQ(&seat->GetOptionSettings(0), &user->GetOptionSettings(2));
    // "l_" is the seat's own, "g_" the user's.
    seat->GetVariable("l_mark").SetInt(1);
    EXPECT_EQ(user->GetVariable("l_mark").GetType(), bren::TYPE_NIL);
    seat->GetVariable("g_mark").SetInt(2);
    EXPECT_EQ(user->GetVariable("g_mark").ToText(), "2");
    EXPECT_EQ(&seat->GetVariableStore("rgX", CPlayer::kActiveHero), &user->GetRegisterStore());
    // A seat that picks the user's hero is the seat of that hero.
    ASSERT_TRUE(seat->SelectHero(3));
    EXPECT_EQ(&user->GetSeatOfHero(*user->FindHero(3)), seat.get());

    // The board state is the user's; a seat that goes with a board entered leaves the board
    // for its user (its ticker sends the exit command while the seat is being destroyed).
    seat->SetOnlineState(thv::kOnlineStateBoardEntered);
    EXPECT_EQ(user->GetOnlineState(), thv::kOnlineStateBoardEntered);

    // A seat added through the seat is the user's; destroying a seat takes it off the list.
    bren::ref_object<thv::CPlayerBase> third(seat->AddSeat(user, 3));
    seat.release();
    EXPECT_EQ(user->GetOnlineState(), thv::kOnlineStateLoggedIn);
    EXPECT_EQ(&user->GetSeatOfHero(*user->FindHero(3)), user.get());
    third.release();

    // The system user's further seats get the second gauge kind.
    bren::ref_object<CPlayer> system(new CPlayer(MemoryStream(UserDoc("system")), "system.sav", 0));
    bren::ref_object<thv::CPlayerBase> systemSeat(system->AddSeat(system, 1));
    EXPECT_TRUE(systemSeat->GetGaugePanel()->IsSecondKind());
}

TEST_F(PlayerRecordsTest, EachSeatPlaysTheHeroItPicks)
{
    bren::ref_object<CPlayer> user = Load("<hero id=\"3\"/><hero id=\"7\"/>", "alice.sav");
    bren::ref_object<thv::CPlayerBase> seat(user->AddSeat(user, 1));
    ASSERT_TRUE(user->SelectHero(3));
    EXPECT_FALSE(seat->SelectHero(3)) << "the user plays it";
    EXPECT_TRUE(seat->GetActiveHeroRef().empty());
    EXPECT_EQ(user->GetActiveHeroRef().get(), user->FindHero(3).get());
    ASSERT_TRUE(seat->SelectHero(7));
    EXPECT_TRUE(seat->SelectHero(7)) << "its own hero again";
    const thv::CCharacter* left = user->FindHero(7)->GetCharacter();
    ASSERT_NE(left, nullptr);
    // A seat that went leaves its hero's character behind: the next seat to pick that hero plays it.
    seat.release();
    bren::ref_object<thv::CPlayerBase> next(user->AddSeat(user, 1));
    ASSERT_TRUE(next->SelectHero(7));
    EXPECT_EQ(next->GetActiveHeroRef().get(), user->FindHero(7).get());
    EXPECT_EQ(next->GetCharacter(), left);
    EXPECT_EQ(&user->GetSeatOfHero(*user->FindHero(7)), next.get());
    EXPECT_FALSE(user->SelectHero(7)) << "the further seat plays it";
    EXPECT_EQ(user->GetActiveHeroRef().get(), user->FindHero(3).get());
}

} // namespace

namespace {

TEST_F(ExploredMapsTest, ReadCellsAreRaisedAndWrittenBack)
{
    // Maps without a minimap source have one cell.
    bren::ref_object<CPlayer> p = Load("<maptrod_sec><maptrod area=\"1\" floor=\"1\" inner=\"0\">0</maptrod>"
                                       "<maptrod area=\"7\" floor=\"1\" inner=\"0\">2</maptrod></maptrod_sec>");
    EXPECT_EQ(Cells(*p, 1, 1, 0), 0);
    p->FillExplored(1, 1, 0, 1);
    EXPECT_EQ(Cells(*p, 1, 1, 0), 1);
    std::ostringstream out;
    p->BuildSaveDocument(false, nullptr, nullptr)->Write(out, "");
    EXPECT_NE(out.str().find(">1</maptrod>"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("area=\"7\""), std::string::npos) << "a map no definition has is dropped";
}

} // namespace

namespace {

// The sample installation's user, read as the game reads it: tables from its boot archive,
// the save from its save folder.
TEST_F(PlayerRecordsTest, TheSampleUserLoadsWithAllItsRecords)
{
    // The program's own version, which the sample saves were written with.
    ASSERT_TRUE(thv::detail::LoadVersionFrom(thv::kProductVersion));
    thvtest::SampleCopy sample;
    platform::SetInstallRoot(sample.str());
    bren::ref_object<bren::CArchive> boot(new bren::CArchive());
    ASSERT_TRUE(boot->Load((sample.path() / "cr" / "boot.cr").string()));
    thv::GetMountList()->Add(bren::ProviderRef(boot));
    // The explored-map records size their grids from the maps' chip layouts.
    bren::ref_object<bren::CArchive> maps(new bren::CArchive());
    ASSERT_TRUE(maps->Load((sample.path() / "cr" / "map.cr").string()));
    thv::GetMountList()->Add(bren::ProviderRef(maps));
    thv::LoadMapTable();
    thv::LoadWaypointTable();
    thv::LoadEnemyTable();
    thv::LoadImportantItemTable();
    thv::LoadNormalItemTable();
    thv::LoadTuneTable();
    // The hero's records, jobs, passives, job skills and equipment.
    thv::LoadRegionTable();
    thv::LoadEquipTable();
    thv::LoadHeroTable();
    thv::LoadJobTable();
    thv::LoadPassiveTable();
    thv::LoadJobSkillTable();

    bren::ref_object<thv::CPlayerList> list(new thv::CPlayerList());
    const bool loaded = list->LoadUser("rowan.sav");
    bren::GetLogStream().flush();
    // The log of the run is the sample copy's now.
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    std::ifstream in(sample.path() / "log" / (exe + ".log"), std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(loaded) << log;
    CPlayer& p = *list->GetAt(0);
    EXPECT_EQ(p.GetName(), "Rowan");
    EXPECT_GT(p.GetPlayTime(false), 24LL * 60 * 60 * 1000);
    ASSERT_EQ(p.GetEnemyLog().size(), 4u);
    EXPECT_EQ(p.GetEnemyLog().at(1)->GetKills(), 10);
    EXPECT_EQ(p.GetEnemyLog().at(3)->GetKills(), 0) << "the wyrm was met, never defeated";
    for (const auto& entry : p.GetEnemyLog())
        EXPECT_FALSE(thv::FindEnemyRecord(entry.first).empty()) << entry.first;
    EXPECT_EQ(p.GetQuestLogEntry(1).GetRewards(), (std::vector<std::uint32_t>{10, 5}));
    ASSERT_FALSE(p.FindScore("ms001").empty());
    EXPECT_EQ(p.FindScore("ms001")->GetCount(), 3);
    ASSERT_EQ(p.GetWaypoints().size(), 2u);
    EXPECT_EQ(p.GetWaypoints()[0]->text1, "Riverside Square");
    ASSERT_NE(p.FindExploredFloor(1, 1), nullptr);
    EXPECT_EQ(Cells(p, 1, 0, 0), 2);
    const thv::CMaptrod& field = *p.GetExploredMaps().at(1).at(1).at(0);
    EXPECT_EQ(field.GetWidth() * field.GetHeight(), 12);
    EXPECT_EQ(field.GetCell(2, 0), 1);
    // The option defaults: the camera 6 back and 12 degrees up, turning 4 degrees a frame.
    const thv::COptionSettings& options = p.GetOptionSettings(0);
    EXPECT_EQ(options.cameraDistance, 6.0f);
    EXPECT_NEAR(options.cameraElevation, 12.0f * 0.017453292f, 1e-6f);
    EXPECT_NEAR(options.cameraRotationAngle, 4.0f * 0.017453292f, 1e-6f);
    EXPECT_FALSE(options.cameraRotationInverse);
    // The Town Pass in the store of important items, a registered combo in the combo store.
    EXPECT_EQ(p.GetItemStore("important", false)->Count(9001), 1);
    const auto* combos = dynamic_cast<thv::CItemList*>(p.GetItemStore("rgcmb", false).get());
    ASSERT_NE(combos, nullptr);
    ASSERT_EQ(combos->GetCount(), 1);
    const auto& combo = dynamic_cast<const thv::CComboItem&>(*combos->GetEntry(0));
    EXPECT_EQ(combo.GetComboRecord().GetDisplayName(), "Rain of Blows");
    EXPECT_TRUE(combo.IsRegistered());
    EXPECT_EQ(combo.GetComboRecord().GetKeys().size(), 5u);
    // Kail: a soldier at level 12 who also learned the knight, sword and ring worn, one bag
    // passive set, a job skill in the first slot and Mira as a free-mode partner.
    const bren::ref_object<thv::CHero> kail = p.FindHero(1);
    ASSERT_FALSE(kail.empty());
    EXPECT_EQ(kail->GetJob(), thv::JobFromCode("SOL"));
    EXPECT_EQ(kail->GetJobLevel(thv::JobFromCode("KNT")), 3);
    EXPECT_EQ(kail->GetExpTable().size(), 100u);
    EXPECT_EQ(kail->GetMoney(), 4520u);
    ASSERT_FALSE(kail->GetEquipped(80).empty());
    EXPECT_EQ(kail->GetEquipped(80)->GetBaseId(), 3001u);
    ASSERT_FALSE(kail->GetEquipped(90).empty());
    EXPECT_TRUE(kail->FindEquippedPassive(100));
    EXPECT_EQ(kail->GetBagCapacity(), 10);
    // What the side menu shows: three usable items, a spare sword with a tune in its socket and a
    // katana a soldier cannot wield, a vest, and a combo of Kail's own.
    const auto count = [&](std::uint8_t flag, std::uint32_t id) {
        return static_cast<thv::CItemList&>(kail->GetContainer(flag)).Count(id);
    };
    for (std::uint32_t id : {1u, 2u, 9u})
        EXPECT_EQ(count(thv::kContainerItem, id), 1) << id;
    for (std::uint32_t id : {3001u, 3002u, 3040u})
        EXPECT_EQ(count(thv::kContainerWeapon, id), 1) << id;
    EXPECT_EQ(count(thv::kContainerProtector, 4001), 1);
    const thv::ItemRef kailsCombo = static_cast<thv::CItemList&>(kail->GetContainer(thv::kContainerCombo)).GetEntry(0);
    ASSERT_FALSE(kailsCombo.empty());
    EXPECT_EQ(dynamic_cast<const thv::CComboItem&>(*kailsCombo).GetComboRecord().GetDisplayName(), "River Rush");
    ASSERT_NE(kail->GetJobSkillSlot(0), nullptr);
    EXPECT_EQ(kail->GetJobSkillSlot(0)->id, 2001u);
    // Free play: Mira as an event member, then a slime.
    ASSERT_EQ(kail->GetPartnerSet(2).size(), 2u);
    EXPECT_EQ(kail->GetPartnerSet(2)[0]->GetSource(), "2");
    EXPECT_EQ(kail->GetPartnerSet(2)[0]->GetKinds(), thv::kRosterHero | thv::kRosterEvent);
    EXPECT_EQ(kail->GetPartnerSet(2)[1]->GetSource(), "1");
    EXPECT_EQ(kail->GetPartnerSet(2)[1]->GetKinds(), thv::kRosterMob);
    EXPECT_TRUE(thvtest::HasNoComplaints(log, {"NotFound", "Failed Parse:", "Invalid:"}));
    thv::detail::ResetVersion();
}

} // namespace
