#pragma once
// The field task: the scene that runs one loaded map. It makes or re-targets the map's scene,
// places the players at a begin point, keeps one view per player in player order, steps the
// scene and its entry transition, and draws the views, an optional overlay and the transition.
// The title scene derives from it; the map change draws it through its field layer.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/app/task.h"
#include "framework/core/ref_object.h"
#include "framework/effect/effect_list.h"
#include "framework/sound/sound_handle.h"
#include "game/scenes/field_view.h"
#include "game/world/map/map_points.h"
#include "game/world/map/scene.h"

namespace thv {

class CArml;
class CMap;
class CHudGauge;
class CPlayerBase;
class CViewLayer;

// What a transition needs of the field it covers: drawing it, its music and its background.
class CFieldLayer {
public:
    virtual ~CFieldLayer() = default;
    // Draws the field's frame (its update).
    virtual bool Draw() = 0;
    // A registered copy of the scene's music entry; empty without a scene.
    virtual bren::SoundHandle GetMusicEntry() { return {}; }
    virtual D3DCOLOR GetBackgroundColor() { return 0xff000000u; }

    // The flag word the field's step answers while it has no say of its own.
    DWORD passFlags = bren::kTaskStop;
};

// An entry position whose x is this or more is no position: the character stays where it is.
inline constexpr float kNoEntryPosition = 10000.0f;

// Where the players enter a map: the first at the begin point, the others beside it.
class CEntryPlacement {
public:
    // How far apart the characters that enter together stand.
    static constexpr float kSpacing = 1.5f;

    explicit CEntryPlacement(const BeginPointRef& point) : beginPoint(point) {}
    // The spot of the next character to enter, facing the point's way: the point itself, then
    // one step to the right, one to the left, two to the right and so on.
    D3DXVECTOR3 NextSpot();

    BeginPointRef beginPoint;
    std::int32_t placed = 0;
};

// The spawn text of a map change read into a begin point number or a position form.
struct SpawnSpec {
    bool byNumber = false;
    std::int32_t number = 0;
    D3DXVECTOR3 position{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 direction{0.0f, 0.0f, 1.0f};
    D3DXVECTOR3 eye{kNoEye, kNoEye, kNoEye};
};
// Tokens split at ':' and ',' (quotes ' and " group, empty tokens dropped): one token is a
// begin point number (a token that is no number selects -1, a point at the origin); 3 to 5
// give a position, 6 or more a position and a direction, exactly 9 an eye as well; 0 and 2
// keep the defaults. A component that does not parse keeps its default.
SpawnSpec ParseSpawnText(const std::string& text);

// One view's visibility test: a sphere against the view volume of the camera the view draws
// from now. The camera is asked for on every test, because a player's camera goes with the
// character that owns it.
class CViewTester {
public:
    explicit CViewTester(const FieldViewRef& view) : view_(view) {}
    bool IsVisible(const D3DXVECTOR3& centre, float radius) const;

private:
    FieldViewRef view_;
};

// Answers whether any registered view can see the effect (its node's position, its view radius).
class CViewSet : public bren::CEffectView {
public:
    bool Accepts(bren::CEffect& effect) override;
    bool IsVisible(const D3DXVECTOR3& centre, float radius) const;
    void Add(const bren::ref_object<CViewTester>& tester) { testers_.push_back(tester); }
    void Clear() { testers_.clear(); }
    std::size_t Count() const { return testers_.size(); }

private:
    std::vector<bren::ref_object<CViewTester>> testers_;
};

class CFieldTask : public bren::CTask, public CFieldLayer, public CSceneTask {
public:
    enum MapKind : std::int32_t { kOrdinaryMap = 0, kArenaMap = 1 };
    using ViewEntry = std::pair<std::int32_t, FieldViewRef>;

    CFieldTask();
    ~CFieldTask() override;

    // Enters the map and places the players; throws what EnterMap throws.
    void Begin(const std::string& mapName, const std::string& spawn, const std::string& transition, bool localOnly,
               const bren::ref_object<CScene>& inherit = {});
    // Enters an arena; reports its own errors and never throws.
    void BeginArena(const std::vector<std::string>& arguments);
    // Makes (or, with a scene to inherit, re-targets) the scene and starts it. Throws
    // "Failed Inheritance(%s)", "Failed Initialize(%s)" or "Invalid Access.\n%s(%s)".
    void EnterMap(const std::string& mapName, const bren::ref_object<CScene>& inherit, std::int32_t kind);
    bren::ref_object<CScene> GetScene() const { return scene_; }
    // Registers a player's view under the player's number (an empty view throws "null").
    void AddView(const FieldViewRef& view, std::int32_t number);
    const std::vector<ViewEntry>& GetViews() const { return views_; }
    using LayerEntry = std::pair<std::int32_t, bren::ref_object<CViewLayer>>;
    // A drawing layer over the players' views (a shown arena's display), drawn in ascending
    // order, equal orders as added. The layers belong to the scene: a new scene drops them.
    void AddLayer(const bren::ref_object<CViewLayer>& layer, std::int32_t order);
    const std::vector<LayerEntry>& GetLayers() const { return layers_; }
    // The players Begin entered, kept until the field ends.
    const std::vector<bren::ref_object<CPlayerBase>>& GetEnteredPlayers() const { return entered_; }
    // The gauge panel a seat hands over when its character enters (CPlayerBase::EnterField).
    void SetGaugePanel(std::int32_t seatIndex, const bren::ref_object<CHudGauge>& gauge);
    bren::ref_object<CHudGauge> GetGaugePanel(std::int32_t seatIndex) const;
    const CViewSet& GetViewSet() const { return *viewSet_; }
    // The entry transition while it runs (kept here until the scene holds it, issue 73).
    const TransitionRef& GetTransition() const { return transition_; }

    bool Update() override;
    bool Render() override;
    // 1025 (the system menu leaving) fades the map's music out at once; never handled.
    bool OnMessage(LRESULT& result, HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool IsPaused() override { return false; }
    void Pause() override { GetFrameTimer()->Reset(); }
    void Resume() override { GetFrameTimer()->Reset(); }

    virtual bool HasOverlay() { return false; }
    virtual void DrawOverlay() {}

    DWORD Step();
    void Frame();
    // The field task whose scene is stepping now (a deferred map change comes from it); null
    // outside a scene step.
    static CFieldTask* GetStepping();

    // The field layer.
    bool Draw() override { return Update(); }
    bren::SoundHandle GetMusicEntry() override;
    D3DCOLOR GetBackgroundColor() override;

    // The scene task.
    const CViewerList& GetViewers() override { return viewers_; }
    bren::CEffectView& GetEffectView() override { return *viewSet_; }
    DWORD GetResultWord() override { return passFlags; }
    bren::ITask* GetListedTask() override { return this; }
    bren::ref_object<CScene> ShareScene() override { return scene_; }

    // The arena definition the last BeginArena resolved (empty when none).
    const bren::ref_object<CArml>& GetArenaDefinition() const { return arena_; }

protected:
    // Ends the map now: views, layers and panels first, then the scene, then the players entered
    // into it. The task draws black from then on.
    void EndField();

private:
    // The entered players' characters in this scene, as the environment effect's viewers.
    void GatherViewers();

    // Declared first, so released last: the views and panels below reach their players by
    // plain reference, and a seat may leave the player list while its view is still drawn.
    std::vector<bren::ref_object<CPlayerBase>> entered_;
    bren::ref_object<CScene> scene_;
    std::vector<ViewEntry> views_;
    std::vector<LayerEntry> layers_;
    std::map<std::int32_t, bren::ref_object<CHudGauge>> gauges_;
    std::map<CFieldView*, bren::ref_object<CViewTester>> viewIndex_;
    bren::ref_object<CViewSet> viewSet_;
    CViewerList viewers_;
    bren::ref_object<CArml> arena_;
    TransitionRef transition_;
};

// Whether a map may be entered: only with a map-table record (its own, or the "null.mpml" one
// standing in). `recordName` receives the record's name, or the map's own name without one.
bool IsMapAccessible(const CMap& map, std::string& recordName);

} // namespace thv
