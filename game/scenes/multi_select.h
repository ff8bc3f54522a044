#pragma once
// The character select of the multiplayer mode: up to four people on one machine, each with an
// input device, a user save and a hero of their own, in four columns. The host (the active
// player) picks a hero in column 0; another person joins in column 1 to 3 by pressing decide on
// that column's device and picking a user and a hero. The host's decide starts the mission
// when every column is empty or ready; the joined users then play as further players.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/mission/msml.h"
#include "game/player/player.h"
#include "game/player/player_light.h"
#include "game/scenes/front_scene.h"
#include "game/scenes/lobby_panel.h"
#include "game/ui/widgets/widgets.h"

namespace thv {

// A user read for the lobby: the mission's game state (register and global variables) is the
// host's; its local variables and its heroes' variables stay its own.
class CLobbyPlayer : public CPlayer {
public:
    CLobbyPlayer(const bren::StreamRef& stream, const std::string& savePath, std::int32_t number);
    ~CLobbyPlayer() override;

    void SetHost(const bren::ref_object<CPlayer>& host) { host_ = host; }
    const bren::ref_object<CPlayer>& GetHost() const { return host_; }

    CVariableStore& GetVariableStore(const std::string& name, std::int32_t heroId) override;

private:
    bren::ref_object<CPlayer> host_;
};

class CMultiSelectTask : public CFrontScene<CMultiSelectTask> {
public:
    // "PlayerReload" reloads the active player; an "msml:" handle names the mission.
    explicit CMultiSelectTask(const std::vector<std::string>& arguments);
    ~CMultiSelectTask() override;

    // The user of the summary joins in the panel: as a further seat of a user in the lobby
    // already, else read from its save. Empty when the save does not open or load; a broken
    // save's exception passes to the caller. Nothing is added then.
    CLobbyMember JoinUser(const bren::ref_object<CPlayerLight>& light, std::int32_t number);
    // The first lobby player of that number leaves; never the host (0).
    void LeavePanel(std::int32_t number);
    // Every panel is empty (its join prompt) or ready.
    bool AllPanelsReady() const;
    // No panel has chosen a hero of the record's id.
    bool IsHeroFree(const CHeroRecord& record) const;
    // The mission's hero filter; without a mission every hero.
    bool AcceptsHero(std::int32_t heroId) const;
    void Start();
    void Cancel();

    // The widgets over black; the previews test depth, so the depth buffer starts cleared.
    bool Update() override;

    // After the closing fade: the players and the change to the map, or back to the mission
    // select after a cancel or when a chosen hero can no longer be played.
    DWORD StartPlay();

    const std::vector<CLobbyMember>& GetLobbyPlayers() const { return lobbyPlayers_; }
    const std::vector<bren::ref_object<CLobbyPanel>>& GetPanels() const { return panels_; }
    const std::vector<bren::ref_object<CPlayerLight>>& GetLightSaves() const { return lightSaves_; }
    const bren::ref_object<CMsmlHeader>& GetMission() const { return mission_; }
    const CGuiTickerLabel& GetHelp() const { return help_; }

private:
    void CloseScene();

    CGuiEmblem emblem_;
    CGuiTickerLabel help_;
    std::vector<CLobbyMember> lobbyPlayers_;
    std::vector<bren::ref_object<CLobbyPanel>> panels_;
    std::vector<bren::ref_object<CPlayerLight>> lightSaves_;
    bren::ref_object<CMsmlHeader> mission_;
};

} // namespace thv
