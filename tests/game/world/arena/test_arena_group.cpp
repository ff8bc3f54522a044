/*
 * Checks how an arena group is written out, read back, copied and validated, and how items are
 * named by text handles. An export goes from the group's plain XML through compression into an
 * outer element, and the round trip parses that text again through a definition. Copies own their
 * texts but share their items by reference count, so a change made to a core through one group
 * shows in the others. The handle tests go through the global handle registry, which the fixture
 * clears before and after each test.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>

#include "framework/script/handle_object.h"
#include "game/app/compressed_text.h"
#include "game/app/version.h"
#include "game/item/item_stats.h"
#include "game/world/arena/arml.h"
#include "tests/game/world/arena/arena_fixture.h"

namespace {

using thv::CArenaGroup;

// The cap cases of Validate rest on the fixture's table: enemy 1 requires version 0, enemy 2
// version 3.
class ArenaGroupTest : public arenatest::ArenaTest {};

// The tail of the outer tag, the same for every export: date, key and pass go out as literal
// placeholders.
const char* const kFixed = " win=\"0\" los=\"0\" date=\"_DATE_\" key=\"_KEY_\" pass=\"_PASS_\" encoded=\"yes\">";

std::string Plain(const CArenaGroup& group)
{
    std::ostringstream out;
    group.ToXml()->Write(out, "");
    return out.str();
}

TEST_F(ArenaGroupTest, ExportWritesTheOuterAttributesAndTheCompressedPlainGroup)
{
    // An empty version and a level of 255 mean "not set" and leave their attribute out; level 0 is
    // a real level and is written.
    const struct {
        const char* version;
        std::uint8_t lv;
        const char* attributes;
    } cases[] = {{"", 255, ""}, {"", 0, " lv=\"0\""}, {"1.02", 255, " version=\"1.02\""},
                 {"1.02", 40, " version=\"1.02\" lv=\"40\""}};
    for (const auto& c : cases) {
        CArenaGroup group(3, "mira", c.version, "", 0, 0, 0, -1, "", c.lv);
        const std::string plain = Plain(group);
        // Version and level stay out of the plain XML, so the compressed body is the same in all
        // four cases.
        EXPECT_EQ(plain, "<group id=\"3\" owner=\"mira\"/>");
        EXPECT_EQ(group.Export(), std::string("<group") + c.attributes + kFixed +
                                      thv::EncodeCompressedText(plain.data(), static_cast<std::int32_t>(plain.size()), -1) +
                                      "</group>");
    }
}

TEST_F(ArenaGroupTest, AnExportReadsBackThroughADefinition)
{
    CArenaGroup group(-7, "Rook", "1.10", "<item category=\"money\" price=\"1\"/> & more", 0, 0, 0, -1, "", 12);
    group.AddItem(Core(1, 12, 3));
    group.AddItem(thv::CreateMoneyItem(40));
    // An export is a bare group element, so it needs a root around it; with no round element it is
    // found under entry 0.
    thv::CArml arml("<?xml version=\"1.0\"?><arml>" + group.Export() + "</arml>");
    ASSERT_EQ(arml.GetEntry(0).size(), 1u);
    const CArenaGroup& back = arml.GetEntry(0)[0];
    EXPECT_EQ(back.GetId(), -7);
    EXPECT_EQ(back.GetOwner(), "Rook");
    EXPECT_EQ(back.GetVersion(), "1.10");
    EXPECT_EQ(back.GetLevel(), 12);
    EXPECT_EQ(back.GetComment(), group.GetComment()); // the tags stay text
    ASSERT_EQ(back.GetItems().size(), 2u);
    ASSERT_NE(back.GetItems()[0]->AsMobCore(), nullptr);
    EXPECT_EQ(back.GetItems()[0]->GetBaseId(), thv::kMobCoreIdBase + 1);
    EXPECT_EQ(back.GetItems()[1]->AsMoney()->amount, 40u);
    // The placeholders do not read as numbers: the defaults stand.
    EXPECT_EQ(back.GetDate(), 0);
    EXPECT_EQ(back.GetKey(), -1);
    // The pass is text, so its placeholder is kept as it was read.
    EXPECT_EQ(back.GetPass(), "_PASS_");
}

TEST_F(ArenaGroupTest, CopiesCopyTextsAndShareItems)
{
    CArenaGroup group(1, "a", "", "note", 0, 0, 0, -1, "", 255);
    const thv::ItemRef core = Core(1, 10, 0);
    group.AddItem(core);
    CArenaGroup copy = group;
    group.SetComment("changed");
    EXPECT_EQ(copy.GetComment(), "note");
    EXPECT_EQ(copy.GetItems()[0].get(), core.get());
    // Set through the copy but checked on the original core: both its stat entry and its rank must
    // follow.
    copy.SetItemsValue(4);
    EXPECT_EQ(thv::EntryForFlagBit(static_cast<thv::CStatItem&>(*core).GetStats(), 0x40000000u).base, 4);
    EXPECT_EQ(static_cast<thv::CMobCore&>(*core).GetRank(), 4);
}

TEST_F(ArenaGroupTest, ValidateChecksEveryMobCoreInOrder)
{
    // Accepted are a required version up to the cap, IP 10 to 20, attributes -10 to 10, and HP
    // plus the six status values up to 20. The first core of "bounds pass" reaches 2 + 6 * 3 = 20,
    // while "total 21" has 1 + 5 * 4. "attribute -11" also has 30 HP, yet gives -3, so attributes
    // are checked before the total.
    const struct {
        const char* name;
        std::vector<thv::ItemRef> items;
        std::uint8_t cap;
        std::int32_t code;
    } cases[] = {
        {"empty", {}, 0, 0},
        {"no cores", {thv::CreateMoneyItem(5), thv::ItemRef()}, 0, 0},
        {"bounds pass", {Core(1, 10, 2, "3:3:3:3:3:3", "10:-10:0:0:0:0"), Core(1, 20, 20)}, 0, 0},
        {"version equal to cap", {Core(2, 10, 0)}, 3, 0},
        {"version above cap", {Core(1, 10, 0), Core(2, 10, 0)}, 2, -1},
        {"ip 9", {Core(1, 9, 0)}, 0, -2},
        {"ip 21", {Core(1, 21, 0)}, 0, -2},
        {"attribute -11", {Core(1, 10, 30, "0:0:0:0:0:0", "0:0:0:0:0:-11")}, 0, -3},
        {"attribute 11", {Core(1, 10, 0, "0:0:0:0:0:0", "11:0:0:0:0:0")}, 0, -3},
        {"total 21", {Core(1, 10, 1, "4:4:4:4:4:0")}, 0, -4},
    };
    for (const auto& c : cases) {
        CArenaGroup group(1, "a", "", "", 0, 0, 0, -1, "", 255);
        // Pushed straight into the list, so the empty reference of "no cores" reaches Validate
        // without passing through AddItem.
        for (const thv::ItemRef& item : c.items)
            group.GetItems().push_back(item);
        EXPECT_EQ(group.Validate(c.cap), c.code) << c.name;
    }
}

TEST_F(ArenaGroupTest, FormatDateTimeInLocalTime)
{
    // Tests run with TZ=UTC.
    EXPECT_EQ(thv::FormatDateTime(0), "1970/01/01(Thu) 00:00");
    // This is 23:59:59; the seconds are dropped, not rounded up into the next year.
    EXPECT_EQ(thv::FormatDateTime(1798761599), "2026/12/31(Thu) 23:59");
    // A time whose year does not fit the calendar fields gives the dashed text.
    EXPECT_EQ(thv::FormatDateTime(std::numeric_limits<std::time_t>::max()), "----/--/--(---) --:--");
    EXPECT_EQ(CArenaGroup(1, "a", "", "", 86400 * 3, 0, 0, -1, "", 255).GetDateText(), "1970/01/04(Sun) 00:00");
}

TEST_F(ArenaGroupTest, HandleListsNameRegisteredItems)
{
    const thv::ItemRef a = thv::CreateMoneyItem(1), b = thv::CreateMoneyItem(2);
    const std::string joined = thv::JoinHandleList({a, b}, ",");
    // Cutting at the first comma works because a single handle holds none, as the next check
    // confirms.
    const std::string ha = joined.substr(0, joined.find(',')), hb = joined.substr(joined.find(',') + 1);
    EXPECT_EQ(thv::FormatHandleList({a}).find(','), std::string::npos);
    EXPECT_EQ(thv::JoinHandleList({}, ","), "");
    EXPECT_EQ(thv::JoinHandleList({a, b}, "|").find('|') != std::string::npos, true);

    // Six pieces give five entries: the empty piece is dropped, quotes are stripped, and an
    // unknown word or id keeps its place as an empty reference.
    const thv::ArenaItems list = thv::ParseHandleList(ha + ",word," + hb + ",,'" + hb + "',99999");
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].get(), a.get());
    EXPECT_TRUE(list[1].empty());
    EXPECT_EQ(list[2].get(), b.get());
    EXPECT_EQ(list[3].get(), b.get());
    EXPECT_TRUE(list[4].empty()); // an id never issued
    EXPECT_TRUE(thv::ParseHandleList("").empty());
    // A handle of another kind of object names no item.
    const std::string arml = bren::CTextHandleRegistry::Instance().Add(thv::ArmlRef(new thv::CArml()));
    ASSERT_EQ(thv::ParseHandleList(arml).size(), 1u);
    EXPECT_TRUE(thv::ParseHandleList(arml)[0].empty());
}

} // namespace

namespace {

TEST_F(ArenaGroupTest, CopiesOutliveTheirSourceAndReleaseTheCoresWhenGone)
{
    const thv::ItemRef core = Core(1, 10, 0);
    auto source = std::make_unique<CArenaGroup>(1, "a", "", "", 0, 0, 0, -1, "", 255);
    source->AddItem(core);
    auto round = std::make_unique<thv::ArenaRound>(thv::ArenaRound{*source});
    thv::ArenaRound copied = *round;
    // One reference each for the local, the source, the round and the copied round.
    EXPECT_EQ(core.use_count(), 4);
    source.reset();
    round.reset();
    ASSERT_EQ(copied[0].GetItems().size(), 1u);
    EXPECT_EQ(copied[0].GetItems()[0].get(), core.get()) << "the copy keeps the core alive";
    EXPECT_EQ(core.use_count(), 2);
    copied.clear();
    EXPECT_EQ(core.use_count(), 1) << "the last group released its reference";

    // An empty item list copies, and an empty version reads as the program's.
    const CArenaGroup empty(2, "b", "", "", 0, 0, 0, -1, "", 255);
    const CArenaGroup copy = empty;
    EXPECT_TRUE(copy.GetItems().empty());
    EXPECT_EQ(copy.GetVersion(), thv::GetVersionString());
    // A version that was given is returned unchanged.
    EXPECT_EQ(CArenaGroup(2, "b", "0.90", "", 0, 0, 0, -1, "", 255).GetVersion(), "0.90");
}

} // namespace
