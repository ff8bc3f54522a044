#pragma once
// The full-screen explored-map viewer of the pause menu's map entry (and F1): one area of one
// region as far as the player has explored it. Up and down flip through the region's visited
// areas, left and right through the visited regions, decide held scrolls, cancel or F1 closes.
// It runs in front of the field task, which stands still meanwhile.
#include <cstdint>

#include "framework/app/input_device.h"
#include "framework/core/ref_object.h"
#include "game/ui/widgets/widgets.h"
#include "game/ui/windows/game_task.h"

namespace thv {

class CAreaMinimap;
class CPauseMenu;
class CPlayer;
class CPlayerBase;
struct CMapRecord;

class CMapInfoTask : public CGameTask, public CSpriteHolder {
public:
    static constexpr std::int32_t kScrollLimit = 1000;
    static constexpr std::int32_t kScrollStep = 6;

    explicit CMapInfoTask(CPauseMenu* owner);
    ~CMapInfoTask() override;

    bool Update() override;
    // The flags provider: the frame's input (answers 8, or 12 once closed).
    DWORD Step();

    // Shows the explored map of the area (floor) of the region.
    void ShowArea(std::uint8_t region, std::uint8_t area);
    void StepRegion(bool forward);
    void StepArea(bool forward);

    // Set once the viewer has handed the input back.
    bool IsDone() const { return done_; }
    // The menu is going: the task no longer reaches it.
    void Detach() { owner_ = nullptr; }

    bren::CInputDevice& GetInput() { return input_; }
    CGuiLabel& GetNameLabel() const { return *nameLabel_; }
    CGuiTickerLabel& GetHelpTicker() const { return *helpTicker_; }
    const bren::ref_object<CAreaMinimap>& GetView() const { return view_; }
    const CMapRecord* GetShownMap() const { return shownMap_; }
    std::int32_t GetCenterX() const { return centerX_; }
    std::int32_t GetCenterY() const { return centerY_; }
    std::int32_t GetScrollX() const { return scrollX_; }
    std::int32_t GetScrollY() const { return scrollY_; }

private:
    // Sound 25 and true when the hero plays an extra dungeon, where the map is not browsed.
    bool RefuseInExd();
    void Show(const CMapRecord* map);
    CPlayerBase* Player() const;
    CPlayer* SavePlayer() const;
    // The map the current hero stands on; null when it is on none.
    const CMapRecord* CurrentMap() const;

    CPauseMenu* owner_;
    CPlayerBase* player_;
    bren::CInputDevice input_;
    bren::ref_object<CGuiLabel> nameLabel_;
    bren::ref_object<CGuiTickerLabel> helpTicker_;
    bren::ref_object<CAreaMinimap> view_;
    const CMapRecord* shownMap_ = nullptr;
    std::int32_t centerX_ = 0;
    std::int32_t centerY_ = 0;
    std::int32_t scrollX_ = 0;
    std::int32_t scrollY_ = 0;
    bool done_ = false;
};

} // namespace thv
