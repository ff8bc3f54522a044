#pragma once
// The single-player character select: the heroes as the select row (filtered by the mission's
// hero filter and by availability), a turning 3D preview of the current hero, its name and
// description, and the hand-over by game mode: the hero's chapter list in the scenario mode, its
// begin map in the free and mission modes (the mission's start script first), a practice map in
// practice. Cancel goes back to the mode select, or to the mission select in the mission mode.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/mission/msml.h"
#include "game/scenes/scene_tasks.h"
#include "game/scenes/select_task.h"
#include "game/ui/hud/model_view.h"

namespace thv {

class CHero;
struct CHeroRecord;

// "hrSelfState" becomes "playing" unless it is "clear" or holds no text.
void FlagHeroPlaying(CHero& hero);

// The records of the player's heroes in their listing order.
std::vector<CHeroRecord*> HeroRecordsOf(CPlayer& player);
// The hero shadow under a preview's character.
void AttachPreviewShadow(CGuiModelView& preview);
// Draws the preview over the sprites drawn so far, without fog.
void DrawPreview(CGuiModelView& preview);
// The change waits for the title music to fade out over 2000 ms.
void WaitForTitleMusic(CTaskChange& change);
// The text of the mission's file, for its own hero ("Failed Load:" when it does not read).
std::string ReadMissionFile(const CPlayerBase& player, const CMsmlHeader& mission);
// The mission's own hero (the "hero" element of its file) read for the owner. A modder's file
// that does not read or lacks what the hero needs gives none, with the file and the fault in the
// log: the caller refuses the mission.
bren::ref_object<CHero> ReadMissionHero(CPlayer& owner, const CMsmlHeader& mission);
// The mission's hero lends its setup to the user's hero; saves during the mission keep the
// user's own hero as it was.
void LendMissionHero(CPlayer& owner, CHero& hero, CHero& missionHero);
// The mission's start script with the player's globals and the mission's "g_" values.
void RunMissionStart(CPlayer& player, CMsmlHeader& mission);

class CCharacterSelectTask : public CSelectTask {
public:
    // "PlayerReload" reloads the active player; "practiceA"/"practiceB" (a bare "practice" reads
    // as 'A') pick the practice; an "msml:" handle names the chosen mission.
    explicit CCharacterSelectTask(const std::vector<std::string>& arguments);
    ~CCharacterSelectTask() override;

    void UpdateSubInput() override;
    void OnUpdate() override;
    void OnListInput() override;
    void OnDraw() override;
    void OnFinish() override;
    void OnCursorMoved() override;
    void OnDecide(std::uint32_t bits) override;

    // Turned back to the front, then 15 degrees.
    void ResetPreviewAngle();

    std::vector<std::int32_t> GetHeroIds() const;
    CGuiModelView& GetPreview() { return *preview_; }
    char GetPracticeKind() const { return practiceKind_; }
    const bren::ref_object<CMsmlHeader>& GetMission() const { return mission_; }
    CGuiLabel& GetDepotNotice() { return depotNotice_; }

private:
    std::vector<CHeroRecord*> heroRecords_;
    bren::ref_object<CGuiModelView> preview_;
    char practiceKind_ = 0;
    bren::ref_object<CMsmlHeader> mission_;
    CGuiLabel depotNotice_;
};

} // namespace thv
