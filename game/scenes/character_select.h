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
#include "game/scenes/select_task.h"
#include "game/ui/model_view.h"

namespace thv {

class CHero;
struct CHeroRecord;

// "hrSelfState" becomes "playing" unless it is "clear" or holds no text.
void FlagHeroPlaying(CHero& hero);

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
    // The mission's own hero (a "hero" element of its file) lends its setup to the chosen hero.
    void InheritMissionHero(CPlayer& player);
    void StartMission();

    std::vector<CHeroRecord*> heroRecords_;
    bren::ref_object<CGuiModelView> preview_;
    char practiceKind_ = 0;
    bren::ref_object<CMsmlHeader> mission_;
    CGuiLabel depotNotice_;
};

} // namespace thv
