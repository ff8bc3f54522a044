/*
 * Keeps one local user's game state and gives the game access to it: option sets, variables, item
 * stores, heroes, scores, waypoints, logs and further seats. Hero and score lookups answer an
 * empty reference for an unknown key, while item stores and log entries are made on first use.
 * Kills wait in a queue until a flush counts them into the enemy log. A lent hero is kept as an
 * XML snapshot, and returning it feeds that snapshot back through the hero reload.
 */
#include "game/player/player.h"
#include "game/player/player_internal.h"

#include <algorithm>
#include <sstream>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/data/rpt_tables.h"
#include "game/mission/msml.h"
#include "game/world/characters/character.h"
#include "game/item/item_list.h"
#include "game/player/sub_player.h"
#include "game/script/script_hosts.h"

namespace thv {

using player_internal::Now;
using player_internal::ProgramVersion;

CPlayer::CPlayer(const bren::StreamRef& stream, const std::string& savePath, std::int32_t seatIndex)
{
    if (!Load(stream, savePath, seatIndex))
        bren::WriteLog("Failed CPlayer::Load:" + savePath);
}

CPlayer::CPlayer() { saveVersion_ = ProgramVersion(); }

CPlayer::~CPlayer()
{
    // Members are destroyed after this body, so open hand-overs end while the heroes and stores
    // still exist.
    EndReading();
    // Called here because virtual calls made during the teardown still reach this class; from the
    // base destructor they would not.
    ResetSeat();
    // A request still running finishes in the background.
    ReleaseRequest(currentRequest_);
}

COptionSettings& CPlayer::GetOptionSettings(std::int32_t seatIndex)
{
    if (seatIndex < 0 || seatIndex >= static_cast<std::int32_t>(optionSets_.size()))
        throw bren::Common::CIndexOutOfBoundsException("out of Index");
    return optionSets_[static_cast<std::size_t>(seatIndex)];
}

std::int64_t CPlayer::GetPlayTime(bool continuePlay)
{
    const std::int64_t now = Now();
    if (continuePlay) {
        // The tick counter wrapped since the clock started: count from its new zero.
        if (playStart_ > now)
            playStart_ = 0;
        // With 5000 saved, a start at 1000 and now at 4000 this gives 8000. Neither member takes
        // in the elapsed time, so repeated calls do not count it twice.
        return playTime_ + (now - playStart_);
    }
    playStart_ = now;
    return playTime_;
}

CVariableStore& CPlayer::GetVariableStore(const std::string& name, std::int32_t heroId)
{
    // Guards the read of the second character below.
    if (name.size() < 2)
        return CVariableStore::Throwaway();
    // The first two characters choose the store: "rgMCEnable" goes to the registers, "g_CurBbs" to
    // the globals, "l_x" to the locals. Any other name, "rate" for instance, is left to the hero's
    // own stores.
    const char a = name[0], b = name[1];
    if (a == 'r' && (b == 'g' || name == "register"))
        return registerVars_;
    if (a == 'g' && (b == '_' || name == "global"))
        return globalVars_;
    if (a == 'l' && (b == '_' || name == "local"))
        return localVars_;
    bren::ref_object<CHero> hero = heroId == kActiveHero ? activeHero_ : FindHero(heroId);
    if (hero.empty())
        return CVariableStore::Throwaway();
    return hero->GetVariableStore(name);
}

bren::ref_object<CItemListBase> CPlayer::GetItemStore(const std::string& name, bool convert)
{
    // A reference into the map, so the assignments below replace the stored entry itself.
    bren::ref_object<CItemListBase>& store = itemStores_[name];
    if (store.empty())
        store.reset(new CItemList());
    // Conversion happens once and stays: the depot takes over the list's items and its place under
    // the name. A caller still holding the earlier list no longer holds the user's store.
    if (convert && dynamic_cast<CItemDepot*>(store.get()) == nullptr) {
        bren::ref_object<CItemListBase> depot(new CItemDepot());
        if (const auto* list = dynamic_cast<const CItemList*>(store.get()))
            for (const ItemRef& item : list->GetEntries())
                depot->Add(item);
        store = depot;
    }
    return store;
}

bren::ref_object<CHero> CPlayer::FindHero(std::int32_t heroId) const
{
    auto found = heroes_.find(heroId);
    return found == heroes_.end() ? bren::ref_object<CHero>() : found->second;
}

bool CPlayer::AddHero(const bren::ref_object<CHero>& hero)
{
    if (hero.empty() || heroes_.count(hero->GetId()) != 0)
        return false;
    heroes_[hero->GetId()] = hero;
    return true;
}

bren::ref_object<CScoreRecord> CPlayer::FindScore(const std::string& key) const
{
    auto found = scores_.find(key);
    return found == scores_.end() ? bren::ref_object<CScoreRecord>() : found->second;
}

CPlayerBase* CPlayer::AddSeat(const bren::ref_object<CPlayer>& shared, std::int32_t seatIndex)
{
    if (shared.empty())
        return nullptr;
    auto* seat = new CSubPlayer(shared, seatIndex);
    // Listed by the user it forwards to, which the seat leaves again when it is destroyed.
    shared->seats_.push_back(seat);
    return seat;
}

void CPlayer::QueueKill(std::uint32_t enemyId, std::int32_t dropIndex) { pendingKills_.emplace_back(enemyId, dropIndex); }

void CPlayer::FlushKills()
{
    for (const auto& [enemyId, dropIndex] : pendingKills_) {
        // Indexing makes an empty slot for a new enemy, filled just below. Kills (7, 0) and (7, 2)
        // thus share one entry, counted twice.
        bren::ref_object<CEnemyLogEntry>& entry = enemyLog_[enemyId];
        if (entry.empty())
            entry = bren::ref_object<CEnemyLogEntry>(new CEnemyLogEntry(enemyId));
        entry->CountKill(dropIndex);
    }
    pendingKills_.clear();
}

CPlayer::EnemyLog& CPlayer::GetEnemyLog()
{
    // Queued kills are counted first, so the caller sees them in the table.
    FlushKills();
    return enemyLog_;
}

CQuestLogEntry& CPlayer::GetQuestLogEntry(std::uint32_t questId)
{
    // Asking creates the entry; use HasQuestLogEntry to test without making one.
    bren::ref_object<CQuestLogEntry>& entry = questLog_[questId];
    if (entry.empty())
        entry = bren::ref_object<CQuestLogEntry>(new CQuestLogEntry(questId));
    return *entry;
}

bool CPlayer::AddQuestReward(std::uint32_t questId, const bren::ref_object<CItem>& item)
{
    return GetQuestLogEntry(questId).AddReward(item);
}

bool CPlayer::RecordScore(const bren::ref_object<CScoreRecord>& score)
{
    if (score.empty())
        return false;
    // The mission file picks the reward; a file gone since the mission began (logged as
    // "NotFound:") costs the reward, never the record.
    bren::ref_object<CItem> reward;
    try {
        reward = CMsml().Load(*score);
    } catch (const bren::Common::CException&) {
    }
    bren::ref_object<CScoreRecord> stored = FindScore(score->GetKey());
    // A stored record at least as good stays, with its count unchanged, but still receives the
    // reward.
    if (!stored.empty() && stored->IsAtLeast(*score, false)) {
        stored->AddReward(reward);
        return false;
    }
    if (!stored.empty()) {
        score->InheritFrom(*stored);
        // A better score replaces the record and carries the count on: 3 becomes 4.
        score->SetCount(stored->GetCount() + 1);
    } else {
        score->SetCount(1);
    }
    score->AddReward(reward);
    // The table keeps the caller's object itself, so later changes to it change the record.
    scores_[score->GetKey()] = score;
    return true;
}

std::vector<CWaypointRecord*>& CPlayer::GetWaypoints()
{
    // Sorted in place on each call, since AddWaypoint appends at the end; equal values keep their
    // order.
    std::stable_sort(waypoints_.begin(), waypoints_.end(),
                     [](const CWaypointRecord* a, const CWaypointRecord* b) { return a->value < b->value; });
    return waypoints_;
}

bool CPlayer::HasWaypoint(std::uint32_t key) const
{
    return std::any_of(waypoints_.begin(), waypoints_.end(), [key](const CWaypointRecord* r) { return r->id == key; });
}

bool CPlayer::AddWaypoint(std::uint32_t key)
{
    if (HasWaypoint(key))
        return false;
    CWaypointRecord* record = GetWaypointTable().Find(key);
    if (record == nullptr)
        return false;
    waypoints_.push_back(record);
    return true;
}

bool CPlayer::RunScript(bren::CScriptChunk& chunk, const bren::ref_object<bren::CScriptCallback>& result)
{
    if (chunk.IsEmpty())
        return true;
    bren::CScriptState state;
    OpenHostLibraries(state, ScriptHost::PlayerCondition);
    SetScriptGlobals(state);
    // A script that cannot run (a missing file, a failing binding) answers false: the caller
    // goes on, the failure is in the log.
    try {
        // A nonzero status means the run failed, so the script's result is not asked for.
        if (state.Run(chunk, result) != 0)
            return false;
    } catch (...) {
        bren::LogCaughtException();
        return false;
    }
    return state.GetResult();
}

void CPlayer::RemoveSeat(CPlayerBase* seat)
{
    for (auto it = seats_.begin(); it != seats_.end(); ++it)
        if (*it == seat) {
            seats_.erase(it);
            // The erase invalidated the iterator, so the loop must not go on.
            return;
        }
}

bool CPlayer::HasSeat(const CPlayerBase* seat) const
{
    return seat == this || std::find(seats_.begin(), seats_.end(), seat) != seats_.end();
}

CPlayerBase& CPlayer::GetSeatOfHero(const CHero& hero)
{
    for (CPlayerBase* seat : seats_) {
        bren::ref_object<CHero> active = seat->GetActiveHeroRef();
        if (!active.empty() && active.get(0) == &hero)
            return *seat;
    }
    // Also the answer when no seat plays the hero, so it does not prove that this one does.
    return *this;
}

void CPlayer::LendHero(std::int32_t heroId)
{
    bren::ref_object<CHero> hero = FindHero(heroId);
    // Only the first lending takes a snapshot; a second one would overwrite the user's own state
    // with the borrowed one.
    if (!hero.empty() && lentHeroes_.count(heroId) == 0)
        lentHeroes_[heroId] = hero->WriteElement();
}

void CPlayer::EndHeroLending(std::int32_t heroId) { lentHeroes_.erase(heroId); }

void CPlayer::ReturnLentHeroes()
{
    // Works on a copy because EndHeroLending erases from the member map during the loop.
    const std::map<std::int32_t, bren::XmlNodeRef> lent = lentHeroes_;
    for (const auto& [heroId, element] : lent) {
        std::ostringstream text;
        text << "<?xml version=\"1.0\"?>";
        // A snapshot that is empty or cannot be written is skipped, and its hero stays lent.
        if (element.empty() || !element->Write(text, ""))
            continue;
        try {
            ReloadHero(heroId, text.str());
            EndHeroLending(heroId);
        } catch (const bren::Common::CException&) {
            bren::LogCaughtException();
        }
    }
}

} // namespace thv
