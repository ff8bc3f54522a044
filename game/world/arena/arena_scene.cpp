/*
 * Runs arena battles, either on screen through Begin and Update or in one call through Simulate.
 * Both go through Prepare, which seeds the random numbers, and StartRound, which builds the
 * fighters and fills fighters_ and teams_. CountTeams is clock and end test in one: it uses up
 * framesLeft_, so it belongs once in a step. Update then leads the round through its result and a
 * fade to the next StartRound, or to FinishArena; Simulate loops over a single round and takes the
 * winner from ScoreTeams.
 */
#include "game/world/arena/arena_scene.h"

#include <cmath>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/effect/effect_list.h"
#include "framework/effect/effect_manager.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/data/enumerations.h"
#include "game/item/mob_core.h"
#include "game/online/online_request.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/scenes/field_task.h"
#include "game/ui/hud/hud.h"
#include "game/world/ai/aiml_brain.h"
#include "game/world/characters/fighter_damage_handler.h"
#include "game/world/combat/damage_handler.h"
#include "game/world/combat/param_block.h"
#include "game/world/map/map.h"
#include "game/world/map/map_points.h"
#include "game/world/map/camera.h"
#include "game/world/map/scene_commands.h"
#include "game/world/visual/shadow.h"
#include "game/world/visual/visual.h"
#include "game/app/virtual_screen.h"
#include "game/ui/views/scene_view.h"
#include "game/world/geography/geography_set.h"
#include "framework/gfx/dynamic_buffer.h"
#include "framework/scene/draw_queue.h"
#include "framework/gfx/d3d8_device.h"

namespace thv {

// The order here is the order of the numbers in the status text, and kModifiedStats indexes into
// it; moving an entry shifts both.
const std::array<std::uint32_t, kArenaStatCount> kArenaStatFlags = {
    2u, 0x80000000u, 4u, 8u, 0x10u, 0x20u, 0x40u, 0x80u, 0x100u, 0x200u, 0x400u, 0x800u, 0x1000u, 0x2000u};

namespace {

// Where each of the seven shift modifiers lands among the 14 values.
constexpr std::array<std::size_t, 7> kModifiedStats = {0, 2, 3, 4, 5, 6, 7};
constexpr float kGridStep = 5.0f;
constexpr float kPathEyeHeight = 5.0f;
constexpr float kPathEyeDistance = 8.0f;
// Plates for slots 0, 1 and 2 start at x 0, 192 and 384 on the first side, and at 64, 256 and 448
// on the other because of the indent.
constexpr std::int32_t kPlateSpacing = 192;
constexpr std::int32_t kPlateIndent = 64;
constexpr std::int32_t kLowerPlateY = 435;

// Sound effects stay off while a headless battle runs, whichever way it leaves.
class CSeMuteScope {
public:
    CSeMuteScope() { SetSeEnabled(false); }
    ~CSeMuteScope() { SetSeEnabled(true); }
    CSeMuteScope(const CSeMuteScope&) = delete;
    CSeMuteScope& operator=(const CSeMuteScope&) = delete;
};

// The headless battle steps every effect: none is skipped for not being seen.
class CIdleEffectContext final : public bren::CEffectView {
public:
    bool Accepts(bren::CEffect&) override { return true; }
};

CIdleEffectContext& IdleEffectContext()
{
    static CIdleEffectContext context;
    return context;
}

// Five copies of the side's start point p, the first raised and set back as the banner's eye.
void LaySidePath(std::vector<D3DXVECTOR3>& path, const D3DXVECTOR3& p, std::int32_t side)
{
    // Assigning replaces the points of an earlier round. StartRound later overwrites points 1 to 4
    // with fighter positions, and slots without a fighter keep p.
    path.assign(CArenaScene::kPathPoints, p);
    path[0] = D3DXVECTOR3(p.x, p.y + kPathEyeHeight, p.z + (side == 0 ? kPathEyeDistance : -kPathEyeDistance));
}

// Falls back to cell 4 when there is no shift, the slot is outside 0 to 2 or the cell is above 8.
// Cell 4 has offset zero both ways (4 % 3 - 1 and 4 / 3 - 1), so such a fighter stands on the
// start point itself.
std::int32_t CellOrCentre(const CShiftRecord* shift, std::int32_t slot)
{
    const CShiftOption* option = shift ? ShiftSlot(*shift, slot) : nullptr;
    return option && option->cell <= 8 ? option->cell : 4;
}

} // namespace

std::string FormatArenaStatus(const CItemStatBlock& stats, const CShiftOption& slot)
{
    // Sums are kept in 64 bits so that base, bonus and shift modifier cannot overflow while being
    // added; they are narrowed to 32 bits when written.
    std::array<std::int64_t, kArenaStatCount> values{};
    for (std::size_t i = 0; i < kArenaStatCount; ++i) {
        const CItemStatEntry& entry = EntryForFlagBit(stats, kArenaStatFlags[i]);
        values[i] = static_cast<std::int64_t>(entry.base) + entry.bonus;
    }
    // Index 1 and indexes 8 to 13 take no modifier. A base of 5, a bonus of 2 and a delta of -1
    // are written as 6.
    for (std::size_t m = 0; m < kModifiedStats.size(); ++m)
        values[kModifiedStats[m]] += slot.deltas[m];
    std::string text;
    for (std::size_t i = 0; i < kArenaStatCount; ++i)
        text += (i ? "," : "") + std::to_string(static_cast<std::int32_t>(values[i]));
    return text;
}

// Cells count row by row through a 3 by 3 grid, and this gives the column: cell 2 lies at +5 for
// side 0 and at -5 for side 1. Both offsets change sign for side 1, which turns its formation half
// round to mirror the facing.
float ShiftGridOffsetX(std::int32_t cell, std::int32_t side)
{
    const float x = static_cast<float>(cell % 3 - 1) * kGridStep;
    return side == 1 ? -x : x;
}

// Gives the row of the same grid: cell 7 is in row 2, so z is +5 for side 0 and -5 for side 1.
float ShiftGridOffsetZ(std::int32_t cell, std::int32_t side)
{
    const float z = static_cast<float>(cell / 3 - 1) * kGridStep;
    return side == 1 ? -z : z;
}

// The answer points into the record passed in and lives no longer than it does; a slot outside 0
// to 2 gives null.
const CShiftOption* ShiftSlot(const CShiftRecord& shift, std::int32_t slot)
{
    switch (slot) {
    case 0:
        return &shift.shiftA;
    case 1:
        return &shift.shiftB;
    case 2:
        return &shift.shiftC;
    default:
        return nullptr;
    }
}

std::int32_t ArenaHpScore(std::int32_t current, std::int32_t maximum)
{
    // Keeps the division below away from zero; a fighter without a positive maximum scores
    // nothing.
    if (maximum < 1)
        return 0;
    // Each step rounded to single precision: 29/100 gives 29, where doubles would give 28.
    const volatile float ratio = static_cast<float>(current) / static_cast<float>(maximum);
    const volatile float percent = ratio * 100.0f;
    // The cast cuts the fraction off, so 2 of 3 scores 66. The result is not clamped: 150 of 100
    // scores 150.
    return static_cast<std::int32_t>(percent);
}

// Names the first owner with the highest score, provided somebody scored lower. With A 50, B 80
// and C 80, A ends in others and B wins. If everyone ties, or there is just one score, others
// stays empty and so does the answer.
std::string ChooseArenaWinner(const std::vector<ArenaScore>& scores)
{
    std::int32_t best = INT32_MIN;
    std::vector<std::string> bestList;
    std::vector<std::string> others;
    for (const ArenaScore& record : scores) {
        if (bestList.empty() || record.score > best) {
            // A new best pushes the former leaders down to others; without this an early leader
            // would be lost and a clear win could look like a tie.
            others.insert(others.end(), bestList.begin(), bestList.end());
            bestList.assign(1, record.owner);
            best = record.score;
        } else if (record.score == best) {
            bestList.push_back(record.owner);
        } else {
            others.push_back(record.owner);
        }
    }
    return others.empty() ? std::string() : bestList.front();
}

// Builds a fighter complete with brain and position but does not put it into a scene; AddFighter
// does that. An item that is no mob core is logged and gives an empty reference, which the caller
// must check.
EnemyRef BuildArenaFighter(const ItemRef& item, const CSpawnSpec& spec, std::int32_t team, std::uint8_t level,
                           const CShiftRecord* shift, std::int32_t slot, const D3DXVECTOR3& start, std::int32_t side)
{
    auto* core = item ? dynamic_cast<CMobCore*>(item.get()) : nullptr;
    if (!core) {
        bren::WriteLog("Invalid:arena fighter is no mob core", std::string());
        return EnemyRef();
    }
    CSpawnSpec copy = spec;
    static const CShiftOption kNoShift{};
    const CShiftOption* option = shift ? ShiftSlot(*shift, slot) : nullptr;
    // Written into a copy, so the caller's spec stays as it was; a "status" the caller had set is
    // replaced. It must be in place before SpawnEnemy reads the options.
    copy["status"] = FormatArenaStatus(core->GetStats(), option ? *option : kNoShift);
    const EnemySpecRef definition = SpawnEnemy(core->GetMobCoreRecord().GetEnemy(), &copy);
    EnemyRef fighter(new CEnemy(definition, level, team));
    const CEnemyRecord& r = *definition;
    // The AI definition is copied for this brain, so fighters made from the same core do not share
    // one CAiml object. The ranges come from the spawned definition, not from the core's own
    // record.
    BrainRef brain(new CEnemyBrain(fighter.get(), AimlRef(new CAiml(*core->GetAiDefinition())), r.hearingRange,
                                   r.sightRange, r.viewAngle, r.strayRange, r.flags));
    fighter->SetBrain(brain);
    brain->SetCalm(false);
    // A mob core fights as a partner does: its combos follow its AI's commands.
    fighter->GetDamageHandler().SetBehaviorFlags(fighter->GetDamageHandler().GetBehaviorFlags() | kFighterPartnerMode);
    const std::int32_t cell = CellOrCentre(shift, slot);
    const D3DXVECTOR3 position(start.x + ShiftGridOffsetX(cell, side), start.y, start.z + ShiftGridOffsetZ(cell, side));
    // Side 0 looks along +z and side 1 along -z, matching the signs of the grid offsets.
    fighter->Place(position, D3DXVECTOR3(0.0f, 0.0f, side == 0 ? 1.0f : -1.0f));
    return fighter;
}

// Takes hold of the rounding mode for the scene's life, so the arithmetic of a battle runs under
// one setting; the destructor gives it back. Where no shared effect manager exists, the scene gets
// none of its own, which is why Simulate tests for one before stepping it.
CArenaScene::CArenaScene() : roundingScope_(new bren::CRoundingModeScope(true))
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    focus_ = bren::CreateTransformNode("focus", identity);
    // The arena's effects are its own: a battle run from a map leaves the map's effects alone.
    if (bren::CEffectManager* shared = GetEffectManagerIfAny())
        SetOwnEffectManager(std::unique_ptr<bren::CEffectManager>(shared->Clone()));
}

CArenaScene::~CArenaScene()
{
    // The rounding mode is restored first, whatever the rest of the teardown does.
    roundingScope_.release();
    ReleaseHudHold();
    teams_.clear();
    focusFighter_.release();
    hud_.release();
    if (camera_) {
        // The camera was attached to this scene in Begin and must be detached while both still
        // exist.
        camera_->Detach(*this);
        camera_.reset();
    }
    focus_->Detach();
    overlay_.release();
    fader_.release();
    resultWindow_.release();
    fighters_.clear();
    arml_.release();
    player_.release();
}

// May be called repeatedly: Prepare, FinishArena and the destructor all do, and without a hold it
// does nothing. The ticker was given just the handle, so that is released before the scene's own
// reference goes.
void CArenaScene::ReleaseHudHold()
{
    if (hudHold_.empty())
        return;
    hudHold_->ReleaseHandle();
    hudHold_.release();
}

void CArenaScene::Prepare(const ArmlRef& arml)
{
    // Seeding from the definition makes the building of the first round draw the same numbers
    // whenever the same arena is prepared. CountTeams seeds again when the fight itself starts.
    bren::SeedRandom(static_cast<std::uint32_t>(arml->OwnerChecksum()));
    const bren::ref_object<CPlayerList>& players = CGameState::GetInstance().currentPlayers;
    player_ = players && players->Count() > 0 ? players->GetAt(0) : bren::ref_object<CPlayer>();
    ReleaseHudHold();
    hudHold_ = bren::ref_object<bren::CHandleObject>(new bren::CHandleObject());
    if (player_ && player_->GetHud())
        player_->GetHud()->GetTicker().SetCurrentWindow(hudHold_->GetHandle());
    // The battle may take long: requests that finished meanwhile go first.
    for (int i = 0; i < 10; ++i)
        PurgeFinishedRequests(false);
    arml_ = arml;
}

void CArenaScene::Begin(const ArmlRef& arml)
{
    Prepare(arml);
    // A headless scene has neither camera_ nor hud_, so code shared with it tests those pointers.
    // Both must exist before StartRound, which adds the fighters' plates to the display and may
    // start the intro.
    if (!IsHeadless()) {
        camera_ = std::make_unique<CGameCamera>(player_.get(), BlurListRef(), false);
        hud_ = ArenaHudRef(new CArenaHud(player_.get(), camera_.get()));
        // The field task draws the display as its topmost layer.
        if (auto* field = dynamic_cast<CFieldTask*>(GetOwner()))
            field->AddLayer(hud_, kDisplayLayerOrder);
        camera_->Attach(*this);
        GetRoot()->AddChild(focus_);
    }
    StartRound();
}

// Needs camera_ and hud_, and needs paths_, caption_ and focusFighter_ to be set for the round, so
// StartRound calls it after filling them. The brains stay held until Update finds the intro over.
void CArenaScene::StartIntro()
{
    const ArenaBannerRef banner(new CArenaReadyBanner(this, camera_.get(), paths_, caption_));
    camera_->SetAuto(false);
    camera_->SetFocusNode(focus_);
    if (focusFighter_) {
        D3DXVECTOR3 facing;
        focusFighter_->GetDirection(facing);
        focus_->SetPosition(focusFighter_->GetPosition());
        // The focus node takes the fighter's place but looks the opposite way, back against the
        // fighter's facing.
        focus_->SetOrientation(nullptr, -facing, D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    }
    hud_->SetBanner(banner);
    introFlag_ = banner->GetIntroFlag();
    HoldBrains(true);
}

// Remembers the state in brainsHeld_, so Update resumes the brains once and not every frame.
// Entries whose fighter is gone are skipped.
void CArenaScene::HoldBrains(bool hold)
{
    brainsHeld_ = hold;
    for (const ActorEntry& entry : fighters_) {
        auto* character = dynamic_cast<CCharacter*>(entry.get());
        if (!character)
            continue;
        if (hold)
            character->GetBrain().Suspend(std::string(), HolderEntry());
        else
            character->GetBrain().Resume();
    }
}

void CArenaScene::MoveFocusTo(const D3DXVECTOR3& point) { SetNodeWorldPosition(*focus_, point); }

void CArenaScene::ShowDamageNumber(std::int32_t amount, const D3DXVECTOR3& point, std::int32_t side)
{
    if (hud_)
        hud_->AddDamageNumber(amount, point, side);
}

// Moves the point the camera follows from the pad's four low bits, limits it to kFocusRadius
// around the origin, then fixes its height. The camera is updated last, pad input or not, so it
// sees the settled point of this frame.
void CArenaScene::SteerFocus()
{
    const WORD bits = static_cast<WORD>(camera_->GetInput().GetPadWord() & 0x0F);
    if (bits != 0) {
        D3DXVECTOR3 direction;
        bren::MoveDirectionFromFlags(&direction, bits, camera_->GetEyeNode().get());
        D3DXVECTOR3 position;
        focus_->GetWorldPosition(&position);
        const D3DXVECTOR3 toCentre = -position;
        const float angle = bren::Vec3Angle(&direction, &toCentre, true);
        // Turns by half the angle between the pad direction and the way to the origin before the
        // small step of 0.2.
        focus_->Rotate(D3DXVECTOR3(0.0f, 1.0f, 0.0f), angle * 0.5f, true);
        focus_->Translate(0.0f, 0.0f, -0.2f, true);
        focus_->GetWorldPosition(&position);
        if (bren::Vec3Length(&position) > kFocusRadius) {
            D3DXVECTOR3 unit;
            bren::Vec3Normalize(&unit, &position);
            focus_->SetPosition(unit * kFocusRadius);
        }
    }
    D3DXVECTOR3 position;
    focus_->GetWorldPosition(&position);
    // The height is set after the radius limit because scaling the position to the radius changes
    // y as well.
    focus_->SetPosition(position.x, kFocusHeight, position.z);
    camera_->Update();
}

void CArenaScene::Draw()
{
    if (!HasDisplay())
        return;
    hud_->Draw(*this);
}

// Clears what the former round left, then builds the new one from the definition's current entry.
// Fighters are made only for an arena of type 1; other types still get their banner paths. The
// intro comes after the building because it reads the results.
void CArenaScene::StartRound()
{
    RemoveAllEntities();
    ClearCommands();
    resultWindow_.release();
    // Compared before fader_ is released, since afterwards there would be nothing left to
    // recognise the fade by; an overlay other than the fade stays.
    if (overlay_ == fader_)
        overlay_.release();
    fader_.release();
    if (hud_)
        hud_->ClearBars();
    fighters_.clear();
    teams_.clear();
    focusFighter_.release();
    framesLeft_ = arml_->GetTimeLimit();
    roundState_ = kRunning;
    started_ = false;
    bool ownFocus = false;
    const std::string playerName = player_ ? player_->GetName() : std::string();
    bool seen[2] = {false, false};
    if (arml_->GetType() == 1) {
        const ArenaRound round = arml_->GetEntry(-1); // a copy: building may not move the groups
        for (std::size_t g = 0; g < round.size(); ++g) {
            const CArenaGroup& group = round[g];
            // Every group after the first fights on side 1; with more than two groups the later
            // one lays that side's path anew.
            const std::int32_t side = g == 0 ? 0 : 1;
            const D3DXVECTOR3 p = GetMap()->GetPoint(kSideStartPoint[side])->GetPosition();
            std::vector<D3DXVECTOR3>& path = paths_[side];
            LaySidePath(path, p, side);
            seen[side] = true;
            const CShiftRecord* shift = nullptr;
            const ArenaItems& items = group.GetItems();
            // The first item alone decides the shift for the whole group. If it is no mob core,
            // shift stays null and the group's fighters get no modifiers and stand on the start
            // point.
            if (!items.empty() && items[0] && items[0]->AsMobCore())
                shift = GetShiftTable().Find(items[0]->AsMobCore()->GetEnemy().shiftId);
            const bool own = !playerName.empty() && group.GetOwner() == playerName;
            std::int32_t slot = 0;
            for (const ItemRef& item : items) {
                if (!item || !item->AsMobCore())
                    continue; // empty references and other items fight no one
                if (slot > 2)
                    break; // a shift has three member slots
                const EnemyRef fighter =
                    AddFighter(side, slot, group.GetId(), kFighterLevel, item, shift, p, true);
                // Until the player's own group is met, each group's first fighter replaces the one
                // before. A player owning the first of two groups keeps that group's fighter; a
                // player owning neither ends up with the second group's.
                if (slot == 0 && !ownFocus) {
                    focusFighter_ = fighter;
                    ownFocus = own;
                }
                // Slots 0 to 2 fill points 2 to 4; point 0 remains the raised eye.
                path[static_cast<std::size_t>(slot) + 2] = fighter->GetPosition();
                if (hud_ && fighter->GetArenaBar())
                    hud_->AddBar(fighter->GetArenaBar());
                ++slot;
            }
            // Point 1 repeats the first fighter's position, or the start point if the group had no
            // fighter.
            path[1] = path[2];
        }
    }
    for (std::int32_t side = 0; side < 2; ++side) {
        if (seen[side])
            continue;
        // A side without a group: the banner still flies five points, from an eye above and
        // behind the start point as for a populated side (eye and target on one point show nothing).
        const MapRef& map = GetMap();
        const D3DXVECTOR3 p = map ? map->GetPoint(kSideStartPoint[side])->GetPosition() : D3DXVECTOR3(0, 0, 0);
        LaySidePath(paths_[side], p, side);
    }
    caption_.clear();
    // A caption is made only for arenas of two or more rounds. The index counts from 0, so the
    // first round reads as 1.
    if (arml_->GetRounds().size() >= 2)
        caption_ = FillTextFormatArgs(LookupText("_round"), {std::to_string(arml_->GetRoundIndex() + 1)});
    if (!IsHeadless() && HasDisplay())
        StartIntro();
    for (const auto& [id, entity] : GetEntities()) {
        auto* character = dynamic_cast<CCharacter*>(entity.get());
        if (!character)
            continue;
        // Keyed by GetSide(), the number ScoreTeams later passes to FindGroup. Unlike fighters_,
        // this list is not pruned during the round, so a beaten team keeps its entry and can still
        // be scored.
        teams_[character->GetSide()].push_back(FindEntityEntry(id));
    }
}

// Builds the fighter and enters it into the scene, giving it the shadow and plate of its side. An
// empty reference comes back, and nothing is added, when the item is no mob core.
EnemyRef CArenaScene::AddFighter(std::int32_t side, std::int32_t slot, std::int32_t team, std::uint8_t level,
                                 const ItemRef& item, const CShiftRecord* shift, const D3DXVECTOR3& start,
                                 bool withPlate)
{
    CSpawnSpec spec;
    spec["arena"] = "1";
    EnemyRef fighter = BuildArenaFighter(item, spec, team, level, shift, slot, start, side);
    if (!fighter)
        return fighter;
    // The side's colour under the fighter: red for the first side, blue for the others.
    if (const VisualRef& visual = fighter->GetVisual(); visual && visual->GetShadowNode()) {
        try {
            visual->SetShadowNode(ShadowNodeRef(new CModelShadow(visual.get(), "shadow00.msh",
                                                                 side == 0 ? "shadow00_cr.tml" : "shadow00_cb.tml",
                                                                 visual->GetShadowNode()->GetBaseScale())));
        } catch (const bren::Common::CException&) {
            bren::LogCaughtException(); // the fighter keeps its own shadow
        }
    }
    // The entity must be added before its entry can be looked up by id; the plate and fighters_
    // both hold that entry.
    AddEntity(fighter);
    const bren::ref_entry<CActor> entry = FindEntityEntry(fighter->GetId());
    if (withPlate) {
        // The first side's plates along the top, the others' along the bottom.
        const std::int32_t x = (side == 0 ? 0 : kPlateIndent) + kPlateSpacing * slot;
        fighter->SetArenaBar(ArenaBarRef(new CArenaBar(entry, x, side == 0 ? 0 : kLowerPlateY, side)));
    }
    fighters_.push_back(entry);
    return fighter;
}

// Call it once per step: it also takes one frame off the round's time. Answers 0, 1 or 2, where 2
// means at least two teams still stand, and removes vanished fighters it passes on the way.
std::int32_t CArenaScene::CountTeams()
{
    --framesLeft_;
    if (!started_) {
        started_ = true;
        for (const auto& [id, entity] : GetEntities())
            if (auto* character = dynamic_cast<CCharacter*>(entity.get()))
                character->SetMotion("stand", 0);
        // Seeding again at the first counted step gives the fight the same start of its number
        // sequence, however many numbers the building or the intro drew before.
        bren::SeedRandom(static_cast<std::uint32_t>(arml_->OwnerChecksum()));
    }
    std::int32_t count = 0;
    bool haveTeam = false; // any team number, -1 included, starts a team
    std::int32_t last = 0;
    for (auto it = fighters_.begin(); it != fighters_.end();) {
        auto* character = dynamic_cast<CCharacter*>(it->get());
        if (!character) {
            it = fighters_.erase(it);
            continue;
        }
        if (!haveTeam || character->GetSide() != last) {
            haveTeam = true;
            last = character->GetSide();
            // Stops at the first change of team: for sides 1, 1, 2 the third fighter settles it.
            // Empty entries behind that point wait for a later call.
            if (++count > 1)
                return 2;
        }
        ++it;
    }
    return count;
}

// Ends the whole arena, not just a round: the first follow-up text names the next task and the
// rest become its arguments.
void CArenaScene::FinishArena()
{
    roundState_ = kFinished;
    ReleaseHudHold();
    const bren::ref_object<std::vector<std::string>>& followUp = arml_->GetFollowUp();
    // Without follow-up arguments a finished arena returns to the title.
    const std::string task = followUp && !followUp->empty() ? followUp->front() : std::string("title");
    auto* change = new CTaskChangeCommand(task);
    // The command reference takes over the object; the plain pointer serves only to add arguments
    // while that reference holds it.
    DeferredCommandRef command(change);
    if (followUp)
        for (std::size_t i = 1; i < followUp->size(); ++i)
            change->AddArgument((*followUp)[i]);
    followUpCommand_ = command;
    PostCommand(command);
}

// One frame: display and overlay first, then the round's state, then the scene itself, and the
// camera last. During the intro the state block is skipped, so neither the clock nor the end test
// runs.
DWORD CArenaScene::Update(CSceneTask* task)
{
    if (hud_)
        hud_->Update();
    if (overlay_) {
        overlay_->Update();
        if (overlay_->IsFinished())
            overlay_.release();
    }
    const bool intro = IsIntroRunning();
    if (!intro && brainsHeld_)
        HoldBrains(false);
    if (!intro) {
        // Once the time is up CountTeams is not called, so framesLeft_ is not counted down
        // further.
        if (roundState_ > 0 && (IsTimeUp() || CountTeams() < 2))
            roundState_ = kEnded;
        switch (roundState_) {
        // Reached in the same frame the end is found. The state moves on at once, so the result
        // window is made a single time.
        case kEnded:
            roundState_ = kResultShown;
            SetActive(false);
            // Without a player (a scene no one plays) the round ends without a window.
            if (player_ && !IsHeadless())
                resultWindow_ = bren::ref_object<CArenaResultWindow>(
                    new CArenaResultWindow(*player_, *arml_, ReadArenaFightRecord(teams_)));
            break;
        case kResultShown:
            if (resultWindow_ && !resultWindow_->IsFinished())
                resultWindow_->Update();
            if (!resultWindow_ || resultWindow_->IsFinished()) {
                // The window's flag is handed on to NextRound; without a window it is false. A
                // false answer means no further round, and the arena finishes.
                if (arml_->NextRound(resultWindow_ && resultWindow_->GetResultFlag())) {
                    roundState_ = kFading;
                    fader_ = TransitionRef(new CFadeTransition(0x00000000u, 0xFF000000u, kFadeFrames));
                    // overlay_ and fader_ share one fade. overlay_ lets go of it when it finishes,
                    // while fader_ keeps it so that the fading state can still ask whether it is
                    // done.
                    overlay_ = fader_;
                } else {
                    FinishArena();
                }
            }
            break;
        case kFading:
            if (fader_ && fader_->IsFinished()) {
                roundState_ = kFinished;
                if (resultWindow_)
                    resultWindow_->ReleaseHandle();
                resultWindow_.release();
                // The scene was made inactive when the round ended and must be active again for
                // the new one. StartRound then sets the state to running.
                SetActive(true);
                StartRound();
            }
            break;
        default:
            break;
        }
        // A round that is changing stands still.
        if (roundState_ < 0 && roundState_ != kFinished)
            return kHoldResult;
    }
    // A finished arena runs its commands until the task change replaces it.
    DWORD result = kHoldResult;
    if (roundState_ >= 0)
        result = CScene::Update(task);
    else
        UpdateCommands();
    // Done after the scene's update, which may have removed fighters, so the list starts the next
    // frame without empty entries.
    std::erase_if(fighters_, [](const ActorEntry& entry) { return entry.empty(); });
    if (camera_)
        SteerFocus();
    return result;
}

// Adds up, for each team, its members' remaining HP in whole percent; two fighters at 29 and 50 of
// 100 give 79. Members that are gone add nothing, so larger teams can score above 100.
std::vector<ArenaScore> CArenaScene::ScoreTeams()
{
    std::vector<ArenaScore> scores;
    for (const auto& [team, members] : teams_) {
        const CArenaGroup* group = arml_->FindGroup(team);
        if (!group)
            continue; // no owner to score under
        ArenaScore record{group->GetOwner(), 0};
        for (const ActorEntry& entry : members) {
            auto* character = dynamic_cast<CCharacter*>(entry.get());
            if (!character)
                continue;
            CParamSlot& hp = character->GetParamBlock().GetSlot(kStatHp);
            record.score += ArenaHpScore(hp.current, hp.base + hp.GetTotal());
        }
        scores.push_back(record);
    }
    return scores;
}

// Plays one round to its end without intro or display and answers the winning owner, or an empty
// text when ChooseArenaWinner finds none. Throws when the map cannot be entered. Sound effects
// come back on either way, as the mute is undone on leaving the scope.
std::string CArenaScene::Simulate(const ArmlRef& arml)
{
    CSeMuteScope mute;
    const std::string mapName = arml->GetMapName();
    bool entered = false;
    try {
        entered = SetMap(MapRef(new CMap(mapName)));
    } catch (...) {
        bren::LogCaughtException(); // a map that does not read is not entered either
    }
    if (!entered)
        throw bren::Common::CException(bren::FormatString("Failed Initialize(%s)", mapName.c_str()));
    Prepare(arml);
    StartRound();
    std::int32_t steps = 0;
    for (;;) {
        if (IsTimeUp() || CountTeams() < 2)
            break;
        // Stops a fight that neither time nor defeat has ended; the teams are then scored as they
        // stand.
        if (steps == kMaxSimulatedSteps) {
            bren::WriteLog(bren::FormatString("simulateArena: capped at %d steps", kMaxSimulatedSteps), "");
            break;
        }
        ++steps;
        // Calls the base update directly, because this class's own Update would run the round
        // states, results and camera as well.
        CScene::Update(nullptr);
        if (bren::CEffectManager* effects = GetEffectManager())
            effects->Update(IdleEffectContext());
    }
    return ChooseArenaWinner(ScoreTeams());
}

} // namespace thv
