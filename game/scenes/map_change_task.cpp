/*
 * Replaces the field or scene below while a cover hides the switch. Each step updates the widgets
 * and then calls the current state; a panel fade stores the state to follow, and the fade-done
 * event makes it current. The map change ends in Rebuild, which removes the old field task, begins
 * the new one and removes itself. The fade-out keeps drawing the paused front task under the panel
 * until Finish swaps in the stored action.
 */
#include "game/scenes/map_change_task.h"

#include "framework/app/task_manager.h"
#include "framework/core/delegate.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "framework/sound/sound_manager.h"
#include "framework/sound/sound_player.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/app/virtual_screen.h"
#include "game/player/player_list.h"
#include "game/scenes/field_task.h"
#include "game/world/map/map.h"

namespace thv {

namespace {

constexpr std::int32_t kPanelFrames = 30;
constexpr std::int32_t kMusicFade = 2000;

bool DeviceUsable()
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    return !d3d.device.empty() && d3d.RecoverDevice() >= 0;
}

// Empty when no player stands behind the handle, so it then differs from any named track.
std::string PlayingName(const bren::SoundHandle& music)
{
    auto* player = static_cast<bren::CSoundPlayer*>(bren::GetSoundHandleTarget(music));
    return player ? player->GetName() : std::string();
}

} // namespace

// Starts idle, so nothing happens until a derived class fades the panel in or sets a state.
CTransitionTask::CTransitionTask() : state_(static_cast<State>(&CGameTask::IdleStep)), panel_("")
{
    SetFlagsProvider(bren::ref_object<FlagsProvider>(bren::make_result_delegate(this, &CTransitionTask::Step)));
    panel_.AddHandler(CGuiImage::EVENT_FADE_DONE, this, &CTransitionTask::OnPanelFaded);
}

DWORD CTransitionTask::Step()
{
    BroadcastEvent(CGuiWidget::EVENT_UPDATE);
    // state_ is read after the broadcast, so a handler that switches it during the update takes
    // effect in the same step.
    return (this->*state_)();
}

void CTransitionTask::DrawWidgets()
{
    BroadcastEvent(CGuiWidget::EVENT_DRAW);
    bren::FlushSprites();
}

void CTransitionTask::FadePanelIn(D3DCOLOR colour, State next)
{
    // Stored before the fade starts, so the fade-done handler finds it.
    next_ = next;
    panel_.FadeColor(colour, 0, 255, kPanelFrames);
    Add(&panel_);
}

void CTransitionTask::OnPanelFaded()
{
    if (next_)
        state_ = next_;
}

// Does not call Setup: the creator must do so, or the task stays idle. The other constructor calls
// it itself.
CMapChangeTask::CMapChangeTask(CFieldLayer* outgoing, const std::string& mapName, const std::string& spawn,
                               const std::string& style, bool localOnly, const bren::ref_object<CScene>& inherit)
    : outgoing_(outgoing), inherit_(inherit), mapName_(mapName), spawn_(spawn), localOnly_(localOnly), style_(style)
{
    if (outgoing_)
        music_ = outgoing_->GetMusicEntry();
}

CMapChangeTask::CMapChangeTask(const std::string& mapName, const std::string& spawn, const std::string& style,
                               bool event, const bren::ref_object<CScene>& inherit)
    : CMapChangeTask(CFieldTask::GetStepping(), mapName, spawn, style, event, inherit)
{
    Setup();
}

void CMapChangeTask::Setup()
{
    bren::CSoundManager* sound = GetSoundManagerIfAny();
    if (sound && bren::GetSoundHandleTarget(music_)) {
        // The outline is read only when music is playing. If both maps name the same track,
        // musicFade_ stays empty, the music plays on and Rebuild has nothing to wait for.
        const CMapOutline next(mapName_);
        if (next.GetBgm() != PlayingName(music_))
            musicFade_ = sound->StopBgm(music_, kMusicFade);
    }
    // These styles use no panel: the next step takes the stills and the one after it enters
    // Rebuild.
    if (style_ == "smash" || style_ == "disolve") {
        state_ = static_cast<State>(&CMapChangeTask::Capture);
        return;
    }
    FadePanelIn(style_ == "black" ? 0xff000000u : 0xffffffffu, static_cast<State>(&CMapChangeTask::Rebuild));
}

// Answers the new field as soon as Rebuild has stored it, and the outgoing one before that, so
// Update needs no state of its own.
CFieldLayer* CMapChangeTask::GetLayer() const
{
    if (newField_)
        return static_cast<CFieldTask*>(newField_.get());
    return outgoing_;
}

DWORD CMapChangeTask::Capture()
{
    // Switched first, so the stills are taken once.
    state_ = static_cast<State>(&CMapChangeTask::Rebuild);
    // Each player's view takes its still of the outgoing field.
    if (auto* field = dynamic_cast<CFieldTask*>(outgoing_))
        for (const CFieldTask::ViewEntry& view : field->GetViews())
            view.second->TakeStill();
    return bren::kTaskStop;
}

DWORD CMapChangeTask::Rebuild()
{
    // Comes back each step while the fading music's handle is still set, which keeps the old field
    // in place until then.
    if (musicFade_)
        return bren::kTaskStop;
    bren::ITaskManager& tasks = bren::GetTaskManager();
    tasks.PopBottom(1);
    // The pointer does not own the field, so it is cleared as soon as the pop may have destroyed
    // it.
    outgoing_ = nullptr;
    if (bren::CSoundManager* sound = GetSoundManagerIfAny())
        sound->ClearStoppedBgm();
    auto* field = new CFieldTask();
    bren::ref_object<bren::ITask> handle = bren::MakeTaskHandle(field);
    field->Begin(mapName_, spawn_, style_, localOnly_, inherit_);
    field->passFlags = bren::kTaskStop;
    newField_ = handle;
    // Inserted while this task is still in the list, because its own position says where the new
    // field goes.
    tasks.InsertAfter(this, handle);
    return bren::kTaskNoFrame | bren::kTaskRemove;
}

bool CMapChangeTask::Update()
{
    if (!DeviceUsable())
        return false;
    // The field draws outside the virtual screen scope; only the panel and widgets are drawn
    // inside it, on top.
    if (CFieldLayer* layer = GetLayer())
        layer->Draw();
    else
        bren::CD3D8::GetInstance().Clear(0xff000000u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
    CVirtualScreenScope scope(nullptr);
    if (!scope.Succeeded())
        return false;
    DrawWidgets();
    return true;
}

CFadeOutTask::CFadeOutTask(const bren::ref_object<bren::ITask>& action) : action_(action)
{
    bren::ITaskManager& tasks = bren::GetTaskManager();
    bren::ref_object<bren::ITask> front = tasks.Top();
    front_ = front ? front.get() : nullptr;
    // Paused, the front task stands still, but Update below goes on calling its Update so that it
    // stays visible under the panel.
    if (front_)
        front_->Pause();
    if (bren::CSoundManager* sound = GetSoundManagerIfAny())
        sound->StopAllBgm(kMusicFade);
    FadePanelIn(0xff000000u, static_cast<State>(&CFadeOutTask::Finish));
}

DWORD CFadeOutTask::Finish()
{
    bren::ITaskManager& tasks = bren::GetTaskManager();
    // Finish runs once the panel is opaque, so removing the task below is not seen.
    tasks.PopBottom(1);
    front_ = nullptr;
    if (action_)
        tasks.InsertAfter(this, action_);
    action_.release();
    return bren::kTaskNoFrame | bren::kTaskStop | bren::kTaskRemove;
}

bool CFadeOutTask::Update()
{
    if (!DeviceUsable())
        return false;
    // A front task that could not draw makes the whole frame count as undrawn.
    if (front_ && !front_->Update())
        return false;
    CVirtualScreenScope scope(nullptr);
    if (!scope.Succeeded())
        return false;
    DrawWidgets();
    return true;
}

} // namespace thv
