/*
 * Runs a lobby of four panels in which users of the save folder join the first player, pick heroes
 * and start a mission together. JoinUser and LeavePanel keep lobbyPlayers_, whose first entry is
 * the host; the game's own player list is not extended until StartPlay. Start and Cancel both go
 * through CloseScene and its fade to StartPlay, which tells them apart by whether mission_ is
 * still set. StartPlay selects and reads the heroes before it joins anyone, then leads to the map
 * or back to the mission select.
 */
#include "game/scenes/multi_select.h"

#include <algorithm>

#include "framework/app/task_manager.h"
#include "framework/core/module.h"
#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "framework/script/handle_object.h"
#include "game/app/game_state.h"
#include "game/data/hero_tables.h"
#include "game/player/player_list.h"
#include "game/player/save_file.h"
#include "game/player/sub_player.h"
#include "game/resource/media.h"
#include "game/scenes/chapter_select.h"
#include "game/scenes/character_select.h"
#include "game/scenes/scene_tasks.h"

namespace thv {

namespace {

constexpr std::uint8_t kMulti = 4;

bool IsLocalName(const std::string& name)
{
    return (name.size() >= 2 && name[0] == 'l' && name[1] == '_') || name == "local";
}

// "rg" and "g_" match as prefixes, "register" and "global" only as whole names: "rg1" and "g_flag"
// are shared, "registers" and "gold" are not. Names under two characters never match.
bool IsSharedName(const std::string& name)
{
    if (name.size() < 2)
        return false;
    return (name[0] == 'r' && (name[1] == 'g' || name == "register")) ||
           (name[0] == 'g' && (name[1] == '_' || name == "global"));
}

} // namespace

CLobbyPlayer::CLobbyPlayer(const bren::StreamRef& stream, const std::string& savePath, std::int32_t number)
    : CPlayer(stream, savePath, number)
{
}

CLobbyPlayer::~CLobbyPlayer() { host_.release(); }

// Routes by name, in this order: local names to this player's own local store, shared names to the
// host, the rest to the base class. Without a host, shared names fall through to the base class
// too, so SetHost must come before anything that should see the host's state.
CVariableStore& CLobbyPlayer::GetVariableStore(const std::string& name, std::int32_t heroId)
{
    if (IsLocalName(name))
        return GetLocalStore();
    // Only the game state is the host's: a hero's variables belong to this user's hero, never
    // to the host's hero.
    if (!host_.empty() && IsSharedName(name))
        return host_->GetVariableStore(name, heroId);
    return CPlayer::GetVariableStore(name, heroId);
}

// ---------------------------------------------------------------------------------------------

CMultiSelectTask::CMultiSelectTask(const std::vector<std::string>& arguments)
    : emblem_("characterselect"), help_(0, 0, 512, 32, LookupText("multi_inf"), "large")
{
    for (const std::string& argument : arguments) {
        if (argument == "PlayerReload")
            GetPlayer().Reload();
        else if (bren::ref_object<CMsmlHeader>* mission = bren::ParseTextHandle<CMsmlHeader>(argument, "msml:"))
            mission_ = *mission;
    }
    Add(&emblem_);

    // The users of the save folder in the scan's (byte) order; the title's pseudo-user and names
    // that cannot be one file name of the folder are no users.
    bren::CFileCollector saves(GetSaveFolder(), ".sav", bren::CDirectoryWalker::kFiles, 0);
    saves.Walk();
    for (const auto& [name, kind] : saves.Entries())
        if (bren::CompareNoCase(name.c_str(), "system.sav") != 0 && IsSafeSaveName(name))
            lightSaves_.push_back(bren::ref_object<CPlayerLight>(new CPlayerLight(name, 0)));

    // The host goes in before the panels are built and stays first: JoinUser and StartPlay take
    // front() as the host, and LeavePanel ignores number 0.
    bren::ref_object<CPlayer> host = CGameState::GetInstance().currentPlayers->GetAt(0);
    lobbyPlayers_.push_back(CLobbyMember{host, {}});
    if (host->AddDefinedHeroes())
        host->WriteSave(false, nullptr);

    for (std::int32_t n = 0; n < 4; ++n) {
        bren::ref_object<CLobbyPanel> panel(new CLobbyPanel(*this, n, 160 * n, 0, 160, 480));
        panels_.push_back(panel);
        AddHandle(panel);
    }
    help_.SetPosition(bren::CenterOffset(640, help_.GetWidth()), 480 - help_.GetHeight());
    help_.SetActive(true);
    Add(&help_);
    FadeCover(255, 0, nullptr);
    Add(&cover_);
}

CMultiSelectTask::~CMultiSelectTask() = default;

// Adds a user to the lobby under the given seat number and returns the new member. The result is
// empty and the lobby unchanged when there is no light record, no further seat, no save stream or
// a negative seat index. A user already present gets another seat on the same player object.
CLobbyMember CMultiSelectTask::JoinUser(const bren::ref_object<CPlayerLight>& light, std::int32_t number)
{
    if (light.empty())
        return {};
    const std::string name = light->GetName();
    CLobbyMember joined;
    for (const CLobbyMember& member : lobbyPlayers_) {
        if (member.Get().GetName() != name)
            continue;
        // A further seat of the user in the lobby: its save is not read again.
        CPlayerBase* seat = member.user->AddSeat(member.user, number);
        if (!seat)
            return {};
        joined = CLobbyMember{member.user, bren::ref_object<CPlayerBase>(seat)};
        break;
    }
    if (joined.empty()) {
        bren::StreamRef stream = OpenSaveStream(light->GetSavePath());
        if (stream.empty())
            return {};
        bren::ref_object<CLobbyPlayer> player(new CLobbyPlayer(stream, light->GetSavePath(), number));
        if (player->GetSeatIndex() < 0)
            return {};
        // The host is set before the heroes are added, so shared variables looked up from here on
        // come from the host's game state.
        player->SetHost(lobbyPlayers_.front().user);
        // The heroes the mode's conditions grant are those of the multiplayer mode.
        player->SetGameMode(kMulti);
        if (player->AddDefinedHeroes())
            player->WriteSave(false, nullptr);
        joined = CLobbyMember{player, {}};
    }
    lobbyPlayers_.push_back(joined);
    joined.Get().SetGameMode(kMulti);
    return joined;
}

void CMultiSelectTask::LeavePanel(std::int32_t number)
{
    if (number == 0)
        return;
    auto it = std::find_if(lobbyPlayers_.begin(), lobbyPlayers_.end(),
                           [number](const CLobbyMember& member) { return member.Get().GetSeatIndex() == number; });
    if (it == lobbyPlayers_.end())
        return;
    // Copied before the erase, which invalidates the iterator; the copy also keeps the leaving
    // user alive for the comparison below.
    const CLobbyMember leaving = *it;
    lobbyPlayers_.erase(it);
    if (leaving.seat)
        return;
    // Further seats of a user who left could not play without it: they go back to their lists.
    for (const auto& panel : panels_)
        if (panel->GetNumber() != number && panel->GetPlayer().seat && panel->GetPlayer().user == leaving.user)
            panel->Leave();
}

// Panels still waiting for someone to join count as ready, so empty places do not hold up the
// start.
bool CMultiSelectTask::AllPanelsReady() const
{
    for (const auto& panel : panels_) {
        const CLobbyPanel::State state = panel->GetState();
        if (state != &CLobbyPanel::WaitJoin && state != &CLobbyPanel::Ready)
            return false;
    }
    return true;
}

// Compares ids over every panel, the asking one included, so a panel that has already chosen finds
// its own hero taken.
bool CMultiSelectTask::IsHeroFree(const CHeroRecord& record) const
{
    for (const auto& panel : panels_)
        if (const CHeroRecord* chosen = panel->GetChosenHero(); chosen && chosen->id == record.id)
            return false;
    return true;
}

bool CMultiSelectTask::AcceptsHero(std::int32_t heroId) const
{
    // Without a mission (the scene reached by name) nothing filters the heroes.
    return mission_.empty() || mission_->IsHeroAllowed(heroId);
}

bool CMultiSelectTask::Update()
{
    return DrawVirtualScreen([this] {
        bren::CD3D8::GetInstance().Clear(0, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 1.0f, 0, 0, nullptr);
        BroadcastEvent(CGuiWidget::EVENT_DRAW);
        bren::FlushSprites();
    });
}

void CMultiSelectTask::Start() { CloseScene(); }

void CMultiSelectTask::Cancel()
{
    // An empty mission_ is the cancel signal that StartPlay reads after the fade.
    mission_.release();
    CloseScene();
}

void CMultiSelectTask::CloseScene()
{
    for (const auto& panel : panels_)
        panel->Stop();
    FadeCover(0, 255, &CMultiSelectTask::StartPlay);
}

DWORD CMultiSelectTask::StartPlay()
{
    // Doubles as the failure flag: once set, the remaining steps are skipped and the players
    // return to the mission select.
    CTaskChange* change = nullptr;
    // Without a mission (cancelled, or never given) there is nothing to start.
    if (mission_.empty())
        change = new CTaskChange(kTaskIdMissionSelect);
    for (const auto& panel : panels_) {
        if (change)
            break;
        if (CHeroRecord* hero = panel->GetChosenHero(); hero && !panel->GetPlayer().Get().SelectHero(hero->id))
            change = new CTaskChange(kTaskIdMissionSelect);
    }
    // Every member's copy of the mission's hero before anyone joins: a hero that does not read
    // refuses the mission.
    std::vector<bren::ref_object<CHero>> missionHeroes;
    // Filled in lobby order, so missionHeroes[i] belongs to lobbyPlayers_[i]. It stays empty when
    // the mission has no hero of its own, and the lending loop then does nothing.
    if (!change && mission_->HasOwnHero()) {
        for (const CLobbyMember& member : lobbyPlayers_) {
            missionHeroes.push_back(ReadMissionHero(*member.user, *mission_));
            if (missionHeroes.back().empty()) {
                change = new CTaskChange(kTaskIdMissionSelect);
                break;
            }
        }
    }
    if (!change) {
        CPlayerList& players = *CGameState::GetInstance().currentPlayers;
        // Starts at 1 because the host is already in the list. For a lobby of the host, a second
        // user and a further seat of that user, this calls Append and then AppendSeat.
        for (std::size_t i = 1; i < lobbyPlayers_.size(); ++i) {
            if (lobbyPlayers_[i].seat)
                players.AppendSeat(lobbyPlayers_[i].seat);
            else
                players.Append(lobbyPlayers_[i].user);
        }
        CPlayer& host = *lobbyPlayers_.front().user;
        for (std::size_t i = 0; i < missionHeroes.size(); ++i)
            LendMissionHero(*lobbyPlayers_[i].user, lobbyPlayers_[i].Get().GetActiveHero(), *missionHeroes[i]);
        RunMissionStart(host, *mission_);
        change = new CTaskChange(kTaskIdMap);
        change->Arguments().push_back(HeroBeginMpml(host));
        change->Arguments().push_back(HeroBeginState(host));
        WaitForTitleMusic(*change);
    }
    bren::GetTaskManager().InsertAfter(this, bren::MakeTaskHandle(change));
    return bren::kTaskRemove | bren::kTaskStop;
}

} // namespace thv
