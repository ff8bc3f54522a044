/*
 * Shows the map of one area and lets the player scroll it or move on to other known areas. Step is
 * the task's flags provider: it reads the input, then scrolls, changes area or closes, and Update
 * draws from the fields it leaves behind. ShowArea builds the view, its title and its centre; Show
 * also records shownMap_, the map from which StepRegion and StepArea count onwards. Both of these
 * choose among what the player's records know.
 */
#include "game/ui/menus/map_info_task.h"

#include <algorithm>

#include "framework/core/delegate.h"
#include "framework/core/text.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/texture_cache.h"
#include "framework/io/type_names.h"
#include "game/app/game_data.h"
#include "game/data/map_table.h"
#include "game/player/player.h"
#include "game/player/sub_player.h"
#include "game/ui/menus/pause_menu.h"
#include "game/ui/menus/side_menu.h"
#include "game/world/characters/character.h"
#include "game/world/map/map.h"
#include "game/world/map/minimap.h"
#include "game/world/map/scene.h"
#include "platform/window/keyboard.h"

namespace thv {

namespace {

constexpr std::int32_t kNameWidth = 164;
constexpr std::int32_t kTickerWidth = 456;
constexpr std::int32_t kLineHeight = 32;
constexpr std::int32_t kScreenCentreX = 320;
constexpr std::int32_t kScreenCentreY = 240;

constexpr std::uint16_t kUp = 0x1, kDown = 0x2, kLeft = 0x4, kRight = 0x8, kDecide = 0x10, kCancel = 0x20;

std::int32_t ClampScroll(std::int32_t v)
{
    return std::clamp(v, -CMapInfoTask::kScrollLimit, CMapInfoTask::kScrollLimit);
}

// The scroll eases back toward 0 by 15 % a frame, truncated toward zero.
std::int32_t EaseScroll(std::int32_t v) { return static_cast<std::int32_t>(v - 0.15 * v); }

} // namespace

CMapInfoTask::CMapInfoTask(CPauseMenu* owner)
    : owner_(owner), player_(&owner->GetPlayer()), input_(10)
{
    input_.Assign(owner->GetInput());
    input_.SetState(7);
    // What is held as the viewer opens is no new press here.
    input_.Fill(0x80, 0x80, 0xFFFF);

    // The two labels are centred as one strip: 164 + 456 = 620 leaves 20 of 640, so x is 10 and
    // the ticker starts at 174.
    const std::int32_t x = (640 - (kNameWidth + kTickerWidth)) / 2;
    nameLabel_.reset(new CGuiLabel(x, 0, kNameWidth, kLineHeight, std::string(), "large"));
    helpTicker_.reset(
        new CGuiTickerLabel(x + kNameWidth, 0, kTickerWidth, kLineHeight, LookupText("info_PM_Map"), "large"));
    nameLabel_->SetActive(true);
    helpTicker_->SetActive(true);
    AddHandle(nameLabel_);
    AddHandle(helpTicker_);

    // Without a current map no area is built, and Step refuses the direction keys.
    if (const CMapRecord* current = CurrentMap()) {
        ShowArea(current->area, current->floor);
        shownMap_ = current;
    }
    SetFlagsProvider(bren::ref_object<FlagsProvider>(bren::make_result_delegate(this, &CMapInfoTask::Step)));
}

CMapInfoTask::~CMapInfoTask() = default;

CPlayerBase* CMapInfoTask::Player() const { return player_; }

// A sub player leads to the shared CPlayer, whose exploration records are used. Another kind of
// player gives null, which callers must test for.
CPlayer* CMapInfoTask::SavePlayer() const
{
    if (auto* player = dynamic_cast<CPlayer*>(player_))
        return player;
    if (auto* seat = dynamic_cast<CSubPlayer*>(player_))
        return seat->GetShared().pointer();
    return nullptr;
}

// Null as soon as one link is missing: active hero, character, scene or map.
const CMapRecord* CMapInfoTask::CurrentMap() const
{
    if (player_->GetActiveHeroRef().empty())
        return nullptr;
    CCharacter* character = player_->GetActiveHero().GetCharacter();
    CScene* scene = character ? character->GetScene() : nullptr;
    if (!scene || scene->GetMap().empty())
        return nullptr;
    return scene->GetMap()->GetRecord();
}

// Callers pass a record's area as the region and its floor as the area, so the two names shift by
// one level here.
void CMapInfoTask::ShowArea(std::uint8_t region, std::uint8_t area)
{
    // Let go before CollectTextures runs, so the old view no longer holds on to anything by then.
    view_.release();
    bren::CollectTextures(2);
    CPlayer* save = SavePlayer();
    if (save)
        view_ = save->BuildAreaMap(region, area);

    std::string name = view_.empty() ? std::string() : view_->GetTitle();
    const bren::CTypedValue& exd = player_->GetVariable("rgExdLv", CPlayerBase::kActiveHero);
    // An area without a title gets the notice with the level instead, if the variable is set; a
    // value that is no integer counts as level 0.
    if (name.empty() && exd.GetType() != bren::TYPE_NIL) {
        const std::int32_t level =
            exd.GetType() == bren::TYPE_INT ? *static_cast<const std::int32_t*>(exd.GetData()) : 0;
        name = FillTextFormatArgs(LookupText("_exd_notice"), {std::to_string(level)});
    }
    nameLabel_->SetText(name);

    centerX_ = centerY_ = 0;
    const CMapRecord* current = CurrentMap();
    if (current && current->floor == area && !view_.empty()) {
        // CurrentMap gave a record, so the active hero and its character are known to exist and
        // are not tested again.
        CCharacter* character = player_->GetActiveHero().GetCharacter();
        view_->GetOrigin(kScreenCentreX, kScreenCentreY, current, character->GetPosition(), centerX_, centerY_);
    }
}

void CMapInfoTask::Show(const CMapRecord* map)
{
    ShowArea(map->area, map->floor);
    shownMap_ = map;
    PlaySe(kSeCursor);
}

// Plays the refusal sound itself, so the callers simply return when this is true.
bool CMapInfoTask::RefuseInExd()
{
    if (player_->GetVariable("rgExdLv", CPlayerBase::kActiveHero).GetType() == bren::TYPE_NIL)
        return false;
    PlaySe(kSeRefused);
    return true;
}

void CMapInfoTask::StepRegion(bool forward)
{
    if (RefuseInExd())
        return;
    CPlayer* save = SavePlayer();
    const CMapIndex& index = GetMapIndex();
    if (!save || index.empty()) {
        PlaySe(kSeRefused);
        return;
    }
    const std::int32_t d = forward ? 1 : -1;
    const std::int32_t lowest = index.begin()->first, highest = index.rbegin()->first;
    // Counted in 32 bits so that a step down from 0 gives -1 and ends the loop; in eight bits it
    // would wrap to 255.
    for (std::int32_t region = shownMap_->area + d; region >= lowest && region <= highest; region += d) {
        const auto r = static_cast<std::uint8_t>(region);
        const CMapFloorIndex* areas = save->GetKnownAreaFloors(r);
        if (!areas)
            continue;
        const auto* explored = save->FindExploredArea(r);
        // With nothing explored this is -1, and the search below does not run at all.
        const std::int32_t largest = explored->empty() ? -1 : explored->rbegin()->first;
        const CMapRecord* chosen = nullptr;
        // Takes the first map of the lowest known area: if just 2 and 5 have known maps, the loop
        // stops at 2.
        for (std::int32_t a = 0; a <= largest && !chosen; ++a) {
            const CMapInnerIndex* maps = save->GetKnownFloorInners(r, static_cast<std::uint8_t>(a));
            if (maps && !maps->empty())
                chosen = maps->begin()->second;
        }
        const CMapRecord* current = CurrentMap();
        // In the hero's own region the map the hero stands on is preferred, provided its floor is
        // known.
        if (current && current->area == r && save->GetKnownFloorInners(r, current->floor))
            chosen = current;
        if (!chosen)
            continue;
        Show(chosen);
        return;
    }
    // There is no wrapping round: past the last known region on this side the step is refused.
    PlaySe(kSeRefused);
}

void CMapInfoTask::StepArea(bool forward)
{
    if (RefuseInExd())
        return;
    CPlayer* save = SavePlayer();
    const std::uint8_t region = shownMap_->area;
    const auto* explored = save ? save->FindExploredArea(region) : nullptr;
    std::vector<std::uint8_t> visited;
    if (explored)
        for (const auto& entry : *explored)
            if (save->GetKnownFloorInners(region, entry.first))
                visited.push_back(entry.first);
    if (visited.size() <= 1) {
        PlaySe(kSeRefused);
        return;
    }
    const std::int32_t d = forward ? 1 : -1;
    // Gaps are stepped over: with 1 and 4 visited and no known maps for 2 and 3, a step forward
    // from 1 shows 4, and another is refused.
    for (std::int32_t a = shownMap_->floor + d; a >= visited.front() && a <= visited.back(); a += d) {
        const CMapInnerIndex* maps = save->GetKnownFloorInners(region, static_cast<std::uint8_t>(a));
        if (maps && !maps->empty()) {
            Show(maps->begin()->second);
            return;
        }
    }
    PlaySe(kSeRefused);
}

DWORD CMapInfoTask::Step()
{
    PollMenuInput(input_);
    BroadcastEvent(CGuiWidget::EVENT_UPDATE);

    const std::uint16_t held = input_.GetPadWord(0);
    // While decide is held the direction keys scroll, and the early return keeps them from
    // changing the area; cancel is not looked at either.
    if (held & kDecide) {
        if (held & kLeft)
            scrollX_ -= kScrollStep;
        else if (held & kRight)
            scrollX_ += kScrollStep;
        if (held & kUp)
            scrollY_ -= kScrollStep;
        else if (held & kDown)
            scrollY_ += kScrollStep;
        // Clamped on each scrolling frame, so a long hold cannot build up an offset beyond the
        // limit.
        scrollX_ = ClampScroll(scrollX_);
        scrollY_ = ClampScroll(scrollY_);
        return bren::kTaskStop;
    }
    // Truncation lets the scroll reach exactly 0: 10 becomes 8, then 6, and 1 becomes 0.
    scrollX_ = EaseScroll(scrollX_);
    scrollY_ = EaseScroll(scrollY_);

    const std::uint16_t pressed = input_.GetButtonEdges(true);
    // Directions are tested before cancel, and up or down before left or right, so one press leads
    // to one action.
    if (pressed & (kUp | kDown | kLeft | kRight)) {
        // Mended: an area whose view is empty refuses moves instead of reaching a missing map.
        if (!shownMap_ || view_.empty())
            PlaySe(kSeRefused);
        else if (pressed & (kUp | kDown))
            StepArea((pressed & kDown) != 0);
        else
            StepRegion((pressed & kRight) != 0);
        return bren::kTaskStop;
    }
    if ((pressed & kCancel) || input_.IsKeyTriggered(VK_F1, true)) {
        PlaySe(kSeBack);
        // Set before the owner is told; this is also the one return that asks for the task to be
        // removed.
        done_ = true;
        if (owner_)
            owner_->OnPageClosed();
        return bren::kTaskStop | bren::kTaskRemove;
    }
    return bren::kTaskStop;
}

bool CMapInfoTask::Update()
{
    return DrawVirtualScreen([this] {
        // The map comes first and the labels are drawn over it. Scroll is added to the centre just
        // here, so centerX_ and centerY_ keep the unscrolled place.
        if (!view_.empty())
            view_->DrawMap(static_cast<float>(centerX_ + scrollX_), static_cast<float>(centerY_ + scrollY_), *player_);
        BroadcastEvent(CGuiWidget::EVENT_DRAW);
        bren::FlushSprites();
    });
}

} // namespace thv
