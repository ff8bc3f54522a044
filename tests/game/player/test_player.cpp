/*
 * Runs CPlayer against small text save documents. Most tests build a document with UserDoc or Doc,
 * load it from memory or through CPlayerList::LoadUser, act on the player, and then compare
 * getters, log text or the written save. A seat index of -1 is how the tests recognise a load that
 * failed without throwing. The fixture's clock, log and save folder are the state around each
 * player, and the program version is set and reset inside the tests that depend on it.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>

#include "framework/core/exception.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/item/item_list.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/player/save_file.h"
#include "game/ui/hud/hud_gauges.h"
#include "game/world/characters/character.h"
#include "game/world/map/scene.h"
#include "tests/game/player/player_fixture.h"

namespace {

using playertest::Doc;
using playertest::MemoryStream;
using playertest::UserDoc;
using thv::CPlayer;

// Passed where a hero id is expected, it means whichever hero is selected at the moment of the
// call, so rows using it depend on an earlier SelectHero.
constexpr std::int32_t kActive = CPlayer::kActiveHero;

// Hero 3 carries a variable equal to its own id, while hero 7 is an empty element, so a lookup
// that lands in the wrong hero gives a visibly different value.
const char kHeroes[] = "<hero id=\"3\"><variable name=\"hero\"><var name=\"hrMark\" type=\"int\" value=\"3\"/></variable>"
                       "<job_sec><job name=\"SOL\" lv=\"2\" exp=\"5\"/></job_sec></hero>"
                       "<hero id=\"7\"/>";

class PlayerObjectTest : public playertest::PlayerTest {
protected:
    // The path need not exist as a file: it labels the log lines and is where later writes go. The
    // last argument is the seat index, which a good load keeps and a failed one replaces with -1.
    // Exceptions from the constructor pass through to the test.
    bren::ref_object<CPlayer> Load(const std::string& text, const std::string& path = "alice.sav")
    {
        return bren::ref_object<CPlayer>(new CPlayer(MemoryStream(text), path, 0));
    }
    // The document text as written, with the calendar seconds of the "g_" version entry fixed.
    static std::string Text(const bren::XmlNodeRef& root)
    {
        std::ostringstream out;
        root->Write(out, "");
        // Only names made of digits and dots after "g_" match, so name="g_7.02" has its value
        // replaced by T while g_day keeps its own. Without this the text would differ from run to
        // run and could not be compared with a stored one.
        return std::regex_replace(out.str(), std::regex("(name=\"g_[0-9.]+\" type=\"int\" value=\")[0-9-]+"), "$1T");
    }
};

TEST_F(PlayerObjectTest, NamesRouteToTheirStores)
{
    bren::ref_object<CPlayer> p = Load(UserDoc("alice", kHeroes));
    // Selected before the table is built, because the "hr", "sc" and "fr" rows with kActive expect
    // the stores of hero 3.
    ASSERT_TRUE(p->SelectHero(3));
    thv::CHero& three = *p->FindHero(3);
    thv::CHero& seven = *p->FindHero(7);
    // Each row gives a name, a hero id and the store it must reach. A prefix or a whole word such
    // as "global" picks the store; "gold" matches neither, and hero 99 is not in the document, so
    // both end in the throwaway store. Id 7 reaches the unselected hero directly.
    const struct {
        const char* name;
        std::int32_t hero;
        thv::CVariableStore* store;
    } cases[] = {
        {"rgFlag", kActive, &p->GetRegisterStore()}, {"register", kActive, &p->GetRegisterStore()},
        {"g_day", kActive, &p->GetGlobalStore()},    {"global", kActive, &p->GetGlobalStore()},
        {"l_x", kActive, &p->GetLocalStore()},       {"local", kActive, &p->GetLocalStore()},
        {"hrMark", kActive, &three.GetHeroStore()},  {"hero", kActive, &three.GetHeroStore()},
        {"scPart", kActive, &three.GetScenarioStore()}, {"frPart", kActive, &three.GetFreeStore()},
        {"hrMark", 7, &seven.GetHeroStore()},        {"gold", kActive, &thv::CVariableStore::Throwaway()},
        {"hrMark", 99, &thv::CVariableStore::Throwaway()},
    };
    // Addresses are compared rather than values, since two empty stores would look alike.
    for (const auto& c : cases)
        EXPECT_EQ(&p->GetVariableStore(c.name, c.hero), c.store) << c.name << " " << c.hero;
    // A hero sends the player's prefixes to its seat, whole words to the throwaway store.
    EXPECT_EQ(&three.GetVariableStore("g_day"), &p->GetGlobalStore());
    EXPECT_EQ(&three.GetVariableStore("rgX"), &p->GetRegisterStore());
    EXPECT_EQ(&three.GetVariableStore("global"), &thv::CVariableStore::Throwaway());
    // Follows the route to the end: the name goes through the selected hero to the value read from
    // the document.
    EXPECT_EQ(p->GetVariable("hrMark").ToText(), "3");
}

TEST_F(PlayerObjectTest, ShortAndUnroutedNamesTouchNoStore)
{
    bren::ref_object<CPlayer> p = Load(UserDoc("alice"));
    // Two characters are too few to route, whereas "l_x" with three is accepted above. The write
    // is discarded and logged, and the read on the next line logs again, which makes the two
    // identical lines expected below.
    p->GetVariable("ab").SetInt(5);
    EXPECT_EQ(p->GetVariable("ab").GetType(), bren::TYPE_NIL);
    EXPECT_EQ(Log(), "Invalid Variable:ab\nInvalid Variable:ab\n");
    // No active hero: the name goes nowhere, and another player does not see it.
    p->GetVariable("zzHidden").SetString("x");
    // The throwaway store is reached without a player, so it is common to all of them. A value
    // that stayed in it would show up in this second player.
    bren::ref_object<CPlayer> q = Load(UserDoc("bob"));
    EXPECT_EQ(q->GetVariable("zzHidden").GetType(), bren::TYPE_NIL);
    EXPECT_EQ(Text(p->BuildSaveDocument(false, nullptr, nullptr)).find("zzHidden"), std::string::npos);
    EXPECT_TRUE(p->GetRegisterStore().GetEntries().empty());
}

TEST_F(PlayerObjectTest, PlayTimeContinuesAcrossTheTickWrap)
{
    // Starts the 32-bit tick counter 0x100 before it wraps to zero, so the second advance below
    // crosses the wrap.
    clock_.Set(0xFFFFFF00u);
    bren::ref_object<CPlayer> p = Load(UserDoc("alice", "<playtime time=\"1000\"/>"));
    clock_.Advance(0x80); // still before the wrap
    EXPECT_EQ(p->GetPlayTime(true), 1000 + 0x80);
    // Asking again at the same tick gives the same time: a read must not add the elapsed ticks
    // twice.
    EXPECT_EQ(p->GetPlayTime(true), 1000 + 0x80);
    // The counter goes from 0xFFFFFF80 to 0x180. The expected time is therefore 1000 + 0x180 =
    // 1384, and the 0x80 ticks counted before the wrap are not part of it.
    clock_.Advance(0x200); // past the wrap: counted from the counter's new zero
    EXPECT_EQ(p->GetPlayTime(true), 1000 + 0x180);
    clock_.Advance(50);
    EXPECT_EQ(p->GetPlayTime(true), 1000 + 0x180 + 50);
    // With false the loaded time comes back and counting starts over from this tick. That is why
    // 20 ticks later the result is 1020 and not 1000 plus everything elapsed since loading.
    EXPECT_EQ(p->GetPlayTime(false), 1000);
    clock_.Advance(20);
    EXPECT_EQ(p->GetPlayTime(true), 1020);
}

TEST_F(PlayerObjectTest, VersionsCompareAsNumbers)
{
    // "7.02" is read as major 7 and minor 2, which is why the document's minor="2" counts as equal
    // in the table below.
    ASSERT_TRUE(thv::detail::LoadVersionFrom("7.02"));
    // The result is -2 for a save newer than the program and 0 otherwise. Major 10 is above 7
    // although it sorts lower as text, minor 3 is above 2, and 6.99 is older because the major
    // number decides first. A missing or unreadable version is accepted.
    const struct {
        const char* version;
        std::int32_t result;
    } cases[] = {{"<version major=\"9\" minor=\"0\"/>", -2},  {"<version major=\"10\" minor=\"0\"/>", -2},
                 {"<version major=\"7\" minor=\"3\"/>", -2},  {"<version major=\"7\" minor=\"2\"/>", 0},
                 {"<version major=\"6\" minor=\"99\"/>", 0}, {"", 0},
                 {"<version major=\"x\"/>", 0}};
    for (const auto& c : cases) {
        bren::ref_object<CPlayer> p = Load(Doc(std::string(c.version) + "<userinfo name=\"a\"/>"));
        EXPECT_EQ(p->CheckVersion(), c.result) << c.version;
        // A newer save does not throw; it leaves the player with seat -1.
        EXPECT_EQ(p->GetSeatIndex(), c.result == 0 ? 0 : -1) << c.version;
    }
    EXPECT_NE(Log().find("Invalid:alice.sav\nFailed CPlayer::Load:alice.sav\n"), std::string::npos);
    // The version is program-wide state, so it is put back for the tests that run afterwards.
    thv::detail::ResetVersion();
}

TEST_F(PlayerObjectTest, TheDocumentKeepsItsOrderAndWhatItDoesNotOwn)
{
    ASSERT_TRUE(thv::detail::LoadVersionFrom("7.02"));
    // Waypoint 12 has to be in the table before loading, because ids the table lacks are dropped
    // from the player.
    LoadWaypoints("12\t4\tGate\t\tgate\t\tMeadows\n");
    // Mixes normal entries with awkward ones: a play time beyond 32 bits, an option index outside
    // the sets, repeated enemy, waypoint and hero ids, an unknown variable block, a score without
    // a key, an empty item list and area 255. The golden file fixes what is written for each and
    // in which order.
    const std::string body =
        "<version major=\"7\" minor=\"2\"/><userinfo name=\"alice\" onlineid=\"5\"/><playtime time=\"5000000000\"/>"
        "<task payed=\"12\"/><option index=\"1\"><opt name=\"BgmVolume\" value=\"10\"/></option>"
        "<option index=\"7\"><opt name=\"BgmVolume\" value=\"99\"/></option>"
        "<enemydic><enemylog id=\"4\" kill=\"2\" drop=\"0:0:0:0:0:1\"/><enemylog id=\"4\" kill=\"9\"/></enemydic>"
        "<quest><questlog id=\"2\" rewards=\"10:11\"/></quest>"
        "<variable name=\"global\"><var name=\"g_day\" type=\"int\" value=\"3\"/></variable>"
        "<variable name=\"other\"><var name=\"g_lost\" type=\"int\" value=\"1\"/></variable>"
        "<hiscores><score key=\"ms001\" total=\"50\" rank=\"A\" hero=\"1,self\" detail=\"\"/>"
        "<score key=\"\" total=\"1\" rank=\"A\" hero=\"1\" detail=\"\"/></hiscores>"
        "<itemlist name=\"rgcmb\"><item category=\"money\" price=\"500\"/></itemlist><itemlist name=\"empty\"/>"
        "<waypoint_sec><waypoint id=\"12\"/><waypoint id=\"12\"/></waypoint_sec>"
        "<maptrod_sec><maptrod area=\"2\" floor=\"1\" inner=\"0\">0120</maptrod>"
        "<maptrod area=\"255\" floor=\"0\" inner=\"0\">1</maptrod></maptrod_sec>" +
        std::string(kHeroes) + "<hero id=\"3\"><variable name=\"hero\"/></hero>";
    bren::ref_object<CPlayer> p = Load(Doc(body));
    ASSERT_EQ(p->GetSeatIndex(), 0);
    // The value 10 in the document becomes -2000 in set 1, while set 0, which the document does
    // not mention, stays at its default of -602.
    EXPECT_EQ(p->GetOptionSettings(1).bgmVolume, -2000);
    EXPECT_EQ(p->GetOptionSettings(0).bgmVolume, -602);
    const std::string text = Text(p->BuildSaveDocument(false, nullptr, nullptr));
    EXPECT_EQ(text, Golden("save_document.svml", text));
    // Unregistered users write their name only.
    p->Rename(-1, "");
    EXPECT_EQ(SaveText("alice.sav").find("onlineid"), std::string::npos);
    thv::detail::ResetVersion();
}

TEST_F(PlayerObjectTest, OptionIndexesOutsideTheSetsAreSkipped)
{
    // The second field is the set expected to change, with -1 for none. Indexes 7 and -1 are
    // skipped, a missing or unreadable index falls back to set 0, and 3 is the last valid one.
    const struct {
        const char* index;
        int set;
    } cases[] = {{" index=\"7\"", -1}, {" index=\"-1\"", -1}, {"", 0}, {" index=\"x\"", 0}, {" index=\"3\"", 3}};
    for (const auto& c : cases) {
        bren::ref_object<CPlayer> p =
            Load(UserDoc("a", std::string("<option") + c.index + "><opt name=\"SeVolume\" value=\"10\"/></option>"));
        // All four sets are checked, so a value that landed in the wrong one is caught as well as
        // a value that was lost.
        for (int set = 0; set < 4; ++set)
            EXPECT_EQ(p->GetOptionSettings(set).seVolume, set == c.set ? -2000 : -602) << c.index << " " << set;
    }
    // The getter is stricter than the loader: one past the last set throws instead of being
    // skipped.
    EXPECT_THROW(Load(UserDoc("a"))->GetOptionSettings(4), bren::Common::CIndexOutOfBoundsException);
}

TEST_F(PlayerObjectTest, RequiredAttributesAndDamagedDocuments)
{
    // The number in parentheses is the element's line in the document. Area 256 does not fit in
    // eight bits and is reported just like a missing attribute.
    const struct {
        const char* body;
        const char* error;
    } thrown[] = {{"<itemlist/>", "NotFound:name(3)"},
                  {"<waypoint_sec><waypoint/></waypoint_sec>", "NotFound:id(3)"},
                  {"<maptrod floor=\"1\" inner=\"0\"/>", "NotFound:area(3)"},
                  {"<maptrod area=\"256\" floor=\"1\" inner=\"0\"/>", "NotFound:area(3)"}};
    for (const auto& c : thrown) {
        try {
            Load(UserDoc("a", std::string("\n") + c.body));
            // Reached only when the constructor did not throw. The catch is written out because
            // the message has to be examined, not just the exception's type.
            ADD_FAILURE() << c.body;
        } catch (const bren::Common::CException& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
    // Broken XML: logged, seat -1; no text at all: the null exception.
    bren::ref_object<CPlayer> broken = Load(UserDoc("a", "<hero id=\"1\"><variable name=\"hero\">"));
    EXPECT_EQ(broken->GetSeatIndex(), -1);
    EXPECT_NE(Log().find("Failed Parse:alice.sav\nFailed CPlayer::Load:alice.sav\n"), std::string::npos);
    EXPECT_THROW(Load("not a save"), bren::Common::CNullPointerException);
}

TEST_F(PlayerObjectTest, ItemsASaveLosesAreNamedForThatSaveAlone)
{
    // The player is destroyed at the end of this statement. The dropped ids are still readable
    // below because they are kept outside it, and they are listed in ascending order although the
    // document has 99 first.
    Load(UserDoc("a", "<itemlist name=\"stash\"><item category=\"normal\" baseid=\"99\"/>"
                      "<item category=\"normal\" baseid=\"12\"/></itemlist>"),
         "a.sav");
    EXPECT_NE(Log().find("Dropped:a.sav(12,99)\n"), std::string::npos) << Log();
    EXPECT_EQ(thv::GetDroppedIds(), "12,99");
    // A later save that loses nothing neither inherits the earlier ids nor logs.
    Load(UserDoc("b"), "b.sav");
    EXPECT_EQ(thv::GetDroppedIds(), "");
    EXPECT_EQ(Log().find("Dropped:b.sav"), std::string::npos) << Log();
}

TEST_F(PlayerObjectTest, SelectHeroAndReset)
{
    // Adds a second, empty hero 3 after the one with variables, to see which of the two survives.
    bren::ref_object<CPlayer> p = Load(UserDoc("alice", kHeroes + std::string("<hero id=\"3\"/>")));
    // An unknown id is refused and leaves no hero active.
    EXPECT_FALSE(p->SelectHero(5));
    EXPECT_TRUE(p->GetActiveHeroRef().empty());
    ASSERT_TRUE(p->SelectHero(3));
    // Picking the hero that is already active succeeds.
    EXPECT_TRUE(p->SelectHero(3));
    EXPECT_TRUE(p->FindHero(3)->HasCharacter());
    ASSERT_TRUE(p->SelectHero(7));
    // The character goes with the selection: choosing hero 7 took it away from hero 3. Code
    // holding a character pointer must not expect it to outlive a change of hero.
    EXPECT_FALSE(p->FindHero(3)->HasCharacter());
    // The first of two heroes of an id is kept, with its own variables.
    EXPECT_EQ(p->GetVariable("hrMark", 3).ToText(), "3");
    EXPECT_FALSE(p->GetGaugePanel()->IsSecondKind());
    EXPECT_TRUE(Load(UserDoc("system"))->GetGaugePanel()->IsSecondKind());

    // Each pair is the online state before Reset and the one expected after: 2 drops to 1, 1
    // stays, and -5 becomes 0. The same player is reset three times, so Reset must also work on an
    // already emptied player.
    for (const auto& c : {std::pair<int, int>{2, 1}, {-5, 0}, {1, 1}}) {
        p->SetOnlineState(c.first);
        p->Reset();
        EXPECT_EQ(p->GetOnlineState(), c.second);
    }
    EXPECT_TRUE(p->GetHeroTable().empty());
    EXPECT_EQ(p->GetSeatIndex(), -1);
    EXPECT_EQ(p->GetName(), "");
}

TEST_F(PlayerObjectTest, ALentHeroIsNeverSavedOverTheUsersOwn)
{
    WriteSave("alice.sav", UserDoc("alice", kHeroes));
    bren::ref_object<thv::CPlayerList> list(new thv::CPlayerList());
    ASSERT_TRUE(list->LoadUser("alice.sav"));
    CPlayer& p = *list->GetAt(0);
    ASSERT_TRUE(p.SelectHero(3));
    // From here until EndHeroLending the live hero counts as borrowed. Its changes stay out of the
    // file, while the player's own "g_" variables are still saved.
    p.LendHero(3);
    p.GetVariable("hrMark").SetInt(1000); // the mission's own hero in the user's place
    p.GetVariable("g_day").SetInt(4);
    ASSERT_TRUE(p.WriteSave(true, nullptr));
    // Both ways of saving run before the file is read, so neither may let the borrowed value 1000
    // replace the stored 3.
    ASSERT_TRUE(p.Save());
    std::string text = SaveText("alice.sav");
    EXPECT_NE(text.find("name=\"hrMark\" type=\"int\" value=\"3\""), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"g_day\" type=\"int\" value=\"4\""), std::string::npos) << text;
    // Once lending ends, the live hero is written again. The 1000 then appears, so it had been
    // held back and not discarded.
    p.EndHeroLending(3);
    ASSERT_TRUE(p.WriteSave(true, nullptr));
    EXPECT_NE(SaveText("alice.sav").find("value=\"1000\""), std::string::npos);
}

TEST_F(PlayerObjectTest, CheckpointSaveCarriesTheBagsIntoTheStoredFile)
{
    // One bag holds an item in slot 1 and the other is empty. The stored file below also has a
    // cpBag3_2 list already, recognisable by its price of 9.
    const std::string hero = "<hero id=\"3\"><itemlist name=\"bag_weapon\"><slot index=\"1\"><item "
                             "category=\"money\" price=\"1\"/></slot></itemlist><itemlist name=\"bag_ring\"/></hero>";
    WriteSave("alice.sav",
              UserDoc("alice", hero + "<itemlist name=\"cpBag3_2\"><item category=\"money\" price=\"9\"/></itemlist>"));
    bren::ref_object<thv::CPlayerList> list(new thv::CPlayerList());
    ASSERT_TRUE(list->LoadUser("alice.sav"));
    CPlayer& p = *list->GetAt(0);
    ASSERT_TRUE(p.SelectHero(3));
    p.GetVariable("g_unsaved").SetInt(1); // the live state is not what a checkpoint writes
    // Unlike WriteSave, Save starts from the file on disk and adds the active hero's bags to it,
    // here as cpBag3_1, where 3 is the hero id.
    ASSERT_TRUE(p.Save());
    const std::string text = SaveText("alice.sav");
    EXPECT_NE(text.find("<itemlist name=\"cpBag3_1\">\n\t\t<slot index=\"1\">\n\t\t\t<item category=\"money\" "
                        "price=\"1\"/>"),
              std::string::npos)
        << text;
    // The list already in the file is still there after the checkpoint.
    EXPECT_NE(text.find("<itemlist name=\"cpBag3_2\">\n\t\t<item category=\"money\" price=\"9\"/>"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("g_unsaved"), std::string::npos);

    // A stored save that does not load fully is never written over.
    WriteSave("alice.sav", UserDoc("alice", "<hero id=\"3\">"));
    EXPECT_FALSE(p.Save());
    // Compared byte for byte: the refused save must leave even a damaged file exactly as it was.
    EXPECT_EQ(ReadFile("save/alice.sav"), UserDoc("alice", "<hero id=\"3\">"));
    EXPECT_NE(Log().find("alice(1500)Save Failed."), std::string::npos);
    // With the file gone there is nothing to start from, so Save fails rather than creating one.
    // The log's number differs from the previous failure's, 1493 against 1500, which tells the two
    // cases apart.
    std::filesystem::remove(Path("save/alice.sav"));
    EXPECT_FALSE(p.Save());
    EXPECT_NE(Log().find("alice(1493)Save Failed."), std::string::npos);
}

TEST_F(PlayerObjectTest, LoadUserFromTheSaveFolderOrAnArchive)
{
    // The two users cover both storage forms and both places: alice is packed in the save folder,
    // bob is plain text inside an archive.
    WriteSave("alice.sav", playertest::Pack(UserDoc("alice")));
    Write("pack/bob.sav", UserDoc("bob"));
    Pack("cr/saves.cr", {"pack/bob.sav"});
    ASSERT_TRUE(thv::RegisterArchive(bren::GetModuleDirectory() + "cr\\", "saves"));
    bren::ref_object<thv::CPlayerList> list(new thv::CPlayerList());
    EXPECT_TRUE(list->LoadUser("alice.sav"));
    EXPECT_TRUE(list->LoadUser("bob.sav"));
    EXPECT_FALSE(list->LoadUser("carol.sav"));
    // A path leading out of the save folder is reported in the same way as a missing file.
    EXPECT_FALSE(list->LoadUser("..\\setting.ini"));
    WriteSave("bad.sav", "<?xml version=\"1.0\"?><svml><itemlist/></svml>");
    EXPECT_FALSE(list->LoadUser("bad.sav"));
    // The failed loads added nothing and used up no seat, so bob follows alice directly with seat
    // 1.
    ASSERT_EQ(list->Count(), 2u);
    EXPECT_EQ(list->GetAt(0)->GetName(), "alice");
    EXPECT_EQ(list->GetAt(1)->GetName(), "bob");
    EXPECT_EQ(list->GetAt(1)->GetSeatIndex(), 1);
    const std::string log = Log();
    EXPECT_NE(log.find("NotFound:carol.sav\n"), std::string::npos) << log;
    EXPECT_NE(log.find("NotFound:..\\setting.ini\n"), std::string::npos) << log;
    EXPECT_NE(log.find("NotFound:name(1)"), std::string::npos) << log;

    list->KeepFirstSeat();
    ASSERT_EQ(list->Count(), 1u);
    EXPECT_EQ(list->GetAt(0)->GetName(), "alice");
    // Repeating the call with one user left changes nothing.
    list->KeepFirstSeat();
    EXPECT_EQ(list->Count(), 1u);
}

// Users and further seats play together in seat order; the users alone stay the users.
TEST_F(PlayerObjectTest, ThePlayingAreTheUsersAndTheirSeatsInSeatOrder)
{
    thv::CPlayerList list;
    bren::ref_object<CPlayer> host(new CPlayer());
    host->SetUpSeat(0);
    bren::ref_object<CPlayer> guest(new CPlayer());
    guest->SetUpSeat(2);
    list.Append(host);
    list.Append(guest);
    // Seat 3 is made and appended before seat 1, so the expected order can only come from the seat
    // numbers, not from the order of appending.
    bren::ref_object<thv::CPlayerBase> fourth(host->AddSeat(host, 3));
    bren::ref_object<thv::CPlayerBase> second(host->AddSeat(host, 1));
    list.AppendSeat(fourth);
    list.AppendSeat(second);
    // Count covers the users alone; CountPlaying adds their further seats, giving 2 + 2 = 4.
    EXPECT_EQ(list.Count(), 2u);
    ASSERT_EQ(list.CountPlaying(), 4u);
    const thv::CPlayerBase* expected[] = {host.get(), second.get(), guest.get(), fourth.get()};
    {
        // Scoped: the walk holds the seats too.
        const auto playing = list.ListPlaying();
        ASSERT_EQ(playing.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(playing[i].get(), expected[i]) << i;
    }
    // The test's own references go first, so that the list holds the last ones. A seat leaves its
    // user's list when it is destroyed, and a reference kept here would keep it alive.
    fourth.release();
    second.release();
    list.KeepFirstSeat();
    ASSERT_EQ(list.CountPlaying(), 1u);
    EXPECT_EQ(list.ListPlaying().at(0).get(), static_cast<thv::CPlayerBase*>(host.get()));
    EXPECT_TRUE(host->GetSeats().empty());
}

TEST_F(PlayerObjectTest, RenameMovesTheOldSaveAside)
{
    WriteSave("alice.sav", UserDoc("alice"));
    bren::ref_object<thv::CPlayerList> list(new thv::CPlayerList());
    ASSERT_TRUE(list->LoadUser("alice.sav"));
    CPlayer& p = *list->GetAt(0);
    ASSERT_TRUE(p.Rename(5, "mira"));
    EXPECT_EQ(p.GetSavePath(), "mira.sav");
    EXPECT_EQ(SaveFolder(), (std::vector<std::string>{"alice.sav.rn.bak", "mira.sav"}));
    EXPECT_NE(SaveText("mira.sav").find("<userinfo name=\"mira\" onlineid=\"5\"/>"), std::string::npos);
    // Reading the file again shows that the new online id really reached the disk and was not
    // merely set in memory.
    EXPECT_TRUE(p.Reload());
    EXPECT_EQ(p.GetOnlineId(), 5);
    // The same name again writes and moves nothing; a change of case keeps the one file.
    ASSERT_TRUE(p.Rename(5, ""));
    // Only the case differs, so the name still maps to mira.sav. The rewrite leaves an ordinary
    // .bak1 and no second .rn.bak.
    ASSERT_TRUE(p.Rename(5, "Mira"));
    EXPECT_EQ(SaveFolder(), (std::vector<std::string>{"alice.sav.rn.bak", "mira.sav", "mira.sav.bak1"}));
    // Names that would leave the folder or take the system's file are refused.
    for (const char* bad : {"..\\x", "a/b", "system", "SYSTEM", "tab\tname", ""}) {
        // An empty name is not a bad one: it means "keep the current name" and succeeded above, so
        // it is left out of the refusals.
        if (*bad == '\0')
            continue;
        EXPECT_FALSE(p.Rename(5, bad)) << bad;
    }
    EXPECT_EQ(p.GetName(), "Mira");
}

} // namespace

namespace {

TEST_F(PlayerObjectTest, ACopiedSaveWritesToItsOwnFile)
{
    WriteSave("alice.sav", UserDoc("alice"));
    // Both documents name the user alice. The play time of 7 marks the copy, so its content can be
    // followed from file to file.
    WriteSave("copy.sav", UserDoc("alice", "<playtime time=\"7\"/>"));
    bren::ref_object<thv::CPlayerList> list(new thv::CPlayerList());
    ASSERT_TRUE(list->LoadUser("copy.sav"));
    // The target is the path the player was loaded from, not one made from the name in the
    // document; otherwise alice.sav would be overwritten.
    ASSERT_TRUE(list->GetAt(0)->WriteSave(false, nullptr));
    EXPECT_EQ(ReadFile("save/alice.sav"), UserDoc("alice"));
    EXPECT_NE(SaveText("copy.sav").find("<playtime time=\"7\"/>"), std::string::npos);
}

TEST_F(PlayerObjectTest, RenamingACopiedSaveMovesTheCopyAndNeverTheUsersFile)
{
    WriteSave("alice.sav", UserDoc("alice"));
    WriteSave("copy.sav", UserDoc("alice", "<playtime time=\"7\"/>"));
    bren::ref_object<thv::CPlayerList> list(new thv::CPlayerList());
    ASSERT_TRUE(list->LoadUser("copy.sav"));
    CPlayer& p = *list->GetAt(0);
    // Its document's name is taken by another user's file: kept, and the copy stays as it was.
    EXPECT_FALSE(p.Rename(5, ""));
    // The check for an existing file ignores case, so ALICE collides with alice.sav too.
    EXPECT_FALSE(p.Rename(5, "ALICE"));
    EXPECT_EQ(p.GetName(), "alice");
    EXPECT_EQ(p.GetSavePath(), "copy.sav");
    EXPECT_NE(Log().find("Exists:ALICE"), std::string::npos) << Log();
    // A free name works: the copy's old file is set aside, its content goes to mira.sav, and
    // alice.sav is untouched.
    ASSERT_TRUE(p.Rename(5, "mira"));
    EXPECT_EQ(ReadFile("save/alice.sav"), UserDoc("alice"));
    EXPECT_EQ(SaveFolder(), (std::vector<std::string>{"alice.sav", "copy.sav.rn.bak", "mira.sav"}));
    EXPECT_NE(SaveText("mira.sav").find("<playtime time=\"7\"/>"), std::string::npos);
}

} // namespace

namespace {

bren::CScriptChunk Source(const std::string& text)
{
    bren::CScriptChunk chunk;
    chunk.SetSourceText(text);
    return chunk;
}

TEST_F(PlayerObjectTest, ScriptsRunWithThePlayersGlobalsAndAnswerTheirBoolean)
{
    bren::ref_object<CPlayer> p = Load(UserDoc("alice", kHeroes));
    p->GetVariable("g_day").SetInt(4);
    // An empty script counts as success, a returned boolean becomes the answer, and both a runtime
    // error and source that does not compile give false without throwing.
    const struct {
        const char* source;
        bool result;
    } cases[] = {
        {"", true},
        {"return var.get(\"g_day\") == 4", true},
        {"return var.get(\"g_day\") == 5", false},
        {"return g_player ~= nil", true},
        {"return 1", true}, // no boolean: the run's own answer stands
        {"error(\"boom\")", false},
        {"return (", false},
    };
    for (const auto& c : cases) {
        bren::CScriptChunk chunk = Source(c.source);
        EXPECT_EQ(p->RunScript(chunk), c.result) << c.source;
    }
    // Each run has a state of its own: a global set by one is gone in the next.
    bren::CScriptChunk set = Source("left = 1 return true");
    bren::CScriptChunk get = Source("return left == nil");
    EXPECT_TRUE(p->RunScript(set));
    EXPECT_TRUE(p->RunScript(get));
}

TEST_F(PlayerObjectTest, ScriptsSeeTheMapAndVisitorOnlyWhileTheHerosCharacterIsInAScene)
{
    bren::ref_object<CPlayer> p = Load(UserDoc("alice", kHeroes));
    // The same chunk is run in three situations below: without a hero, with a character outside
    // any scene, and after the scene is cleared.
    bren::CScriptChunk outside = Source("return g_map == nil and g_visitor == nil");
    EXPECT_TRUE(p->RunScript(outside)) << "no active hero";
    ASSERT_TRUE(p->SelectHero(3));
    thv::CCharacter* character = p->FindHero(3)->GetCharacter();
    ASSERT_NE(character, nullptr);
    EXPECT_TRUE(p->RunScript(outside)) << "a character in no scene";

    thv::CScene scene;
    character->SetScene(&scene);
    bren::CScriptState state;
    // Fills a state owned by the test, so the globals can be compared with the very objects they
    // stand for. RunScript only answers true or false.
    p->SetScriptGlobals(state);
    lua_State* L = state.GetState();
    lua_getglobal(L, "g_map");
    // The address equals the object's own, so the global is a plain pointer to the scene and does
    // not keep it alive.
    EXPECT_EQ(lua_touserdata(L, -1), static_cast<void*>(&scene));
    lua_getglobal(L, "g_visitor");
    EXPECT_EQ(lua_touserdata(L, -1), static_cast<void*>(character));
    lua_settop(L, 0);
    bren::CScriptChunk inScene = Source("return g_map ~= nil and g_visitor ~= nil and map ~= nil");
    EXPECT_TRUE(p->RunScript(inScene));
    // The scene is a local declared after the player and is destroyed before it, so the character
    // must let go of it while it still exists.
    character->ClearScene();
    EXPECT_TRUE(p->RunScript(outside));
}

TEST_F(PlayerObjectTest, QueuedKillsAreCountedBeforeTheLogIsReadOrSaved)
{
    WriteSave("alice.sav", UserDoc("alice", "<enemylog id=\"5\" kill=\"2\"/>"));
    bren::ref_object<thv::CPlayerList> list(new thv::CPlayerList());
    ASSERT_TRUE(list->LoadUser("alice.sav"));
    CPlayer& p = *list->GetAt(0);
    // The second argument is the drop slot, with -1 for a kill without a drop. Enemy 5 goes from
    // the stored 2 to 3; enemy 9 gets a new entry with 2 kills and one drop in slot 0.
    p.QueueKill(5, -1);
    p.QueueKill(9, 0);
    p.QueueKill(9, -1);
    CPlayer::EnemyLog& log = p.GetEnemyLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.at(5)->GetKills(), 3);
    EXPECT_EQ(log.at(9)->GetKills(), 2);
    EXPECT_EQ(log.at(9)->GetDrops()[0], 1);
    EXPECT_EQ(log.at(9)->GetId(), 9u);

    // This kill is not read through GetEnemyLog before the save, so WriteSave has to count the
    // queue itself. The later read must still find 1, not 2.
    p.QueueKill(11, -1);
    ASSERT_TRUE(p.WriteSave(false, nullptr));
    EXPECT_NE(SaveText("alice.sav").find("<enemylog id=\"11\""), std::string::npos) << SaveText("alice.sav");
    EXPECT_EQ(p.GetEnemyLog().at(11)->GetKills(), 1);

    // A quest's entry is made once and kept.
    EXPECT_EQ(&p.GetQuestLogEntry(3), &p.GetQuestLogEntry(3));
}

} // namespace
