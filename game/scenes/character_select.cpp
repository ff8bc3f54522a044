/*
 * Shows the player's heroes as a row with a turning model preview and starts the chosen one in the
 * current game mode. The constructor fills heroRecords_ in step with the row, so a row index finds
 * its record wherever the cursor or the choice is used. Deciding may first raise a storage notice,
 * which a second confirmation passes. OnFinish selects the hero and branches on the mode to the
 * chapter select, the map or back to a menu; for missions it may first lend the hero the data of a
 * mission file and run the mission's start script.
 */
#include "game/scenes/character_select.h"

#include <lua.h>

#include "framework/app/task_manager.h"
#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/dynamic_buffer.h"
#include "framework/gfx/state_block.h"
#include "framework/gfx/texture_cache.h"
#include "framework/scene/material_lighting.h"
#include "framework/scene/model.h"
#include "framework/io/stream_util.h"
#include "framework/io/type_names.h"
#include "framework/script/handle_object.h"
#include "framework/script/script_state.h"
#include "framework/sound/sound_manager.h"
#include "game/app/game_data.h"
#include "game/resource/media.h"
#include "game/mission/msml.h"
#include "game/data/hero_tables.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/player/storage_limits.h"
#include "game/scenes/chapter_select.h"
#include "game/scenes/scene_tasks.h"
#include "game/script/script_hosts.h"
#include "game/world/visual/visual_caches.h"

namespace thv {

namespace {

// Compared with the player's game mode. With a mode outside these four, OnFinish sends a chosen
// hero back to the mode select.
constexpr std::uint8_t kScenario = 1;
constexpr std::uint8_t kFree = 2;
constexpr std::uint8_t kMission = 3;
constexpr std::uint8_t kPractice = 6;

} // namespace

// Ids without a record in the hero table are left out, so the result can be shorter than the
// player's list. The pointers are borrowed from the table and must not be deleted.
std::vector<CHeroRecord*> HeroRecordsOf(CPlayer& player)
{
    std::vector<CHeroRecord*> records;
    for (std::int32_t id : player.ListHeroIds())
        if (CHeroRecord* record = GetHeroTable().Find(id))
            records.push_back(record);
    return records;
}

void WaitForTitleMusic(CTaskChange& change)
{
    if (bren::CSoundManager* sound = GetSoundManagerIfAny())
        change.wait = sound->StopBgmByName("title.ogg", 2000);
}

void AttachPreviewShadow(CGuiModelView& preview)
{
    // The hero stands on a soft black shadow: the material's colour, the texture's alpha.
    bren::CModel* shadow = preview.GetVisualNode().AttachModel(GetCachedModel("shadow00." + std::string("msh"), ""));
    shadow->SetLightingMode(bren::ref_object<bren::CMaterialLighting>(new bren::CEmissiveLighting()));
    // A model without materials has no front element to texture, so colour and texture are set
    // only when there is one.
    if (!shadow->materials.empty()) {
        shadow->SetMaterialColor(0.0f, 0.0f, 0.0f, 1.0f, 0);
        shadow->materials.front().SetTexture(
            bren::LoadTexture("shadow00." + std::string("tml"), bren::TEXTURE_FLAG_PLAIN, D3DPOOL_MANAGED, 1, 0));
    }
}

// An unset state or a text such as "new" becomes "playing"; "clear" stays, so a hero who has
// finished keeps that mark. A value that is neither nil nor text is left alone. The constructor
// shows the same variable as the hero's badge.
void FlagHeroPlaying(CHero& hero)
{
    bren::CTypedValue& state = hero.GetVariable("hrSelfState");
    if (state.GetType() == bren::TYPE_NIL || (state.GetType() == bren::TYPE_STRING && state.ToText() != "clear"))
        state.SetString("playing");
}

CCharacterSelectTask::CCharacterSelectTask(const std::vector<std::string>& arguments)
    : CSelectTask("characterselect"), depotNotice_(0, 0, 128, 128, LookupText("depotover"), "large", "wnd02")
{
    CPlayer& player = GetPlayer();
    for (const std::string& argument : arguments) {
        if (argument == "PlayerReload") {
            player.Reload();
        } else if (argument.compare(0, 8, "practice") == 0) {
            // The callers send "practiceA" or "practiceB"; a bare "practice" is the first.
            practiceKind_ = argument.size() > 8 ? argument[8] : 'A';
        } else if (bren::ref_object<CMsmlHeader>* mission = bren::ParseTextHandle<CMsmlHeader>(argument, "msml:")) {
            mission_ = *mission;
        }
    }

    Layout();
    GetHelp().SetText(LookupText("charselect_inf"), "large");

    // The width is worked out on a 640 wide screen and scaled by 0.0015625, which is 1/640: a
    // title 256 wide gives 2 * (64 + 128) = 384, hence 0.6.
    preview_.reset(new CGuiModelView(0.0f, 0.0f,
                                     static_cast<float>(2 * (64 + GetTitle().GetWidth() / 2)) * 0.0015625f, 1.0f));
    ResetPreviewAngle();
    preview_->GetCameraNode().Translate(0.0f, 1.25f, -4.0f, false);

    AttachPreviewShadow(*preview_);

    // Heroes the user has earned since the last visit are kept at once.
    if (player.AddDefinedHeroes())
        player.WriteSave(false, nullptr);
    for (CHeroRecord* record : HeroRecordsOf(player)) {
        // Without a mission only the second test counts; with one, the mission must allow the hero
        // as well.
        if ((!mission_.empty() && !mission_->IsHeroAllowed(record->id)) || !player.IsHeroDefined(record->id))
            continue;
        // A hero whose state is not a text, as before the first game, gets the badge "new".
        const bren::CTypedValue& state = player.GetVariable("hrSelfState", record->id);
        const std::string badge = state.GetType() == bren::TYPE_STRING ? state.ToText() : std::string("new");
        AddItem(bren::ref_object<CGuiWidget>(new CGuiBadgeImage(0, 0, kIconSize, kIconSize, record->picture, badge)));
        // Pushed together with the item above and under the same condition; an item without its
        // record would shift every later index.
        heroRecords_.push_back(record);
    }

    // Needs preview_ and heroRecords_ as built above, since it shows the hero under the cursor.
    OnCursorMoved();
    Begin();

    SIZE size{0, 0};
    depotNotice_.GetTextSprite().GetTextSize(size, -1);
    depotNotice_.SetContentSize(size.cx + 8, size.cy + 8);
    depotNotice_.SetPosition(bren::CenterOffset(640, depotNotice_.GetWidth()),
                             bren::CenterOffset(480, depotNotice_.GetHeight()));
    // Fully transparent until OnDecide fades it in.
    depotNotice_.SetAlpha(0);
    depotNotice_.SetActive(true);
    Add(&depotNotice_);
}

CCharacterSelectTask::~CCharacterSelectTask() = default;

std::vector<std::int32_t> CCharacterSelectTask::GetHeroIds() const
{
    std::vector<std::int32_t> ids;
    for (const CHeroRecord* record : heroRecords_)
        ids.push_back(record->id);
    return ids;
}

// Going to the front view first makes the result independent of how far the user has turned the
// model; the three left turns then give the same starting angle for each hero.
void CCharacterSelectTask::ResetPreviewAngle()
{
    preview_->RaiseEvent(CGuiModelView::EVENT_FRONT);
    for (int i = 0; i < 3; ++i)
        preview_->RaiseEvent(CGuiModelView::EVENT_TURN_LEFT);
}

// The preview is not added to the task as depotNotice_ is, so its update and draw events are
// passed on by hand, here and in OnDraw.
void CCharacterSelectTask::OnUpdate() { preview_->RaiseEvent(CGuiWidget::EVENT_UPDATE); }

void CCharacterSelectTask::OnListInput()
{
    const std::uint16_t pad = input_.GetPadWord();
    if (!(pad & 0x600))
        return;
    // The inverse option swaps the two directions: 0x200 turns left and 0x400 right normally, and
    // the other way round with it set. If both bits are down, 0x200 decides.
    const bool inverse = GetPlayer().GetOptionSettings(0).cameraRotationInverse;
    const bool first = (pad & 0x200) != 0;
    preview_->RaiseEvent(first != inverse ? CGuiModelView::EVENT_TURN_LEFT : CGuiModelView::EVENT_TURN_RIGHT);
}

void DrawPreview(CGuiModelView& preview)
{
    // The preview stands in no fog, whatever the last map left.
    bren::FogParams fog;
    // Fog and vertex stream are set before the draw event, because the model is drawn inside that
    // call.
    fog.enable = 0;
    fog.start = 10000.0f;
    fog.end = 11000.0f;
    fog.colour = 0xFFFFFFFFu;
    bren::CFogStateBlock().SetFog(fog);
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    if (!d3d.dynamicVertexBuffer.empty())
        d3d.dynamicVertexBuffer->SetStreamSource(0);
    preview.RaiseEvent(CGuiWidget::EVENT_DRAW);
}

void CCharacterSelectTask::OnDraw() { DrawPreview(*preview_); }

void CCharacterSelectTask::OnCursorMoved()
{
    // Done before the index check, so the angle is reset even when the row is empty.
    ResetPreviewAngle();
    const std::int32_t index = GetCurrentIndex();
    if (index < 0 || index >= static_cast<std::int32_t>(heroRecords_.size()))
        return; // no hero to show: preview and texts stay empty
    CHeroRecord& record = *heroRecords_[static_cast<std::size_t>(index)];
    VisualRef visual;
    try {
        // The hero as the user has equipped it.
        GetPlayer().BuildHeroVisual(visual, record.id, VmodRef());
    } catch (const bren::Common::CException&) {
        // A hero whose model does not load stands invisible; the row still works.
        bren::LogCaughtException();
        visual.release();
    }
    if (visual)
        preview_->SetVisual(visual);
    // Declared outside the call so that it lives until SetInfo has returned, should the name
    // handed over refer to it.
    std::string name;
    SetInfo(GetHeroName(record, name, &GetPlayer()), record.text2);
}

void CCharacterSelectTask::OnDecide(std::uint32_t bits)
{
    if (bits & 0x10) {
        CPlayer& player = GetPlayer();
        const std::uint8_t mode = player.GetGameMode();
        // Three cases in one number: -1 means no storage check, 0 and 1 mean a check with false or
        // true as its last argument. Scenario and free play give 0, practice other than 'A' gives
        // 1, and missions and practice 'A' stay at -1.
        std::int32_t skip = -1;
        if (mode == kScenario || mode == kFree)
            skip = 0;
        else if (mode == kPractice && practiceKind_ != 'A')
            skip = 1;
        const std::int32_t index = GetCurrentIndex();
        if (skip >= 0 && index < static_cast<std::int32_t>(heroRecords_.size()) &&
            !CheckStorageLimits(player, heroRecords_[static_cast<std::size_t>(index)]->id, skip != 0)) {
            // The decision is held back, not refused: the notice fades in and the next
            // confirmation is taken by UpdateSubInput.
            PlaySe(kSeCaution);
            depotNotice_.FadeTo(255, 4);
            SetState(&CSelectTask::SubInputState);
            return;
        }
    }
    CSelectTask::OnDecide(bits);
}

// Runs while the storage notice is up. Confirming goes to the base OnDecide, since this class's
// own would repeat the check and raise the notice again; other input has no effect here.
void CCharacterSelectTask::UpdateSubInput()
{
    const std::uint32_t bits = input_.GetCommandBits(true, 10);
    if (bits & 0x10)
        CSelectTask::OnDecide(bits);
}

// Failures are thrown, for a missing file as well as for one that does not read in full. An empty
// file is no failure and gives an empty text without a read.
std::string ReadMissionFile(const CPlayerBase& player, const CMsmlHeader& mission)
{
    const std::string name = MissionFileName(player, mission.GetNumber());
    bren::StreamRef stream = OpenResource(name);
    bren::ThrowIfNotFound(stream, name);
    std::string text(stream->GetSize(), '\0');
    if (!text.empty() && !stream->Read(text.data(), static_cast<DWORD>(text.size())))
        throw bren::Common::CException("Failed Load:" + name);
    return text;
}

// An empty handle means that the mission is refused; OnFinish then returns to the mission select.
// Only a CException is turned into that answer, anything else passes through to the caller.
bren::ref_object<CHero> ReadMissionHero(CPlayer& owner, const CMsmlHeader& mission)
{
    try {
        return bren::ref_object<CHero>(new CHero(owner, ReadMissionFile(owner, mission), CHero::kNoHeroId));
    } catch (const bren::Common::CException& e) {
        bren::WriteLog(e.Text(), "Mission refused: the hero of " + MissionFileName(owner, mission.GetNumber()) +
                                     " does not load");
        return bren::ref_object<CHero>();
    }
}

// The loan comes first, so LendHero runs while the hero still has its own data; InheritFrom
// changes it afterwards.
void LendMissionHero(CPlayer& owner, CHero& hero, CHero& missionHero)
{
    owner.LendHero(hero.GetId());
    hero.InheritFrom(missionHero);
}

// The script gets a state of its own, so the mission's globals vanish with it at the end. They
// must be set before Run. Each lua_setglobal pops the value pushed before it, which leaves the
// stack as it was.
void RunMissionStart(CPlayer& player, CMsmlHeader& mission)
{
    bren::CScriptState state;
    OpenHostLibraries(state, ScriptHost::PlayerCondition);
    player.SetScriptGlobals(state);
    lua_State* L = state.GetState();
    lua_pushnumber(L, mission.GetTimeLimitFrames());
    lua_setglobal(L, "g_time");
    lua_pushnumber(L, mission.GetStartLevel());
    lua_setglobal(L, "g_startlv");
    lua_pushboolean(L, mission.IsItemAllowed());
    lua_setglobal(L, "g_item");
    lua_pushboolean(L, mission.IsEquipAllowed());
    lua_setglobal(L, "g_equip");
    lua_pushboolean(L, mission.IsPartnerAllowed());
    lua_setglobal(L, "g_partner");
    lua_pushstring(L, mission.GetName().c_str());
    lua_setglobal(L, "g_name");
    state.Run(mission.GetStartScript());
}

void CCharacterSelectTask::OnFinish()
{
    CPlayer& player = GetPlayer();
    const std::uint8_t mode = player.GetGameMode();
    CTaskChange* change = nullptr;
    // A negative choice is a cancel, which leads back to the mission select in mission mode and to
    // the mode select otherwise.
    if (GetChosen() < 0) {
        change = new CTaskChange(mode == kMission ? kTaskIdMissionSelect : kTaskIdModeSelect);
    } else {
        const CHeroRecord& record = *heroRecords_[static_cast<std::size_t>(GetChosen())];
        // SelectHero is called with the game mode at 0 and the real mode is put back right after.
        // The branches below use the copy taken at the start.
        player.SetGameMode(0);
        player.SelectHero(record.id);
        player.SetGameMode(mode);
        if (mode == kScenario) {
            change = new CTaskChange(kTaskIdChapterSelect);
            change->Arguments().push_back(record.chapterList);
        } else if (mode == kFree || mode == kMission) {
            // Mission mode without a mission argument goes on like free play: no hero is lent and
            // no start script runs.
            const bool withMission = mode == kMission && !mission_.empty();
            const bool ownHero = withMission && mission_->HasOwnHero();
            bren::ref_object<CHero> missionHero;
            if (ownHero)
                missionHero = ReadMissionHero(player, *mission_);
            if (ownHero && missionHero.empty()) {
                change = new CTaskChange(kTaskIdMissionSelect); // the mission is refused
            } else {
                // The order counts: the hero takes on the mission's data, then the start script
                // runs on that hero, and only then are the begin map and state read for the map
                // task.
                if (withMission) {
                    if (!missionHero.empty())
                        LendMissionHero(player, player.GetActiveHero(), *missionHero);
                    RunMissionStart(player, *mission_);
                }
                change = new CTaskChange(kTaskIdMap);
                change->Arguments().push_back(HeroBeginMpml(player));
                change->Arguments().push_back(HeroBeginState(player));
                WaitForTitleMusic(*change);
            }
        } else if (mode == kPractice) {
            // Practice 'A' gives 0 and "practice00.mpml", any other kind gives 2 and
            // "practice02.mpml". The same number is stored in the hero's "rgPractice" variable.
            const std::int32_t number = practiceKind_ == 'A' ? 0 : 2;
            player.GetVariable("rgPractice", CPlayer::kActiveHero).SetInt(number);
            change = new CTaskChange(kTaskIdMap);
            change->Arguments().push_back(bren::FormatString("practice%02d.mpml", number));
            change->Arguments().push_back("1");
            WaitForTitleMusic(*change);
            if (practiceKind_ != 'A')
                player.GetActiveHero().RestoreCheckpoint();
        } else {
            change = new CTaskChange(kTaskIdModeSelect);
        }
        if (mode == kScenario || mode == kFree || mode == kMission || mode == kPractice)
            FlagHeroPlaying(player.GetActiveHero());
    }
    // Every branch above has created a change by now, so exactly one task is queued behind this
    // one, after a cancel too.
    bren::GetTaskManager().InsertAfter(this, bren::MakeTaskHandle(change));
}

} // namespace thv
