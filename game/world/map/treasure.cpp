/*
 * Runs a map item from placement to removal. A step function held in state_ waits until the item
 * is opened or expires, then fades it out and deactivates it; an opened trap spawns a mimic
 * instead of fading. Content and flags choose the visual, at construction and again after a
 * transformation. Opening and transforming take effect at once on state, content, sound and
 * effects, while the fade and the mimic follow in later calls of Step.
 */
#include "game/world/map/treasure.h"

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/io/type_names.h"
#include "framework/scene/transform_node.h"
#include "game/app/game_data.h"
#include "game/data/enemy_spawn.h"
#include "game/data/region_tables.h"
#include "game/item/alchemy_table.h"
#include "game/item/item.h"
#include "game/item/item_tables.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/world/characters/character.h"
#include "game/world/characters/enemy.h"
#include "game/world/characters/player_char.h"
#include "game/world/map/map_state.h"
#include "game/world/map/scene.h"
#include "game/world/visual/model_visual.h"
#include "game/world/visual/visual_by_name.h"

namespace thv {

namespace {

constexpr std::uint32_t kOpenEffect = 702;
constexpr std::uint32_t kTransformEffect = 2213;
constexpr std::int32_t kTransferSound = 39;
constexpr std::int32_t kMimicSound = 41;
constexpr std::int32_t kGoldSound = 31;
constexpr std::int32_t kMadeSound = 40;
// Radians in one degree, pi / 180.
constexpr float kDegree = 0.017453292f;

const MapItemOptionsRef& DefaultOptions()
{
    // One map is shared by the items created without options, so a change made through one
    // reference would show in all of them.
    static const MapItemOptionsRef shared(new MapItemOptions{{"sence", "1"}});
    return shared;
}

bool IsTrapContent(const CItem& item)
{
    // Money of amount 0 is the mark of a trap; an item with no money record is not one.
    const CMoneyRecord* money = item.AsMoney();
    return money && money->amount == 0;
}

ItemRef MakeItem(std::uint32_t id)
{
    ItemRef out;
    return CreateItem(out, id, bren::GetRandom().Next());
}

// The potion a content of level v turns into (1 to 8).
std::uint32_t PotionOfLevel(std::uint32_t v)
{
    // Steps run from high to low, so the first one reached wins: level 50 misses 83 and 62, meets
    // 46 at i = 2 and gives 8 - 2 = 6.
    static const std::uint32_t kSteps[] = {83, 62, 46, 33, 22, 14, 7};
    for (std::uint32_t i = 0; i < 7; ++i)
        if (v >= kSteps[i])
            return 8 - i;
    return 1;
}

// The mimic of an opener of level l: 5200 below 11, one more per 10 levels, 5207 from 71.
std::uint32_t MimicOfLevel(std::uint32_t l)
{
    if (l >= 71)
        return 5207;
    // Level 25 gives 5200 + 24 / 10 = 5202 and level 70 gives 5206. The test below 11 also keeps
    // level 0 away from l - 1, which would wrap around as unsigned.
    return l < 11 ? 5200 : 5200 + (l - 1) / 10;
}

VisualRef LoadMapItemVisual(const std::string& name)
{
    try {
        return LoadVisualByName(name);
    } catch (...) {
        // A look that does not load leaves a plain visual; the map item still works.
        bren::LogCaughtException();
        return VisualRef(new CModelVisual());
    }
}

} // namespace

bren::uniqueid_generator& GetMapItemIds()
{
    // Process-wide and never destroyed, as the actors' generators: ids stay unique among all live
    // map items, and a map item held by a static releases its id at exit.
    static bren::uniqueid_generator* const ids = new bren::uniqueid_generator(1, 0xFFFFFFFFu);
    return *ids;
}

std::string MapItemVisualName(const CItem* content, std::uint8_t flags)
{
    if (flags & kChestFlags) {
        std::string name = "treasure__";
        // Index 9 is the second underscore, so a red chest becomes treasure_r.viml. With several
        // colour bits set, red wins over blue and blue over yellow.
        name[9] = (flags & MAPITEM_RED) ? 'r' : (flags & MAPITEM_BLUE) ? 'b' : 'y';
        return name + ".viml";
    }
    if (flags & MAPITEM_MOBCORE)
        return "soul00.viml";
    // An empty text or a missing region row falls through to the bag at the end, as does null
    // content.
    if (content) {
        if (const CNormalItemRecord* normal = content->AsNormalItem(); normal && !normal->text2.empty())
            return normal->text2;
        if (const CTuneRecord* tune = content->AsTuneItem(); tune && !tune->text1.empty())
            return tune->text1;
        if (const CEquipRecord* equip = content->AsEquipment()) {
            if (equip->IsRing())
                return "ring00.viml";
            if (const CRegionRecord* region = GetRegionTable().Find(content->GetBaseId()); region && !region->name.empty())
                return region->name;
        }
    }
    return "bag00.viml";
}

namespace {

// The drop part of equipment ("drop_" + part + ".vmod"), empty for everything else.
std::string DropPartName(const CItem* content)
{
    const CEquipRecord* equip = content ? content->AsEquipment() : nullptr;
    if (!equip || equip->IsRing())
        return {};
    if (equip->IsArmor())
        return "drop_armor.vmod";
    if (equip->IsGlove())
        return "drop_glove.vmod";
    if (equip->IsShoes())
        return "drop_shoes.vmod";
    if (equip->IsWeapon()) {
        const std::uint8_t type = equip->GetEquipType();
        return type >= 5 && type <= 8 ? "drop_weapon01.vmod" : "drop_weapon00.vmod";
    }
    return {};
}

VisualRef CreateMapItemVisual(const CItem* content, std::uint8_t flags)
{
    // Chests and souls take no drop part, since flags alone choose their visual.
    const std::string part = (flags & (kChestFlags | MAPITEM_MOBCORE)) ? std::string() : DropPartName(content);
    if (!part.empty()) {
        // If the part or the visual built with it fails to load, the error is logged and the
        // visual is tried again without the part; LoadMapItemVisual has its own plain fallback
        // after that.
        try {
            VmodRef vmod(new CVmod());
            vmod->Load(part);
            return LoadVisualByName(MapItemVisualName(content, flags), vmod);
        } catch (...) {
            bren::LogCaughtException();
        }
    }
    return LoadMapItemVisual(MapItemVisualName(content, flags));
}

} // namespace

CTreasure::CTreasure(const bren::ref_object<CItem>& content, std::uint8_t flags, std::int32_t lifetime,
                     const MapItemOptionsRef& options)
    : CMapItem(bren::ref_object<uniqueid>(new uniqueid(GetMapItemIds(), false, GetMapItemIds().Get()))),
      content_(content), state_(&CTreasure::StepWaiting), lifetime_(lifetime), flags_(flags),
      options_(options.empty() ? DefaultOptions() : options)
{
    SetVisual(CreateMapItemVisual(content_.get(), flags_));
}

const char* CTreasure::GetStateName() const
{
    if (state_ == &CTreasure::StepWaiting)
        return "waiting";
    if (state_ == &CTreasure::StepOpened)
        return "opened";
    if (state_ == &CTreasure::StepTrap)
        return "trap";
    return "remove";
}

// A step that changes state_ hands over on the next call, so two states do not run in the same
// step.
void CTreasure::Step() { (this->*state_)(); }

void CTreasure::EnterScene(CScene* scene)
{
    SetScene(scene);
    if (scene && GetNode())
        scene->GetRoot()->AddChild(GetNode());
}

void CTreasure::LeaveScene(CScene*)
{
    // Undoes EnterScene, which hung the node under the scene's root.
    if (GetNode())
        GetNode()->Detach();
    ClearScene();
}

void CTreasure::ResetPartAnimations()
{
    // Part animations are the visual's: its running animation restarts.
    if (const VisualRef& visual = GetVisual())
        visual->SetFrame(0);
}

void CTreasure::StepWaiting()
{
    // A negative lifetime is not counted down and so does not expire; 1 and 0 both expire on the
    // first step.
    if (lifetime_ > 0)
        --lifetime_;
    if (lifetime_ == 0) {
        // Expiry shares the fade of StepOpened but, unlike Open, selects no opening animation and
        // plays no sound or effect.
        content_.release();
        ResetPartAnimations();
        state_ = &CTreasure::StepOpened;
    }
    // One degree per step, so a loose item makes a full turn in 360 steps; chests stand still.
    if (!IsChest())
        Rotate(kDegree, D3DXVECTOR3(0.0f, 1.0f, 0.0f));
}

void CTreasure::Open(const bren::ref_entry<CActor>& opener)
{
    // Opening works once: a repeated call, or one after expiry, changes nothing.
    if (state_ != &CTreasure::StepWaiting)
        return;
    // Kept for StepTrap, which runs on a later step and picks the mimic by this actor's level.
    opener_ = opener;
    ResetPartAnimations();
    if (!content_.empty() && IsTrapContent(*content_)) {
        state_ = &CTreasure::StepTrap;
    } else {
        state_ = &CTreasure::StepOpened;
        if (IsChest()) {
            if (const VisualRef& visual = GetVisual())
                visual->SetAnimationAndFrame(1, 0);
            PlaySe(kSeChestOpen);
        } else {
            PlaySe(kSeItemGet);
        }
        if (CScene* scene = GetScene())
            scene->AddEffect(kOpenEffect, GetNextFeet(), D3DXVECTOR3(0.0f, 0.0f, 1.0f), 1.0f);
    }
    // Released last because the trap test above reads it. SaveState skips the item from here on,
    // since CanOpen is now false.
    content_.release();
}

void CTreasure::ApplyFade()
{
    if (const VisualRef& visual = GetVisual())
        visual->SetAlpha(fade_);
}

void CTreasure::StepOpened()
{
    if (IsChest()) {
        const VisualRef& visual = GetVisual();
        if (visual && visual->GetAnimationIndex() == 1 && !visual->IsAnimationFinished()) {
            // A visual that cannot step (the plain one of a look that did not load) has no
            // opening to wait for; an animated one ends its opening on the step that reaches
            // the last frame, as before.
            if (visual->StepFrame(false) || visual->IsAnimationFinished())
                return;
        }
    }
    // Linear fade over 15 steps: at counter 5 the alpha is 1 - 5 / 15, about 0.67, and at 15 it is
    // 0. The step after that only switches to removal.
    if (fadeCounter_ < fadeTotal_) {
        ++fadeCounter_;
        fade_ = fadeStart_ + (fadeEnd_ - fadeStart_) * static_cast<float>(fadeCounter_) / static_cast<float>(fadeTotal_);
        ApplyFade();
    } else {
        fade_ = fadeEnd_;
        state_ = &CTreasure::StepRemove;
    }
}

void CTreasure::StepTrap()
{
    std::uint32_t level = 0;
    // An opener that is empty, not a character or without a hero leaves the level at 0, which
    // gives mimic 5200 at level 3.
    if (!opener_.empty())
        if (auto* character = dynamic_cast<CCharacter*>(opener_.get()))
            if (CHero* hero = character->GetHero())
                level = hero->GetEffectiveJobLevel();
    const std::uint32_t mimic = MimicOfLevel(level);
    CScene* scene = GetScene();
    const bren::ref_object<CEnemyRecord> record = FindEnemyRecord(mimic);
    if (scene && !record.empty()) {
        const EnemySpecRef spec = SpawnEnemy(*record, options_.get());
        // The mimic is three levels above the hero: level 25 gives record 5202 at level 28.
        EnemyRef enemy(new CEnemy(spec, static_cast<std::uint8_t>(level + 3)));
        enemy->Place(GetNextFeet(), -GetDirection());
        scene->AddEntity(ActorRef(enemy));
        StartCharacterEffect(*enemy, 261, 0.8f, false);
        PlaySe(kSeRefused);
    } else {
        bren::WriteLog("NotFound:mimic " + std::to_string(mimic), "");
    }
    if (const VisualRef& visual = GetVisual())
        visual->SetMaterialCode(0);
    // Set whether or not a mimic appeared, so a missing record still removes the item and the
    // spawn is not repeated.
    state_ = &CTreasure::StepRemove;
}

void CTreasure::StepRemove() { Deactivate(); }

void CTreasure::Transform(const std::string& name, CCharacter* actor)
{
    CScene* scene = GetScene();
    if (content_.empty() || !scene)
        return;
    // Stays negative until a branch accepts the request, so an unknown name plays no effect or
    // sound.
    std::int32_t sound = -1;
    ItemRef made;
    if (name == "transfer") {
        if (!actor || IsChest() || state_ != &CTreasure::StepWaiting)
            return;
        // Any character makes the item vanish, but only a player character receives the content.
        if (auto* player = dynamic_cast<CPlayerChar*>(actor))
            player->TakeItem(content_, 1, true);
        Deactivate();
        sound = kTransferSound;
    } else if (name == "mimic") {
        // Removes a trapped chest without spawning the enemy; that happens only through Open and
        // StepTrap.
        if (!IsChest() || !IsTrapContent(*content_))
            return;
        Deactivate();
        sound = kMimicSound;
    } else {
        if (transformed_ || IsChest())
            return;
        // Allows one content change per item. It is set before the name is matched, and chests do
        // not get this far.
        transformed_ = true;
        if (name == "gold") {
            // The factor runs from 0.5 towards 1: a draw of 2147483648 gives (0.5 + 1) * 0.5 =
            // 0.75, so a sell price of 100 yields 75.
            const double factor = (static_cast<double>(bren::GetRandom().Next()) / 4294967296.0 + 1.0) * 0.5;
            std::uint32_t amount = static_cast<std::uint32_t>(content_->GetSellPrice() * factor);
            // The minimum of 1 matters, because money of amount 0 would count as a trap when
            // opened.
            made = CreateMoneyItem(amount < 1 ? 1 : amount);
            sound = kGoldSound;
        } else if (name == "bomb") {
            made = MakeItem(500);
            sound = kMadeSound;
        } else if (name == "potion") {
            std::uint32_t v = 1;
            if (const CTuneRecord* tune = content_->AsTuneItem())
                v = tune->priceLevel;
            else if (const CEquipRecord* equip = content_->AsEquipment())
                v = equip->baseLevel;
            // Content that is neither tune nor equipment keeps level 1. An integer variable of any
            // value adds 100 below, so level 50 gives item 6 or 106.
            std::uint32_t potion = PotionOfLevel(v);
            const bren::CTypedValue& exd = GetPlayer().GetVariable("rgExdLv");
            if (exd.GetType() == bren::TYPE_INT)
                potion += 100;
            made = MakeItem(potion);
            sound = kMadeSound;
        } else if (name == "alchemy") {
            const CAlchemyRecord* record = GetAlchemyTable().Find(content_->GetBaseId());
            // Content without an alchemy record becomes item 1.
            made = MakeItem(record ? record->result : 1);
            sound = kMadeSound;
        }
    }
    if (sound >= 0) {
        scene->AddEffect(kTransformEffect, GetNextFeet(), D3DXVECTOR3(0.0f, 0.0f, 1.0f), 1.0f);
        PlaySe(sound);
    }
    if (!made.empty()) {
        // Content and flags must change before the visual is built from them. Assigning
        // MAPITEM_CHEAP alone also drops the soul flag, so the new content decides the look.
        content_ = made;
        flags_ = MAPITEM_CHEAP;
        SetVisual(CreateMapItemVisual(content_.get(), flags_));
    }
}

void CTreasure::SaveState(CMapState& state)
{
    // Opened, expired and deactivated items are not saved. The record takes the lifetime still
    // left, not the one given at construction.
    if (!IsActive() || !CanOpen())
        return;
    CMapState::Treasure record;
    record.contents = content_;
    record.kind = flags_;
    record.life = lifetime_;
    record.options = options_;
    record.position = GetNextFeet();
    record.direction = GetDirection();
    state.AddTreasure(record);
}

} // namespace thv
