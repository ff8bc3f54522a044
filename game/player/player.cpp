#include "game/player/player.h"
#include "game/ui/views/player_view.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "framework/app/input_device.h"
#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/module.h"
#include "framework/core/text.h"
#include "framework/gfx/glyph_cache.h"
#include "framework/io/base64.h"
#include "framework/io/stream_util.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/app/compressed_text.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/resource/media.h"
#include "game/app/version.h"
#include "game/data/enumerations.h"
#include "game/data/job_skill_tables.h"
#include "game/data/rpt_tables.h"
#include "game/mission/msml.h"
#include "game/world/characters/character.h"
#include "game/world/map/map.h"
#include "game/world/map/scene.h"
#include "game/data/map_table.h"
#include "game/scenes/field_task.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/notice_queue.h"
#include "game/item/equipment_item.h"
#include "game/item/item_list.h"
#include "game/player/save_file.h"
#include "game/player/sub_player.h"
#include "game/player/xml_attributes.h"
#include "game/script/script_hosts.h"
#include "game/ui/menus/side_menu.h"
#include "game/ui/widgets/widgets.h"
#include "platform/win32/files.h"
#include "platform/win32/clock.h"

extern "C" {
#include <lua.h>
}

namespace thv {

namespace {

// Both counters as 64-bit values with a zero high half, as the tick counter gives them.
std::int64_t Now() { return static_cast<std::int64_t>(static_cast<std::uint32_t>(timeGetTime())); }

bren::ref_object<CSaveVersion> ProgramVersion()
{
    bren::ref_object<CSaveVersion> v(new CSaveVersion());
    v->major = GetVersionMajor();
    v->minor = GetVersionMinor();
    return v;
}

// A plain list element of the document holding the given children.
bren::XmlNodeRef Section(const char* name) { return bren::XmlNodeRef(new bren::CXmlElement(name)); }

// A map whose table byte is set starts fully known.
bool IsFullyKnownMap(const CMap& map) { return map.GetTableByte() != 0; }

// The board servers of the network settings; none without settings (a tool or test run).
const std::vector<CServerEntry>* BoardServers()
{
    try {
        bren::ref_object<CNetworkConfig> config = CGameState::GetInstance().networkConfig;
        return config.empty() ? nullptr : &config->GetBbsServers();
    } catch (const bren::Common::CException&) {
        return nullptr;
    }
}

// "Save Failed." with the user and the place, on the log stream.
bool LogSaveFailed(const std::string& user, int place)
{
    bren::GetLogStream() << user << "(" << place << ")" << "Save Failed." << std::endl;
    return false;
}

} // namespace

// ---- CPlayerBase ----

CPlayerBase::CPlayerBase() : saveVersion_(new CSaveVersion()) {}

CPlayerBase::~CPlayerBase() = default;

CCharacter* CPlayerBase::GetCharacter() const
{
    if (!character_.empty())
        return character_.get();
    const bren::ref_object<CHero> hero = GetActiveHeroRef();
    return hero.empty() ? nullptr : hero->GetCharacter();
}

void CPlayerBase::SetCharacter(CCharacter* character)
{
    if (character)
        character_ = character->GetCharacterSelf();
    else
        character_ = bren::ref_entry<CCharacter>();
}

bool CPlayerBase::Load(const bren::StreamRef&, const std::string&, std::int32_t) { return false; }
bool CPlayerBase::Reload() { return false; }
void CPlayerBase::Reset() {}
bool CPlayerBase::WriteSave(bool, const std::vector<std::int32_t>*) { return false; }
bool CPlayerBase::Save() { return false; }
std::int32_t CPlayerBase::CheckVersion() { return -1; }

std::pair<std::int32_t, std::int32_t> CPlayerBase::GetVersion() const
{
    return {saveVersion_->major, saveVersion_->minor};
}

void CPlayerBase::RemoveSeat(CPlayerBase*) {}
bool CPlayerBase::IsSystemUser() const { return GetName() == "system"; }
bool CPlayerBase::IsOnlineRegistered() const { return GetOnlineId() > 0; }
CVariableStore& CPlayerBase::GetLocalStore() { return localVars_; }
void CPlayerBase::PostRequest(const std::map<std::string, std::string>&, bool) {}
void CPlayerBase::StepRequests() {}

CServerEntry CPlayerBase::GetCurrentBbs()
{
    const std::vector<CServerEntry>* servers = BoardServers();
    // No board server at all: an empty entry, so that no request goes anywhere.
    if (servers == nullptr || servers->empty())
        return CServerEntry();
    const bren::CTypedValue& current = GetVariable("g_CurBbs");
    if (current.GetType() == bren::TYPE_STRING) {
        const std::string name = current.ToText();
        for (const CServerEntry& entry : *servers)
            if (entry.name == name)
                return entry;
    }
    return servers->front();
}

bool CPlayerBase::SetCurrentBbs(const std::string& name)
{
    const std::vector<CServerEntry>* servers = BoardServers();
    if (servers == nullptr)
        return false;
    for (const CServerEntry& entry : *servers)
        if (entry.name == name) {
            GetVariable("g_CurBbs").SetString(name);
            return true;
        }
    return false;
}

bren::ref_object<CBbsLog> CPlayerBase::GetBbsLog(const std::string& name)
{
    // One record for every board, named by the first caller.
    if (bbsLog_.empty())
        bbsLog_.reset(new CBbsLog(name));
    return bbsLog_;
}

bren::CTypedValue& CPlayerBase::GetVariable(const std::string& name, std::int32_t heroId)
{
    if (name.size() < 3) {
        bren::WriteLog("Invalid Variable:" + name);
        // One value of no store: whatever a caller wrote to it is gone at the next refusal.
        static bren::CTypedValue refused;
        refused.SetNil();
        return refused;
    }
    return GetVariableStore(name, heroId).Get(name);
}

void CPlayerBase::ClearVariables(const std::string& name, std::int32_t heroId)
{
    GetVariableStore(name, heroId).Clear();
}

void CPlayerBase::DeleteVariable(const std::string& name, std::int32_t heroId)
{
    GetVariableStore(name, heroId).Erase(name);
}

void CPlayerBase::DeleteVariablesByPrefix(const std::string& prefix, std::int32_t heroId)
{
    GetVariableStore(prefix, heroId).EraseByPrefix(prefix);
}

void CPlayerBase::SetScriptGlobals(bren::CScriptState& state)
{
    lua_State* L = state.GetState();
    bren::SetContextGlobal(L, "g_player", this);
    bren::ref_object<CHud> hud = GetHud();
    bren::SetContextGlobal(L, "g_sprite", hud.empty() ? nullptr : &hud->GetSpriteMonitor());
    // The map and the visitor only while the active hero's character is in a scene.
    const bren::ref_object<CHero> hero = GetActiveHeroRef();
    CCharacter* character = hero.empty() ? nullptr : hero->GetCharacter();
    CScene* scene = character ? character->GetScene() : nullptr;
    if (!scene)
        return;
    bren::SetContextGlobal(L, "g_map", scene);
    bren::SetContextGlobal(L, "g_visitor", character);
}

bool Is2DMapEnabled(CPlayerBase& player)
{
    const bren::CTypedValue& value = player.GetVariable("rg2DMapDisable");
    if (value.GetType() == bren::TYPE_NIL)
        return true;
    return value.GetType() == bren::TYPE_BOOL && !*static_cast<bool*>(value.GetData());
}

bool IsMCEnabled(CPlayerBase& player)
{
    const bren::CTypedValue& value = player.GetVariable("rgMCEnable");
    return value.GetType() == bren::TYPE_BOOL && *static_cast<bool*>(value.GetData());
}

// ---- CPlayerCore ----

CPlayerCore::CPlayerCore() = default;

CPlayerCore::~CPlayerCore() { ResetSeat(); }

bren::CInputDevice& CPlayerCore::GetInputDevice() { return *inputDevice_; }

CHero& CPlayerCore::GetActiveHero() { return *activeHero_; }

bool CPlayerCore::SelectHero(std::int32_t heroId)
{
    auto& table = GetHeroTable();
    auto found = table.find(heroId);
    if (found == table.end() || found->second.empty())
        return false;
    bren::ref_object<CHero> hero = found->second;
    if (activeHero_.get() == hero.get() && hero->HasCharacter())
        return true;
    // A hero another seat of the user plays is that seat's: one character cannot have two seats.
    CPlayerBase& holder = GetSeatOfHero(*hero);
    if (&holder != this && holder.GetActiveHeroRef().get() == hero.get())
        return false;
    if (!activeHero_.empty()) {
        auto current = table.find(activeHero_->GetId());
        if (current != table.end() && !current->second.empty())
            current->second->CreateCharacter(false);
    }
    activeHero_ = hero;
    // A character left by a seat that has gone is taken over as it stands.
    if (!hero->HasCharacter())
        hero->CreateCharacter(true);
    return true;
}

void CPlayerCore::SetUpSeat(std::int32_t seatIndex)
{
    seatIndex_ = seatIndex;
    seatActive_ = true;
    seatState_ = 2;
    bren::ref_object<bren::CInputDevice> device(new bren::CInputDevice(10));
    if (seatIndex >= 0) {
        try {
            device->Assign(thv::GetInputDevice(seatIndex));
        } catch (const bren::Common::CNullPointerException&) {
            // No global device of that index (more seats than devices): the defaults stay.
        }
    }
    inputDevice_ = device;
    hud_.reset(new CHud(this));
    // Built right after the display, from the seat's device; a process without its text font
    // (a tool, a test without start-up) has no side menu.
    if (bren::IsFontRegistered(WidgetFont("large")))
        activeMenu_.reset(new CSideMenu(this));
    else
        activeMenu_.release();
}

void CPlayerCore::EnterMap(CMap& map)
{
    // Through the shared user's maps, so that a sub-player's exploration is the user's.
    const CMapRecord* definition = map.GetRecord();
    if (!definition) {
        minimap_.release();
        return;
    }
    minimap_ = CreateMinimap(FindOrMakeExploredRecord(GetExploredMaps(), *definition, IsFullyKnownMap(map)));
}

void CPlayerCore::EnterField(CFieldTask& field, CEntryPlacement& placement)
{
    if (activeHero_.empty())
        return;
    CHero& hero = *activeHero_;
    const bren::ref_object<CCharacter> character = hero.GetCharacterRef();
    const bren::ref_object<CScene> scene = field.GetScene();
    if (character.empty() || scene.empty())
        return;
    // The character takes the entry's place and facing before it enters, as entering sets its
    // camera behind it; once in, it stands again on the scene's ground. A position of x 10000 or
    // more is no position and leaves the character where it was.
    const CBeginPoint* point = placement.beginPoint.get();
    const bool placed = point && point->GetPosition().x < kNoEntryPosition;
    const D3DXVECTOR3 spot = placed ? placement.NextSpot() : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    if (placed)
        character->Place(spot, point->GetDirection());
    else if (point)
        character->SetDirection(point->GetDirection());
    scene->AddEntity(character);
    field.SetGaugePanel(seatIndex_, gaugePanel_);
    // The character stands at the entry before its partners line up around it.
    if (placed)
        character->Place(spot, point->GetDirection());
    hero.PlacePartners(*scene);
    if (const CMap* map = scene->GetMap().get())
        if (const CMapRecord* record = map->GetRecord(); record && !record->text1.empty() && !hud_.empty())
            hud_->GetNotices().Add(record->text1, 0, CNoticeQueue::kFirst);
    if (placement.beginPoint)
        field.AddView(FieldViewRef(new CFieldView(*scene, *placement.beginPoint, GetView())), seatIndex_);
}

void CPlayerCore::ResetSeat()
{
    seatIndex_ = -1;
    seatActive_ = false;
    seatState_ = 2;
    inputDevice_.release();
    activeHero_.release();
    gaugePanel_.release();
    activeMenu_.release();
    hud_.release();
    minimap_.release();
    view_.release();
    minimapShown_ = false;
}

bren::ref_object<CPlayerView> CPlayerCore::GetView()
{
    if (view_.empty())
        view_ = MakePlayerView(*this);
    return view_;
}

// ---- CPlayer ----

CPlayer::CPlayer(const bren::StreamRef& stream, const std::string& savePath, std::int32_t seatIndex)
{
    if (!Load(stream, savePath, seatIndex))
        bren::WriteLog("Failed CPlayer::Load:" + savePath);
}

CPlayer::CPlayer() { saveVersion_ = ProgramVersion(); }

CPlayer::~CPlayer()
{
    EndReading();
    ResetSeat();
    // A request still running finishes in the background.
    ReleaseRequest(currentRequest_);
}

COptionSettings& CPlayer::GetOptionSettings(std::int32_t seatIndex)
{
    if (seatIndex < 0 || seatIndex >= static_cast<std::int32_t>(optionSets_.size()))
        throw bren::Common::CIndexOutOfBoundsException("out of Index", "na", 0);
    return optionSets_[static_cast<std::size_t>(seatIndex)];
}

std::int64_t CPlayer::GetPlayTime(bool continuePlay)
{
    const std::int64_t now = Now();
    if (continuePlay) {
        // The tick counter wrapped since the clock started: count from its new zero.
        if (playStart_ > now)
            playStart_ = 0;
        return playTime_ + (now - playStart_);
    }
    playStart_ = now;
    return playTime_;
}

CVariableStore& CPlayer::GetVariableStore(const std::string& name, std::int32_t heroId)
{
    if (name.size() < 2)
        return CVariableStore::Throwaway();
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
    bren::ref_object<CItemListBase>& store = itemStores_[name];
    if (store.empty())
        store.reset(new CItemList());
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
        bren::ref_object<CEnemyLogEntry>& entry = enemyLog_[enemyId];
        if (entry.empty())
            entry = bren::ref_object<CEnemyLogEntry>(new CEnemyLogEntry(enemyId));
        entry->CountKill(dropIndex);
    }
    pendingKills_.clear();
}

CPlayer::EnemyLog& CPlayer::GetEnemyLog()
{
    FlushKills();
    return enemyLog_;
}

CQuestLogEntry& CPlayer::GetQuestLogEntry(std::uint32_t questId)
{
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
    if (!stored.empty() && stored->IsAtLeast(*score, false)) {
        stored->AddReward(reward);
        return false;
    }
    if (!stored.empty()) {
        score->InheritFrom(*stored);
        score->SetCount(stored->GetCount() + 1);
    } else {
        score->SetCount(1);
    }
    score->AddReward(reward);
    scores_[score->GetKey()] = score;
    return true;
}

std::vector<CWaypointRecord*>& CPlayer::GetWaypoints()
{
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
    return *this;
}

void CPlayer::LendHero(std::int32_t heroId)
{
    bren::ref_object<CHero> hero = FindHero(heroId);
    if (!hero.empty() && lentHeroes_.count(heroId) == 0)
        lentHeroes_[heroId] = hero->WriteElement();
}

void CPlayer::EndHeroLending(std::int32_t heroId) { lentHeroes_.erase(heroId); }

void CPlayer::ReturnLentHeroes()
{
    const std::map<std::int32_t, bren::XmlNodeRef> lent = lentHeroes_;
    for (const auto& [heroId, element] : lent) {
        std::ostringstream text;
        text << "<?xml version=\"1.0\"?>";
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

// ---- loading ----

void CPlayer::BeginLoad(const std::string& savePath, std::int32_t seatIndex)
{
    gameMode_ = 0;
    userName_ = LookupText("invalid_username");
    savePath_ = savePath;
    playStart_ = Now();
    playTime_ = 0;
    payed_ = 0;
    *saveVersion_ = CSaveVersion();
    SetUpSeat(seatIndex);
}

bool CPlayer::Load(const bren::StreamRef& stream, const std::string& savePath, std::int32_t seatIndex)
{
    BeginLoad(savePath, seatIndex);
    bren::ByteArray text;
    if (!stream.empty())
        text = ReadSaveData(*stream, savePath);
    if (text.empty())
        throw bren::Common::CNullPointerException("null:" + savePath, "na", 0);
    return ParseDocument(text);
}

void CPlayer::EndReading()
{
    for (auto& set : optionSets_)
        set.EndRead();
    for (auto& hero : heroes_)
        if (!hero.second.empty())
            hero.second->EndRead();
    for (auto& hero : skippedHeroes_)
        hero->EndRead();
    skippedHeroes_.clear();
    for (auto& store : itemStores_)
        if (!store.second.empty())
            store.second->EndNestedParse();
    for (auto& area : exploredMaps_)
        for (auto& floor : area.second)
            for (auto& inner : floor.second)
                if (!inner.second.empty())
                    inner.second->EndRead();
    globalVars_.EndRead();
}

bool CPlayer::ParseDocument(const bren::ByteArray& text)
{
    struct EndGuard {
        CPlayer* player;
        ~EndGuard() { player->EndReading(); }
    } guard{this};
    // The refused ids are this save's alone, and the log names them: what the save held is not lost unseen.
    ClearDroppedIds();
    const int parsed = Parse(reinterpret_cast<const char*>(text.get(0)), static_cast<int>(text.size()), true);
    if (const std::string dropped = GetDroppedIds(); !dropped.empty())
        bren::WriteLog("Dropped:" + savePath_ + "(" + dropped + ")");
    // 35: a handler stopped the parse on purpose.
    if (parsed == 0 && GetErrorCode() != 35) {
        bren::WriteLog("Failed Parse:" + savePath_);
        seatIndex_ = -1;
        return false;
    }
    if (CheckVersion() != 0) {
        bren::WriteLog("Invalid:" + savePath_);
        seatIndex_ = -1;
        return false;
    }
    gaugePanel_ = MakeGaugePanel(IsSystemUser());
    return true;
}

std::int32_t CPlayer::CheckVersion()
{
    // Compared as numbers: 10.00 is newer than 7.02, and an unknown version is the oldest.
    const std::int32_t saveMajor = saveVersion_->major, saveMinor = saveVersion_->minor;
    const std::int32_t programMajor = GetVersionMajor(), programMinor = GetVersionMinor();
    if (saveMajor > programMajor || (saveMajor == programMajor && saveMinor > programMinor))
        return -2;
    return 0;
}

void CPlayer::OnStartElement(const char* name, const char** attributes)
{
    const std::string element = name;
    if (element == "version") {
        ReadVersion(attributes);
    } else if (element == "userinfo") {
        ReadUserInfo(attributes);
    } else if (element == "playtime") {
        std::string text;
        GetAttributeStringDefault(*this, attributes, "time", text, "0");
        playTime_ = std::strtoll(text.c_str(), nullptr, 10);
    } else if (element == "task") {
        std::string text;
        GetAttributeStringDefault(*this, attributes, "payed", text, "0");
        payed_ = static_cast<std::uint64_t>(std::strtoll(text.c_str(), nullptr, 10));
    } else if (element == "option") {
        ReadOption(attributes);
    } else if (element == "enemylog") {
        bren::ref_object<CEnemyLogEntry> entry(new CEnemyLogEntry(*this, attributes));
        if (enemyLog_.count(entry->GetId()) == 0)
            enemyLog_[entry->GetId()] = entry;
    } else if (element == "questlog") {
        bren::ref_object<CQuestLogEntry> entry(new CQuestLogEntry(*this, attributes));
        // An entry without its quest would be written back under a quest it never belonged to.
        if (!entry->HasId())
            bren::WriteLog(bren::FormatString("Invalid:questlog(%d)", static_cast<int>(GetCurrentLineNumber())));
        else if (questLog_.count(entry->GetId()) == 0)
            questLog_[entry->GetId()] = entry;
    } else if (element == "hero") {
        ReadHero(attributes);
    } else if (element == "variable") {
        std::string scope;
        GetAttributeString(*this, attributes, "name", scope);
        if (scope == "global")
            globalVars_.BeginRead(*this);
    } else if (element == "score") {
        bren::ref_object<CScoreRecord> score(new CScoreRecord());
        score->Read(*this, attributes);
        if (!score->IsEmpty())
            scores_[score->GetKey()] = score;
    } else if (element == "itemlist") {
        ReadItemList(attributes);
    } else if (element == "waypoint") {
        const std::string text = RequireAttribute(*this, attributes, "id");
        std::uint32_t id = 0;
        if (bren::ParseUInt(text.c_str(), id))
            AddWaypoint(id);
    } else if (element == "maptrod") {
        ReadMaptrod(attributes);
    }
}

void CPlayer::ReadVersion(const char** attributes)
{
    saveVersion_->seen = true;
    GetAttributeInt(*this, attributes, "major", saveVersion_->major);
    GetAttributeInt(*this, attributes, "minor", saveVersion_->minor);
}

void CPlayer::ReadUserInfo(const char** attributes)
{
    GetAttributeString(*this, attributes, "name", userName_);
    onlineId_ = -1;
    if (!GetAttributeInt(*this, attributes, "onlineid", onlineId_))
        onlineId_ = -1;
}

void CPlayer::ReadOption(const char** attributes)
{
    std::int32_t index = 0;
    if (!GetAttributeInt(*this, attributes, "index", index))
        index = 0;
    if (index >= 0 && index < static_cast<std::int32_t>(optionSets_.size()))
        optionSets_[static_cast<std::size_t>(index)].BeginRead(*this);
}

void CPlayer::ReadHero(const char** attributes)
{
    bren::ref_object<CHero> hero(new CHero(*this, attributes));
    if (heroes_.count(hero->GetId()) == 0) {
        heroes_[hero->GetId()] = hero;
        return;
    }
    // The first hero of an id is kept; the later one still reads its element to its end, so
    // that its content does not reach the player's reader.
    skippedHeroes_.push_back(hero);
}

void CPlayer::ReadItemList(const char** attributes)
{
    const std::string listName = RequireAttribute(*this, attributes, "name");
    GetItemStore(listName, false)->BeginNestedParse(*this);
}

void CPlayer::ReadMaptrod(const char** attributes)
{
    std::uint8_t area = 0, floor = 0, inner = 0;
    if (!GetAttributeByte(*this, attributes, "area", area))
        ThrowAttributeNotFound(*this, "area");
    if (!GetAttributeByte(*this, attributes, "floor", floor))
        ThrowAttributeNotFound(*this, "floor");
    if (!GetAttributeByte(*this, attributes, "inner", inner))
        ThrowAttributeNotFound(*this, "inner");
    // A map no definition has any more: its record is dropped with the element.
    const CMapRecord* map = FindMapByCoordinates(area, floor, inner);
    if (!map)
        return;
    exploredMaps_[area][floor][inner].reset(new CMaptrod(map, this));
}

// ---- saving ----

void CPlayer::MergeCheckpoint(CHero& hero)
{
    // The weapon, ring and registered-combo bags (positions 1, 2 and 4) of the hero; an empty
    // bag leaves the stored copy as it was.
    for (std::int32_t position : {1, 2, 4}) {
        const CItemList& bag = hero.GetBag(ContainerFlagOfSlot(position));
        if (bag.IsEmpty())
            continue;
        bren::ref_object<CItemListBase> store(new CItemList(bag));
        itemStores_[MakeBagCopyName(hero.GetId(), position)] = store;
    }
    CPlayerBase& holder = hero.GetHolder();
    if (auto* owner = dynamic_cast<CPlayer*>(&holder)) {
        auto found = owner->itemStores_.find("rgcmb");
        if (found != owner->itemStores_.end() && !found->second.empty())
            itemStores_["rgcmb"] = found->second;
    }
    // The checkpoint summary: job code, the five job-skill slots, the equipped passives.
    std::string summary = JobCode(hero.GetJob());
    for (std::int32_t slot = 0; slot < 5; ++slot) {
        const CJobSkillRecord* skill = hero.GetJobSkillSlot(slot);
        summary += bren::FormatString(",%lu", static_cast<unsigned long>(skill ? skill->id : 0));
    }
    for (const PassiveRef& passive : hero.GetEquippedPassives())
        if (passive->record)
            summary += bren::FormatString(",%lu", static_cast<unsigned long>(passive->record->id));
    if (bren::ref_object<CHero> copy = FindHero(hero.GetId()); !copy.empty())
        copy->GetVariable("hrCPInfo").SetString(summary);
}

bren::XmlNodeRef CPlayer::BuildSaveDocument(bool playTime, const std::vector<std::int32_t>* leaveOut,
                                            CHero* mergeHero)
{
    if (mergeHero)
        MergeCheckpoint(*mergeHero);
    bren::XmlNodeRef root(new bren::CXmlElement("svml", true));

    bren::XmlNodeRef version(new bren::CXmlElement("version"));
    version->AddAttribute("major", bren::FormatString("%d", GetVersionMajor()));
    version->AddAttribute("minor", bren::FormatString("%d", GetVersionMinor()));
    root->AddChild(version);

    bren::XmlNodeRef user(new bren::CXmlElement("userinfo"));
    user->AddAttribute("name", GetName());
    if (IsOnlineRegistered())
        user->AddAttribute("onlineid", bren::FormatString("%d", onlineId_));
    root->AddChild(user);

    bren::XmlNodeRef time(new bren::CXmlElement("playtime"));
    time->AddAttribute("time", bren::FormatString("%lld", static_cast<long long>(GetPlayTime(playTime))));
    root->AddChild(time);

    bren::XmlNodeRef task(new bren::CXmlElement("task"));
    task->AddAttribute("payed", bren::FormatString("%lld", static_cast<long long>(GetPayed())));
    root->AddChild(task);

    for (std::size_t i = 0; i < optionSets_.size(); ++i)
        root->AddChild(optionSets_[i].WriteXml(static_cast<std::int32_t>(i)));

    bren::XmlNodeRef enemies = Section("enemydic");
    for (const auto& entry : enemyLog_)
        enemies->AddChild(entry.second->Write());
    root->AddChild(enemies);

    bren::XmlNodeRef quests = Section("quest");
    for (const auto& entry : questLog_)
        if (bren::XmlNodeRef element = entry.second->Write(); !element.empty())
            quests->AddChild(element);
    root->AddChild(quests);

    // Every save records when each program version last wrote it.
    globalVars_.Get("g_" + FormatVersion(GetVersionMajor(), GetVersionMinor()))
        .SetInt(static_cast<std::int32_t>(platform::CalendarSeconds()));
    root->AddChild(globalVars_.Write("global"));

    bren::XmlNodeRef scores = Section("hiscores");
    for (const auto& score : scores_)
        if (!score.second.empty())
            scores->AddChild(score.second->ToXml());
    root->AddChild(scores);

    for (const auto& store : itemStores_)
        if (!store.second.empty() && !store.second->IsEmpty())
            root->AddChild(store.second->CreateXml(store.first));

    bren::XmlNodeRef waypoints = Section((std::string("waypoint") + "_sec").c_str());
    for (const CWaypointRecord* record : GetWaypoints()) {
        bren::XmlNodeRef waypoint(new bren::CXmlElement("waypoint"));
        waypoint->AddAttribute("id", bren::FormatString("%lu", static_cast<unsigned long>(record->id)));
        waypoints->AddChild(waypoint);
    }
    root->AddChild(waypoints);

    bren::XmlNodeRef maps = Section((std::string("maptrod") + "_sec").c_str());
    for (const auto& area : exploredMaps_) {
        if (area.first == 255)
            continue;
        for (const auto& floor : area.second)
            for (const auto& inner : floor.second)
                if (!inner.second.empty())
                    maps->AddChild(inner.second->Write());
    }
    root->AddChild(maps);

    for (const auto& hero : heroes_) {
        if (hero.second.empty())
            continue;
        if (leaveOut && std::find(leaveOut->begin(), leaveOut->end(), hero.first) != leaveOut->end())
            continue;
        auto lent = lentHeroes_.find(hero.first);
        root->AddChild(lent != lentHeroes_.end() ? lent->second : hero.second->WriteElement());
    }
    return root;
}

std::string CPlayer::SaveFileBase() const
{
    // The file the save came from, so that a save whose "userinfo" names another user (a copied
    // file) never writes over that user's save.
    if (savePath_.size() > 4 && bren::HasSuffixNoCase(savePath_, ".sav"))
        return savePath_.substr(0, savePath_.size() - 4);
    return GetName();
}

bool CPlayer::WriteSave(bool playTime, const std::vector<std::int32_t>* leaveOut)
{
    FlushKills();
    bren::XmlNodeRef root = BuildSaveDocument(playTime, leaveOut, nullptr);
    if (!WriteSaveFile(SaveFileBase(), root, *saveVersion_))
        return false;
    saveVersion_ = ProgramVersion();
    return true;
}

bool CPlayer::Save()
{
    bren::StreamRef stream = OpenSaveStream(savePath_);
    if (stream.empty())
        return LogSaveFailed(userName_, 1493);
    // A lent hero's bags are not the user's: there is nothing of theirs to keep.
    if (!activeHero_.empty() && IsHeroLent(activeHero_->GetId()))
        return true;
    try {
        CPlayer copy(stream, savePath_, 0);
        // A copy that did not load fully must never be written over the stored save.
        if (copy.GetSeatIndex() < 0)
            return LogSaveFailed(userName_, 1500);
        bren::XmlNodeRef root = copy.BuildSaveDocument(false, nullptr, activeHero_.empty() ? nullptr : activeHero_.get(0));
        if (!WriteSaveFile(copy.SaveFileBase(), root, *copy.saveVersion_))
            return LogSaveFailed(copy.GetName(), 1510);
        copy.saveVersion_ = ProgramVersion();
        return true;
    } catch (...) {
        bren::LogCaughtException();
    }
    return LogSaveFailed(userName_, 1515);
}

bool CPlayer::Reload()
{
    bren::StreamRef stream = OpenSaveStream(savePath_);
    bren::ThrowIfNotFound(stream, savePath_);
    const std::int32_t seat = seatIndex_;
    const std::uint8_t mode = gameMode_;
    const std::string board = GetCurrentBbs().name;
    const std::int32_t state = onlineState_;
    onlineState_ = kOnlineStateLoggedIn;
    const std::int32_t heroId = activeHero_.empty() ? kActiveHero : activeHero_->GetId();
    const std::string path = savePath_;
    Reset();
    if (!Load(stream, path, seat))
        return false;
    SetCurrentBbs(board);
    if (state == kOnlineStateBoardEntered)
        onlineState_ = kOnlineStateBoardEntered;
    if (heroId != kActiveHero)
        SelectHero(heroId);
    gameMode_ = mode;
    return true;
}

void CPlayer::Reset()
{
    EndReading();
    savePath_.clear();
    playStart_ = 0;
    playTime_ = 0;
    payed_ = 0;
    gameMode_ = 0;
    *saveVersion_ = CSaveVersion();
    for (auto& set : optionSets_)
        set = COptionSettings();
    heroes_.clear();
    itemStores_.clear();
    lentHeroes_.clear();
    registerVars_.Clear();
    globalVars_.Clear();
    localVars_.Clear();
    ResetSeat();
    userName_.clear();
    onlineId_ = -1;
    onlineState_ = std::clamp<std::int32_t>(onlineState_, kOnlineStateNone, kOnlineStateLoggedIn);
    exploredMaps_.clear();
    // A reload must not keep a score record that only the memory held.
    scores_.clear();
    CollectUnusedTextures();
}

bool CPlayer::Rename(std::int32_t onlineId, const std::string& name)
{
    if (seatIndex_ < 0)
        return false;
    const std::string effective = name.empty() ? userName_ : name;
    // A name becomes a file: it must stay one file of the save folder and not be "system".
    if (UserSavePath(effective).empty() || (!IsUsableUserName(effective) && effective != userName_)) {
        bren::WriteLog("Invalid:" + effective);
        return false;
    }
    const std::int32_t oldId = onlineId_;
    const std::string oldName = userName_;
    const std::string oldPath = savePath_;
    // Kept relative to the save folder, so that Reload and Save find the new file.
    const std::string newPath = effective + ".sav";
    // The file the save came from is the one renamed (a copied save names another user, whose
    // file is never touched); a change of letter case only names the same file.
    const bool sameFile = bren::CompareNoCase(newPath.c_str(), oldPath.c_str()) == 0;
    if (!sameFile && bren::FileExists(UserSavePath(effective))) {
        bren::WriteLog("Exists:" + effective);
        return false;
    }
    onlineId_ = onlineId;
    userName_ = effective;
    savePath_ = newPath;
    if (WriteSave(false, nullptr)) {
        if (!sameFile && IsSafeSaveName(oldPath)) {
            const std::string old = GetSaveFolder() + oldPath;
            if (bren::FileExists(old))
                MoveFileExA(old.c_str(), (old + ".rn.bak").c_str(), MOVEFILE_REPLACE_EXISTING);
        }
        return true;
    }
    try {
        throw bren::Common::CException(bren::FormatString("Failed Save:%s", savePath_.c_str()), "na", 0);
    } catch (...) {
        bren::ReportCaughtException();
    }
    onlineId_ = oldId;
    userName_ = oldName;
    savePath_ = oldPath;
    return false;
}

} // namespace thv
