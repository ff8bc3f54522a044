#pragma once
// What the front-end scenes share: a copy of input device 0, the widget list they update and
// draw, a black cover for the fades in and out, and the update state they switch between.
#include <cstdint>

#include "framework/app/input_device.h"
#include "framework/core/delegate.h"
#include "framework/gfx/sprite.h"
#include "game/app/game_data.h"
#include "game/ui/widgets/gui_images.h"
#include "game/ui/windows/game_task.h"

namespace thv {

template <class Scene>
class CFrontScene : public CGameTask, public CSpriteHolder {
public:
    // A state answers the task flags; none is the idle state (8, during fades).
    using State = DWORD (Scene::*)();

    // Draws the widgets in list order over black.
    bool Update() override
    {
        return DrawVirtualScreen([this] {
            BroadcastEvent(CGuiWidget::EVENT_DRAW);
            bren::FlushSprites();
        });
    }

    // One frame: poll the input, update every widget, run the state.
    DWORD Step()
    {
        input_.Poll(nullptr);
        BroadcastEvent(CGuiWidget::EVENT_UPDATE);
        return state_ ? (static_cast<Scene*>(this)->*state_)() : bren::kTaskStop;
    }

    bren::CInputDevice& GetInput() { return input_; }
    State GetState() const { return state_; }
    const CGuiPicture& GetCover() const { return cover_; }

protected:
    CFrontScene() : input_(10), cover_(std::string())
    {
        input_.Assign(GetInputDevice(0));
        cover_.AddHandler(CGuiImage::EVENT_FADE_DONE, MakeHandler(this, &CFrontScene::OnCoverDone));
        SetFlagsProvider(bren::ref_object<bren::CTask::FlagsProvider>(bren::make_result_delegate(this, &CFrontScene::Step)));
    }

    // The cover fades in black over 5 frames; the scene idles until the faded cover has been
    // drawn, then `next` runs.
    void FadeCover(std::uint8_t from, std::uint8_t to, State next)
    {
        state_ = nullptr;
        afterFade_ = next;
        cover_.FadeColor(0xFF000000u, from, to, 5);
    }
    void SetState(State state) { state_ = state; }

    bren::CInputDevice input_;
    CGuiPicture cover_;

private:
    void OnCoverDone()
    {
        if (afterFade_) {
            state_ = afterFade_;
            afterFade_ = nullptr;
        }
    }

    State state_ = nullptr;
    State afterFade_ = nullptr;
};

// Widgets stacked 4 pixels apart, centred on 640 and in the band under the emblem (from y 72 to
// the top of the bottom line of the given height).
void StackWidgets(const std::vector<CGuiWidget*>& widgets, std::int32_t bottomLineHeight);

} // namespace thv
