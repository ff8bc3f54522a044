#pragma once
// The arena: the map scene in which the groups of an arena definition fight round by round as
// mob-core fighters on their own AI, and the same battle run headless inside one script call.
// Both seed the random generator from the definition and hold the rounding mode for the
// scene's life, so a played and a simulated battle of one definition fight from the same state.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/scene/maths.h"
#include "framework/script/handle_object.h"
#include "game/data/enemy_spawn.h"
#include "game/data/region_tables.h"
#include "game/item/item_stats.h"
#include "framework/scene/transform_node.h"
#include "game/ui/arena/arena_banner.h"
#include "game/ui/arena/arena_hud.h"
#include "game/ui/arena/arena_result_window.h"
#include "game/world/arena/arml.h"
#include "game/world/characters/enemy.h"
#include "game/world/map/scene.h"

namespace thv {

class CPlayer;
class CGameCamera;

// The spawn spec's "status": the 14 stat values of a fighter as decimal text joined with ",".
inline constexpr std::size_t kArenaStatCount = 14;
extern const std::array<std::uint32_t, kArenaStatCount> kArenaStatFlags;
// The item's own 14 values (base + bonus) with the member slot's seven modifiers added to HP,
// Str, Dex, Vit, Int, Con and Men.
std::string FormatArenaStatus(const CItemStatBlock& stats, const CShiftOption& slot);

// Offsets of a grid cell (0..8) from the side's start point; negated for side 1.
float ShiftGridOffsetX(std::int32_t cell, std::int32_t side);
float ShiftGridOffsetZ(std::int32_t cell, std::int32_t side);
// The member slot of a shift: 0, 1, 2; null past the third.
const CShiftOption* ShiftSlot(const CShiftRecord& shift, std::int32_t slot);

// One fighter's remaining hit points in percent, in single precision: 1/3 -> 33, 29/100 -> 29.
std::int32_t ArenaHpScore(std::int32_t current, std::int32_t maximum);
struct ArenaScore {
    std::string owner;
    std::int32_t score = 0;
};
// The owner of the best score (the first of equals), or "" when no other score lies below it.
std::string ChooseArenaWinner(const std::vector<ArenaScore>& scores);

// Builds one fighter of a mob-core item. Null (logged) when the item is no mob core. The shift
// may be null (no modifiers, cell 4); a cell above 8 stands on the start point.
EnemyRef BuildArenaFighter(const ItemRef& item, const CSpawnSpec& spec, std::int32_t team, std::uint8_t level,
                           const CShiftRecord* shift, std::int32_t slot, const D3DXVECTOR3& start,
                           std::int32_t side);

class CArenaScene : public CScene {
public:
    enum RoundState : std::int32_t {
        kNotStarted = 0,
        kRunning = 1,
        kEnded = -1,
        kResultShown = -2,
        kFading = -3,
        kFinished = -4,
    };
    static constexpr std::int32_t kSideStartPoint[2] = {100000, 100001};
    static constexpr std::uint8_t kFighterLevel = 10;
    static constexpr std::int32_t kPathPoints = 5;
    // Fade frames to black before the next round.
    static constexpr std::int32_t kFadeFrames = 15;
    // A definition from the service can carry any time: one simulation steps at most this.
    static constexpr std::int32_t kMaxSimulatedSteps = 108000;
    // The result bits of an update while the round changes.
    static constexpr DWORD kHoldResult = 8;
    // The steered focus keeps within this distance of the ring's centre, at this height.
    static constexpr float kFocusRadius = 17.0f;
    static constexpr float kFocusHeight = 0.5f;
    // The display's place among the field task's layers: over everything.
    static constexpr std::int32_t kDisplayLayerOrder = 0x7FFFFFFF;

    CArenaScene();
    ~CArenaScene() override;

    // A scene no task owns runs headless: no intro, no camera, nothing drawn.
    bool IsHeadless() const { return GetOwner() == nullptr; }
    // What the played and the headless arena share: seeding, the player's HUD hold.
    void Prepare(const ArmlRef& arml);
    // Starts a played arena on the map the field task entered; a scene with an owner gets the
    // camera, the display and each round's intro.
    void Begin(const ArmlRef& arml);
    // Builds the current round of the definition afresh.
    void StartRound();
    bool IsTimeUp() const { return framesLeft_ < 1; }
    // Counts one frame; 0 without fighters, 1 when one team is left, else 2.
    std::int32_t CountTeams();
    DWORD Update(CSceneTask* task) override;
    void ShowDamageNumber(std::int32_t amount, const D3DXVECTOR3& point, std::int32_t side) override;
    // Nothing of an arena is kept for a later visit.
    void SaveMapState() override {}
    void RestoreMapState() override {}
    EnemyRef AddFighter(std::int32_t side, std::int32_t slot, std::int32_t team, std::uint8_t level,
                        const ItemRef& item, const CShiftRecord* shift, const D3DXVECTOR3& start, bool withPlate);
    // Fights the definition's current round without display; the winner's owner or "". Throws
    // "Failed Initialize(<map>)" when the map cannot be entered.
    std::string Simulate(const ArmlRef& arml);
    // The current round's scores, in ascending team number; a team without a group is skipped.
    std::vector<ArenaScore> ScoreTeams();

    // The shown arena's frame (the display's drawing): the scene from the arena camera, the
    // display, the overlay.
    bool HasDisplay() const { return camera_ != nullptr && hud_; }
    void Draw();
    // The transition drawn over the scene (the fade between rounds, the intro's start).
    void SetOverlay(const TransitionRef& overlay) { overlay_ = overlay; }
    const TransitionRef& GetOverlay() const { return overlay_; }
    // The focus node to a world point (the intro leaves it where the camera looked).
    void MoveFocusTo(const D3DXVECTOR3& point);
    const bren::TransformNodeRef& GetFocus() const { return focus_; }
    CGameCamera* GetCamera() const { return camera_.get(); }
    const ArenaHudRef& GetHud() const { return hud_; }
    // Whether the round's intro still holds the battle.
    bool IsIntroRunning() const { return !introFlag_.expired(); }

    std::int32_t GetRoundState() const { return roundState_; }
    std::int32_t GetFramesLeft() const { return framesLeft_; }
    const std::map<std::int32_t, std::vector<ActorEntry>>& GetTeams() const { return teams_; }
    const std::vector<ActorEntry>& GetFighters() const { return fighters_; }
    const std::array<std::vector<D3DXVECTOR3>, 2>& GetPaths() const { return paths_; }
    const EnemyRef& GetFocusFighter() const { return focusFighter_; }
    const ArmlRef& GetDefinition() const { return arml_; }
    const std::string& GetCaption() const { return caption_; }
    bool HasHudHold() const { return !hudHold_.empty(); }
    // The task change a finished arena posted (its task name is spent once it ran).
    const DeferredCommandRef& GetFollowUpCommand() const { return followUpCommand_; }
    // The result window of the ended round; null while a round runs or without a player.
    const bren::ref_object<CArenaResultWindow>& GetResultWindow() const { return resultWindow_; }

private:
    void ReleaseHudHold();
    void FinishArena();
    void StartIntro();
    // The brains wait while the intro runs and go on when it hands over.
    void HoldBrains(bool hold);
    void SteerFocus();

    ArmlRef arml_;
    std::vector<ActorEntry> fighters_;
    bren::ref_object<CArenaResultWindow> resultWindow_;
    TransitionRef fader_;
    TransitionRef overlay_;
    std::int32_t framesLeft_ = 0;
    std::int32_t roundState_ = kNotStarted;
    bool started_ = false;
    EnemyRef focusFighter_;
    std::array<std::vector<D3DXVECTOR3>, 2> paths_;
    std::string caption_;
    std::map<std::int32_t, std::vector<ActorEntry>> teams_;
    bren::ref_object<bren::CHandleObject> hudHold_;
    bren::ref_object<CPlayer> player_;
    DeferredCommandRef followUpCommand_;
    std::unique_ptr<CGameCamera> camera_;
    ArenaHudRef hud_;
    bren::TransformNodeRef focus_;
    std::weak_ptr<std::uint8_t> introFlag_;
    bool brainsHeld_ = false;
    bren::ref_object<bren::CRoundingModeScope> roundingScope_;
};

} // namespace thv
