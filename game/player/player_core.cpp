#include "game/player/player.h"
#include "game/ui/views/player_view.h"

#include "framework/app/input_device.h"
#include "framework/gfx/glyph_cache.h"
#include "game/app/game_data.h"
#include "game/world/characters/character.h"
#include "game/world/map/map.h"
#include "game/world/map/minimap.h"
#include "game/world/map/scene.h"
#include "game/data/map_table.h"
#include "game/scenes/field_task.h"
#include "game/ui/hud/hud.h"
#include "game/player/seat_display.h"
#include "game/player/sub_player.h"
#include "game/ui/menus/side_menu.h"
#include "game/ui/widgets/widgets.h"

namespace thv {

namespace {

// A map whose table byte is set starts fully known.
bool IsFullyKnownMap(const CMap& map) { return map.GetTableByte() != 0; }

} // namespace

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

bren::ref_object<CSeatDisplay> CPlayerCore::GetSeatDisplay() const { return hud_; }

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
        if (const CMapRecord* record = map->GetRecord(); record && !record->displayName.empty() && !hud_.empty())
            hud_->AddNotice(record->displayName, 0, CSeatDisplay::kNoticeFirst);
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

} // namespace thv
