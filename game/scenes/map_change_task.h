#pragma once
// The two short transitions between scenes: the map change, which freezes the outgoing field,
// covers it (a colour panel, or the players' stills for "smash" and "disolve"), waits for its
// music to fade when the next map plays other music and then builds the next field task in one
// pass; and the fade-out, which fades the screen to black over the front task and then puts its
// action (a scene change) in its own place.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/sound/sound_handle.h"
#include "game/ui/widgets/gui_images.h"
#include "game/ui/windows/game_task.h"

namespace thv {

class CFieldLayer;
class CFieldTask;
class CScene;

// What both transitions share: a 30 fps scene whose step advances its widgets and answers its
// state, drawing the panel and sprite batches over the frame below.
class CTransitionTask : public CGameTask, public CSpriteHolder {
public:
    CTransitionTask();

    DWORD Step();
    CGuiPicture& GetPanel() { return panel_; }

protected:
    using State = DWORD (CTransitionTask::*)();
    void DrawWidgets();
    // Colours the panel and fades it in over 30 frames; event 200 switches to the state.
    void FadePanelIn(D3DCOLOR colour, State next);

    State state_;
    CGuiPicture panel_;

private:
    void OnPanelFaded();
    State next_ = nullptr;
};

class CMapChangeTask : public CTransitionTask {
public:
    // The outgoing field's layer (not owned; null for none), where to and how, whether only the
    // local player enters (an event), and the scene the next field task inherits (may be empty).
    CMapChangeTask(CFieldLayer* outgoing, const std::string& mapName, const std::string& spawn,
                   const std::string& style, bool localOnly, const bren::ref_object<CScene>& inherit);
    // The same from the map's deferred map change: the outgoing field is the one stepping.
    CMapChangeTask(const std::string& mapName, const std::string& spawn, const std::string& style, bool event,
                   const bren::ref_object<CScene>& inherit);

    // Starts the music fade when the next map plays other music and picks the cover; reads the
    // next map's outline ("Failed Load:" + name when it cannot).
    void Setup();
    bool Update() override;

    CFieldLayer* GetLayer() const;
    const std::string& GetMapName() const { return mapName_; }
    const std::string& GetSpawn() const { return spawn_; }
    const std::string& GetStyle() const { return style_; }
    bool IsLocalOnly() const { return localOnly_; }
    const bren::ref_object<CScene>& GetInheritedScene() const { return inherit_; }
    const bren::SoundHandle& GetMusicFade() const { return musicFade_; }
    const bren::ref_object<bren::ITask>& GetNewField() const { return newField_; }

private:
    DWORD Capture();
    DWORD Rebuild();

    CFieldLayer* outgoing_;
    bren::SoundHandle music_;
    bren::SoundHandle musicFade_;
    bren::ref_object<bren::ITask> newField_;
    bren::ref_object<CScene> inherit_;
    std::string mapName_;
    std::string spawn_;
    bool localOnly_;
    std::string style_;
};

class CFadeOutTask : public CTransitionTask {
public:
    explicit CFadeOutTask(const bren::ref_object<bren::ITask>& action);
    bool Update() override;
    const bren::ref_object<bren::ITask>& GetAction() const { return action_; }

private:
    DWORD Finish();

    bren::ITask* front_;
    bren::ref_object<bren::ITask> action_;
};

} // namespace thv
