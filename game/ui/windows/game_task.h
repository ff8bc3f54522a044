#pragma once
// What every scene shares: the scene base (a task paced at 30 frames per second that draws whole
// frames through the application's frame renderer) and the list of widgets a scene or window
// made.
#include <functional>
#include <vector>

#include "framework/app/gui_node.h"
#include "framework/app/task.h"
#include "framework/core/ref_object.h"
#include "game/ui/widgets/widget.h"

namespace thv {

// The scene base. Scenes install their flags provider; the frame handler runs Update and, when
// it answered true, Render.
class CGameTask : public bren::CTask {
public:
    CGameTask();

    // Draws one finished frame; true unless the renderer failed.
    bool Render() override;
    // Holding a scene back, or letting it go on, only restarts its frame clock: the time it was
    // held is not counted as lateness.
    bool IsPaused() override { return false; }
    void Pause() override;
    void Resume() override;
    // The idle step of a transition that waits on this scene: end the pass.
    virtual DWORD IdleStep() { return bren::kTaskStop; }

private:
    void Frame();
};

// The widgets (and other drawable nodes) a scene or window made, in the order they get their
// events, and the operations that drive them as one list. Nodes that are no widgets are passed
// over by the list operations.
class CSpriteHolder {
public:
    virtual ~CSpriteHolder() = default;

    // A widget that is a member of the owner: held without ownership.
    void Add(bren::CGuiNode* widget);
    // A copy of the handle; an empty handle adds nothing.
    template <class T>
    void AddHandle(const bren::ref_object<T>& handle)
    {
        if (handle)
            widgets_.push_back(bren::ref_object<bren::CGuiNode>(handle));
    }
    const std::vector<bren::ref_object<bren::CGuiNode>>& GetWidgets() const { return widgets_; }

    // Whether stepping past an end continues at the other end (true from construction).
    bool GetWrap() const { return wrap_; }
    void SetWrap(bool on) { wrap_ = on; }

    void BroadcastEvent(std::int32_t id);
    void BroadcastFade(std::uint8_t target, std::int32_t frames);
    // Activates widget `index` and deactivates every other.
    void SetActiveIndex(std::int32_t index);
    // True for an empty holder.
    bool IsFirstFadeDone() const;
    // Negative indices count from the end (-1 the last); outside the list the handle's
    // exceptions ("out of Index", "null").
    CGuiWidget& GetWidgetAt(std::int32_t index) const;
    CGuiWidget* GetActiveWidget() const;
    // False when no widget is active; true otherwise, also when the end stops the step.
    bool ActivatePrevious();
    bool ActivateNext();
    // Menu direction bits (0x1 up, 0x2 down, 0x4 left, 0x8 right); whether the active widget
    // changed.
    bool MoveActiveInList(std::uint32_t directionBits, bool vertical);

private:
    std::int32_t ActiveIndex() const;
    CGuiWidget* WidgetOf(std::size_t i) const;

    std::vector<bren::ref_object<bren::CGuiNode>> widgets_;
    bool wrap_ = true;
};

// Clears the 640 x 480 virtual screen to opaque black (target only); false when the device cannot draw
// this frame or the scope does not open.
// Then the drawing, if any, inside the same scope.
bool DrawVirtualScreen(const std::function<void()>& draw = {});

} // namespace thv
