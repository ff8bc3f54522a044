#pragma once
// The player object: the whole game state of one local user (CPlayer) and the seat through
// which one person plays it (CPlayerCore), behind the player interface (CPlayerBase) that the
// rest of the game holds.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/stream.h"
#include "framework/io/xml_reader.h"
#include "framework/io/xml_writer.h"
#include "game/data/map_table.h"
#include "game/online/bbs.h"
#include "game/online/network_config.h"
#include "game/item/item_list.h"
#include "game/mission/score_record.h"
#include "game/online/online_request.h"
#include "game/player/hero.h"
#include "game/item/item.h"
#include "game/online/countdown.h"
#include "game/player/option_settings.h"
#include "game/player/player_records.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/hud_gauges.h"
#include "game/world/map/maptrod.h"
#include "game/world/map/minimap.h"
#include "game/player/variable_store.h"

namespace bren {
class CInputDevice;
class CScriptCallback;
class CScriptChunk;
class CScriptState;
} // namespace bren

namespace thv {

class CCharacter;
class CSideMenu;
class CPlayerView;
class CEntryPlacement;
class CFieldTask;
class CItem;
class CMap;
class CMapStateStore;
class CPlayer;
struct CHeroRecord;
class CAcml;
struct CWaypointRecord;

// The user's online state (GetOnlineState): no login through the board yet, logged in through
// it, a board entered.
enum : std::int32_t {
    kOnlineStateNone = 0,
    kOnlineStateLoggedIn = 1,
    kOnlineStateBoardEntered = 2,
};

// The program version that last wrote a save.
struct CSaveVersion {
    bool seen = false;
    std::int32_t major = -1;
    std::int32_t minor = -1;
};

class CPlayerBase {
public:
    // The hero id that stands for the seat's active hero.
    static constexpr std::int32_t kActiveHero = static_cast<std::int32_t>(0x80000000u);

    using HeroTable = std::map<std::int32_t, bren::ref_object<CHero>>;
    using EnemyLog = std::map<std::uint32_t, bren::ref_object<CEnemyLogEntry>>;
    using ExploredMaps =
        std::map<std::uint8_t, std::map<std::uint8_t, std::map<std::uint8_t, bren::ref_object<CMaptrod>>>>;

    CPlayerBase();
    virtual ~CPlayerBase();
    CPlayerBase(const CPlayerBase&) = delete;
    CPlayerBase& operator=(const CPlayerBase&) = delete;

    virtual bool Load(const bren::StreamRef& stream, const std::string& savePath, std::int32_t seatIndex);
    virtual bool Reload();
    virtual void Reset();
    virtual bool WriteSave(bool playTime, const std::vector<std::int32_t>* leaveOut);
    virtual bool Save();
    virtual std::int32_t CheckVersion();
    virtual std::pair<std::int32_t, std::int32_t> GetVersion() const;
    // A seat of a further person sharing this player's save, owned by the caller; null when
    // none could be added.
    virtual CPlayerBase* AddSeat(const bren::ref_object<CPlayer>& shared, std::int32_t seatIndex) = 0;
    virtual void RemoveSeat(CPlayerBase* seat);
    virtual CPlayerBase& GetSeatOfHero(const CHero& hero) = 0;
    virtual std::string GetSavePath() const = 0;
    virtual std::int32_t GetSeatIndex() const = 0;
    virtual bool IsSystemUser() const;
    virtual bool IsOnlineRegistered() const;
    virtual std::int32_t GetOnlineId() const = 0;
    virtual bool IsOnline() const = 0;
    virtual void SetOnline() = 0;
    virtual void ClearOnline() = 0;
    // The user's board state of this run (kOnlineState*, never saved); the player's own board
    // posts go out only once a board is entered. A further seat shares its user's. The base
    // level answers none and keeps nothing: a user whose load threw is torn down below its own
    // level, and its HUD asks on the way.
    virtual std::int32_t GetOnlineState() const { return kOnlineStateNone; }
    virtual void SetOnlineState(std::int32_t) {}
    virtual std::string GetName() const = 0;
    virtual bool Rename(std::int32_t onlineId, const std::string& name) = 0;
    virtual bren::CInputDevice& GetInputDevice() = 0;
    virtual CHero& GetActiveHero() = 0;
    virtual bren::ref_object<CHero> GetActiveHeroRef() const = 0;
    virtual bool SelectHero(std::int32_t heroId) = 0;
    virtual bren::ref_object<CHudGauge> GetGaugePanel() const = 0;
    virtual bren::ref_object<CSideMenu> GetActiveMenu() const = 0;
    virtual bren::ref_object<CHud> GetHud() const = 0;
    virtual bool IsSeatActive() const = 0;
    virtual void SetSeatActive(bool active) = 0;
    virtual bren::ref_object<CMinimap> GetMinimap() const = 0;
    virtual void EnterMap(CMap& map) = 0;
    // Puts the seat's active hero's character into a newly loaded map (a user's or a further
    // seat's alike); nothing without an active hero.
    virtual void EnterField(CFieldTask& field, CEntryPlacement& placement) = 0;
    // Kills are queued while a fight runs and counted into the enemy log by FlushKills.
    virtual void QueueKill(std::uint32_t enemyId, std::int32_t dropIndex) = 0;
    virtual EnemyLog& GetEnemyLog() = 0;
    virtual bool AddQuestReward(std::uint32_t questId, const bren::ref_object<CItem>& item) = 0;
    virtual CQuestLogEntry& GetQuestLogEntry(std::uint32_t questId) = 0;
    virtual void AddPayed(std::uint32_t amount) = 0;
    virtual std::int64_t GetPayed() const = 0;
    virtual COptionSettings& GetOptionSettings(std::int32_t seatIndex) = 0;
    virtual std::int64_t GetPlayTime(bool continuePlay) = 0;
    virtual std::uint8_t GetGameMode() const = 0;
    virtual void SetGameMode(std::uint8_t mode) = 0;
    virtual CVariableStore& GetVariableStore(const std::string& name, std::int32_t heroId) = 0;
    virtual std::uint8_t GetSeatState() const = 0;
    virtual void SetSeatState(std::uint8_t state) = 0;
    virtual bren::ref_object<CItemListBase> GetItemStore(const std::string& name, bool convert) = 0;
    virtual CVariableStore& GetRegisterStore() = 0;
    virtual CVariableStore& GetGlobalStore() = 0;
    virtual CVariableStore& GetLocalStore();
    // The registered waypoints in ascending order of their numbers.
    virtual std::vector<CWaypointRecord*>& GetWaypoints() = 0;
    virtual void FlushKills() = 0;
    virtual HeroTable& GetHeroTable() = 0;
    virtual ExploredMaps& GetExploredMaps() = 0;
    virtual bren::ref_object<CScoreRecord> FindScore(const std::string& key) const = 0;
    virtual bool RecordScore(const bren::ref_object<CScoreRecord>& score) = 0;
    // The board server named by "g_CurBbs", else the first of the network settings; an empty
    // entry when there is none.
    virtual CServerEntry GetCurrentBbs();
    // False (nothing changed) for a name no board server has.
    virtual bool SetCurrentBbs(const std::string& name);
    // The messages read from that board, made empty on first use; never saved.
    virtual bren::ref_object<CBbsLog> GetBbsLog(const std::string& name);
    // Queues the request fields (now false) or starts them at once (now true); only while
    // connected (online state 2). The base level sends nothing.
    virtual void PostRequest(const std::map<std::string, std::string>& fields, bool now);
    // Releases a finished request, or starts the next queued one more than 3000 ms after the
    // last start; call once a frame.
    virtual void StepRequests();

    // The variable of a name of three or more characters in the store the name selects, made
    // as nil when missing. A shorter name is logged ("Invalid Variable:") and gives a nil value
    // of no store.
    bren::CTypedValue& GetVariable(const std::string& name, std::int32_t heroId = kActiveHero);
    void ClearVariables(const std::string& name, std::int32_t heroId = kActiveHero);
    void DeleteVariable(const std::string& name, std::int32_t heroId = kActiveHero);
    void DeleteVariablesByPrefix(const std::string& prefix, std::int32_t heroId = kActiveHero);

    // g_player and g_sprite for a script of this seat.
    void SetScriptGlobals(bren::CScriptState& state);

    // The seat's character: the one named with SetCharacter while it lives, else the active
    // hero's (CHero::CreateCharacter); null when there is none.
    CCharacter* GetCharacter() const;
    void SetCharacter(CCharacter* character);

    // The container of the keyboard shortcuts: 2 weapons, 4 rings, 16 registered combos. A new
    // seat has none (0); the save document has no place for it, so it lasts as long as the seat.
    void SetShortcutContainer(std::uint8_t flags) { shortcutContainer_ = flags; }
    std::uint8_t GetShortcutContainer() const { return shortcutContainer_; }

protected:
    std::uint8_t shortcutContainer_ = 0;
    bren::ref_object<CSaveVersion> saveVersion_;
    // The one board record of a seat without boards of its own.
    bren::ref_object<CBbsLog> bbsLog_;
    CVariableStore localVars_;
    bren::ref_entry<CCharacter> character_;
};

// The seat: the input device, active hero and head-up display objects of one person.
class CPlayerCore : public CPlayerBase {
public:
    CPlayerCore();
    ~CPlayerCore() override;

    std::int32_t GetSeatIndex() const override { return seatIndex_; }
    bren::CInputDevice& GetInputDevice() override;
    CHero& GetActiveHero() override;
    bren::ref_object<CHero> GetActiveHeroRef() const override { return activeHero_; }
    bool SelectHero(std::int32_t heroId) override;
    bren::ref_object<CHudGauge> GetGaugePanel() const override { return gaugePanel_; }
    bren::ref_object<CSideMenu> GetActiveMenu() const override { return activeMenu_; }
    bren::ref_object<CHud> GetHud() const override { return hud_; }
    bool IsSeatActive() const override { return seatActive_; }
    void SetSeatActive(bool active) override { seatActive_ = active; }
    std::uint8_t GetSeatState() const override { return seatState_; }
    void SetSeatState(std::uint8_t state) override { seatState_ = state; }
    bren::ref_object<CMinimap> GetMinimap() const override { return minimap_; }
    void EnterMap(CMap& map) override;
    void EnterField(CFieldTask& field, CEntryPlacement& placement) override;

    void SetUpSeat(std::int32_t seatIndex);
    void ResetSeat();

    // The seat's view of the split screen (a system view for the user "system"), made on first
    // use and kept until the seat is reset.
    bren::ref_object<CPlayerView> GetView();
    // The radar over the view (the script's player.show_minimap); off for a new seat.
    bool IsMinimapShown() const { return minimapShown_; }
    void ShowMinimap(bool show) { minimapShown_ = show; }

protected:
    std::int32_t seatIndex_ = -1;
    bren::ref_object<bren::CInputDevice> inputDevice_;
    bren::ref_object<CHero> activeHero_;
    bren::ref_object<CHudGauge> gaugePanel_;
    bren::ref_object<CSideMenu> activeMenu_;
    bren::ref_object<CHud> hud_;
    bren::ref_object<CMinimap> minimap_;
    bool seatActive_ = false;
    std::uint8_t seatState_ = 2;
    bool minimapShown_ = false;
    bren::ref_object<CPlayerView> view_;
};

// One user's saved state.
class CPlayer : public CPlayerCore, public bren::CXmlReader {
public:
    // Loads the save from the stream; a failed load is logged ("Failed CPlayer::Load:" and the path) and
    // leaves seat index -1. Exceptions of the load leave the constructor.
    CPlayer(const bren::StreamRef& stream, const std::string& savePath, std::int32_t seatIndex);
    // A user without a save yet: the program's version, nothing loaded.
    CPlayer();
    ~CPlayer() override;

    // The save's version pair (not the XML declaration's version of the reader part).
    using CPlayerBase::GetVersion;

    bool Load(const bren::StreamRef& stream, const std::string& savePath, std::int32_t seatIndex) override;
    bool Reload() override;
    void Reset() override;
    bool WriteSave(bool playTime, const std::vector<std::int32_t>* leaveOut) override;
    bool Save() override;
    std::int32_t CheckVersion() override;
    CPlayerBase* AddSeat(const bren::ref_object<CPlayer>& shared, std::int32_t seatIndex) override;
    void RemoveSeat(CPlayerBase* seat) override;
    CPlayerBase& GetSeatOfHero(const CHero& hero) override;
    // This player or one of its further seats (compared by address only).
    bool HasSeat(const CPlayerBase* seat) const;
    // The further seats of persons sharing this player's save, in the order they were added.
    const std::vector<CPlayerBase*>& GetSeats() const { return seats_; }
    std::string GetSavePath() const override { return savePath_; }
    std::int32_t GetOnlineId() const override { return onlineId_; }
    bool IsOnline() const override { return online_; }
    void SetOnline() override { online_ = true; }
    void ClearOnline() override { online_ = false; }
    std::int32_t GetOnlineState() const override { return onlineState_; }
    void SetOnlineState(std::int32_t state) override { onlineState_ = state; }
    std::string GetName() const override { return userName_; }
    bool Rename(std::int32_t onlineId, const std::string& name) override;
    void AddPayed(std::uint32_t amount) override { payed_ += amount; }
    std::int64_t GetPayed() const override { return static_cast<std::int64_t>(payed_); }
    COptionSettings& GetOptionSettings(std::int32_t seatIndex) override;
    std::int64_t GetPlayTime(bool continuePlay) override;
    std::uint8_t GetGameMode() const override { return gameMode_; }
    void SetGameMode(std::uint8_t mode) override { gameMode_ = mode; }
    CVariableStore& GetVariableStore(const std::string& name, std::int32_t heroId) override;
    bren::ref_object<CItemListBase> GetItemStore(const std::string& name, bool convert) override;
    CVariableStore& GetRegisterStore() override { return registerVars_; }
    CVariableStore& GetGlobalStore() override { return globalVars_; }
    HeroTable& GetHeroTable() override { return heroes_; }
    void QueueKill(std::uint32_t enemyId, std::int32_t dropIndex) override;
    void FlushKills() override;
    EnemyLog& GetEnemyLog() override;
    CQuestLogEntry& GetQuestLogEntry(std::uint32_t questId) override;
    // Whether the quest has a log entry (nothing is made).
    bool HasQuestLogEntry(std::uint32_t questId) const { return questLog_.count(questId) != 0; }
    bool AddQuestReward(std::uint32_t questId, const bren::ref_object<CItem>& item) override;
    ExploredMaps& GetExploredMaps() override { return exploredMaps_; }
    bren::ref_object<CScoreRecord> FindScore(const std::string& key) const override;
    bool RecordScore(const bren::ref_object<CScoreRecord>& score) override;
    std::vector<CWaypointRecord*>& GetWaypoints() override;
    // Whether a record of that waypoint-table key is registered.
    bool HasWaypoint(std::uint32_t key) const;
    // Registers the waypoint-table record of the key; false when it is registered already or
    // the table has no readable record of it.
    bool AddWaypoint(std::uint32_t key);

    // The explored record of the map, made (all cells unexplored, or all at 2 for a fully known
    // map) when the user had none.
    bren::ref_object<CMaptrod> GetExploredRecord(const CMapRecord& map, bool fullyKnown);
    // Raises the explored cells of the map (area, floor, inner) to the value; 255 stands for
    // every floor or inner number, area 255 for nothing. Unknown maps are logged.
    void FillExplored(std::uint8_t area, std::uint8_t floor, std::uint8_t inner, std::uint8_t value);
    // The area map of a floor from its explored records, titled with the area title of the
    // floor's first map; empty when the floor has no records.
    bren::ref_object<CAreaMinimap> BuildAreaMap(std::uint8_t area, std::uint8_t floor);
    const ExploredMaps::mapped_type* FindExploredArea(std::uint8_t area) const;
    const ExploredMaps::mapped_type::mapped_type* FindExploredFloor(std::uint8_t area, std::uint8_t floor) const;
    // The map definitions of an area (a floor) the user has explored; null otherwise.
    const CMapFloorIndex* GetKnownAreaFloors(std::uint8_t area) const;
    const CMapInnerIndex* GetKnownFloorInners(std::uint8_t area, std::uint8_t floor) const;

    void PostRequest(const std::map<std::string, std::string>& fields, bool now) override;
    void StepRequests() override;
    bren::ref_object<CBbsLog> GetBbsLog(const std::string& name) override;
    // A started request of the fields with the current board server's address, the user's key
    // and name; empty when it did not start.
    bren::ref_object<COnlineRequest> CreateRequest(std::map<std::string, std::string> fields);
    const bren::ref_object<COnlineRequest>& GetCurrentRequest() const { return currentRequest_; }
    std::size_t CountQueuedRequests() const { return queuedRequests_.size(); }
    // The comment kept under the name ("g_CMT_" + name, packed); an empty text keeps the old one.
    std::string GetComment(const std::string& name);
    void SetComment(const std::string& name, const std::string& text);

    // Runs a player script to its end in a state of its own (the player's libraries and
    // globals); an empty chunk answers true. The answer is the script's boolean result.
    bool RunScript(bren::CScriptChunk& chunk,
                   const bren::ref_object<bren::CScriptCallback>& result = bren::ref_object<bren::CScriptCallback>());
    // The hero of the id, empty when the user has none.
    bren::ref_object<CHero> FindHero(std::int32_t heroId) const;
    // Adds the hero under its id unless the id is taken; false then.
    bool AddHero(const bren::ref_object<CHero>& hero);
    // The reference stored for the id; an empty one (kept in no table) for an absent id.
    bren::ref_object<CHero>& GetHeroSlot(std::int32_t heroId);
    // The ids of the user's heroes by their records' listing order.
    std::vector<std::int32_t> ListHeroIds() const;
    // The hero's display visual built with the modification; an absent id throws the
    // null-reference exception.
    VisualRef& BuildHeroVisual(VisualRef& out, std::int32_t heroId, const VmodRef& modification);
    // The id of the hero the seat plays; kActiveHero when it plays none.
    std::int32_t GetFocusHeroId() const { return activeHero_.empty() ? kActiveHero : activeHero_->GetId(); }
    // Heals "focus" (the seat's active hero), "all", or the hero a hero reference names.
    void RecoverHeroes(const std::string& which);
    // Rebuilds the hero from the definition (empty: its record's); the seat keeps playing it
    // when it was the active hero.
    bool ReloadHero(std::int32_t heroId, const std::string& definition);
    // The record's condition for the game mode: the second script in the free, mission, multi
    // and practice modes, the first otherwise; an empty script is false.
    bool IsHeroDefined(std::int32_t heroId);
    // Adds every hero of the table the user lacks whose condition holds; true when any was.
    bool AddDefinedHeroes();

    // A hero whose state is lent for a while (a mission's own hero copied into the user's
    // hero): until the lending ends every save writes the hero as it was when lent, never the
    // borrowed state over the user's own.
    void LendHero(std::int32_t heroId);
    void EndHeroLending(std::int32_t heroId);
    bool IsHeroLent(std::int32_t heroId) const { return lentHeroes_.count(heroId) != 0; }
    // The mission is over: each lent hero is read back from the state its lending kept and the
    // lending ends. One that does not read back stays lent, so no save takes the borrowed state.
    void ReturnLentHeroes();

    // The "svml" document of the user's state.
    bren::XmlNodeRef BuildSaveDocument(bool playTime, const std::vector<std::int32_t>* leaveOut,
                                       CHero* mergeHero);

    // "_dateA"/"_dateB" of the play time.
    std::string FormatPlayTime(bool continuePlay);
    // "_userinfo" with name and play time, or the user error text when the save is unusable.
    std::string FormatUserInfo();

    void OnStartElement(const char* name, const char** attributes) override;

protected:
    // Sets the members a load begins with and sets up the seat.
    void BeginLoad(const std::string& savePath, std::int32_t seatIndex);
    // Parses the document text; false (logged) on a failed parse or an unusable version.
    bool ParseDocument(const bren::ByteArray& text);
    // Ends every hand-over a stopped or failed parse left open.
    void EndReading();

private:
    void ReadVersion(const char** attributes);
    void ReadUserInfo(const char** attributes);
    void ReadOption(const char** attributes);
    void ReadHero(const char** attributes);
    void ReadItemList(const char** attributes);
    void ReadMaptrod(const char** attributes);
    void MergeCheckpoint(CHero& hero);
    // The name the save file is written under.
    std::string SaveFileBase() const;

    std::string savePath_;
    std::uint8_t gameMode_ = 0;
    std::string userName_;
    std::int32_t onlineId_ = -1;
    bool online_ = false;
    std::int32_t onlineState_ = 0;
    std::int64_t playStart_ = 0;
    std::int64_t playTime_ = 0;
    std::uint64_t payed_ = 0;
    std::array<COptionSettings, 4> optionSets_;
    HeroTable heroes_;
    std::map<std::string, bren::ref_object<CItemListBase>> itemStores_;
    CVariableStore registerVars_;
    CVariableStore globalVars_;
    std::map<std::string, bren::ref_object<CScoreRecord>> scores_;
    // Records of the waypoint table, which keeps them in place until it is opened again.
    std::vector<CWaypointRecord*> waypoints_;
    EnemyLog enemyLog_;
    std::vector<std::pair<std::uint32_t, std::int32_t>> pendingKills_;
    std::map<std::uint32_t, bren::ref_object<CQuestLogEntry>> questLog_;
    ExploredMaps exploredMaps_;
    std::map<std::string, bren::ref_object<CBbsLog>> bbsLogs_;
    std::vector<CPlayerBase*> seats_;
    bren::ref_object<COnlineRequest> currentRequest_;
    std::deque<std::map<std::string, std::string>> queuedRequests_;
    std::uint32_t lastRequestTime_ = 0;
    std::map<std::int32_t, bren::XmlNodeRef> lentHeroes_;
    // Later heroes of an id already read, kept only until their element has been read past.
    std::vector<bren::ref_object<CHero>> skippedHeroes_;
    // Heroes ReloadHero replaced, kept while plain pointers may still name them.
    std::vector<bren::ref_object<CHero>> replacedHeroes_;
};

// The explored record of the map in the table, made when missing; a new record of a fully
// known map starts with every cell known (2).
bren::ref_object<CMaptrod> FindOrMakeExploredRecord(CPlayerBase::ExploredMaps& maps, const CMapRecord& map,
                                                    bool fullyKnown);

// Posts the board's system message that the user obtained a complete piece of equipment:
// queued (now false) or at once (now true).
void AnnounceEquipment(CPlayerBase& player, const bren::ref_object<CItem>& item, bool now);

// Reads the "rg2DMapDisable" and "rgMCEnable" switches of the player.
bool Is2DMapEnabled(CPlayerBase& player);
bool IsMCEnabled(CPlayerBase& player);

} // namespace thv
