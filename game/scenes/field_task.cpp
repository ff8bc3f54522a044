/*
 * Runs one loaded map as a task: entering builds or takes over the scene, each entering player
 * registers a view, and two delegates then drive the work. Step advances the entry transition and
 * the scene and answers the flag word; Frame draws through Update and presents through Render.
 * Each view added also gets a sphere tester in the view set, which the scene reaches through
 * GetEffectView to ask whether an effect can be seen. Scene ownership moves with an inherited
 * scene, so teardown releases it only while this task still holds it.
 */
#include "game/scenes/field_task.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/core/delegate.h"
#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/effect/effect.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/script/handle_object.h"
#include "framework/sound/sound_manager.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/app/virtual_screen.h"
#include "game/data/map_table.h"
#include "game/ui/views/scene_view.h"
#include "game/player/player_list.h"
#include "game/world/characters/character.h"
#include "game/world/arena/arena_scene.h"
#include "game/world/map/map.h"
#include "platform/win32/files.h"

namespace thv {

namespace {

constexpr UINT kMusicMessage = 0x0401; // WM_USER + 1

CFieldTask* g_stepping = nullptr;

bren::ref_object<bren::CFrameTimer> NewFrameClock()
{
    return bren::ref_object<bren::CFrameTimer>(static_cast<bren::CFrameTimer*>(new bren::CGameFrameTimer(30)));
}

float TokenFloat(const std::string& token, float fallback)
{
    float value = fallback;
    // A failed parse returns the fallback itself, so the result does not depend on what the parse
    // left in value.
    return bren::ParseFloat(token.c_str(), value) ? value : fallback;
}

// Reads three tokens from first on without a bounds check; the caller tests the token count
// beforehand.
D3DXVECTOR3 TokenVector(const std::vector<std::string>& tokens, std::size_t first, const D3DXVECTOR3& fallback)
{
    return D3DXVECTOR3(TokenFloat(tokens[first], fallback.x), TokenFloat(tokens[first + 1], fallback.y),
                       TokenFloat(tokens[first + 2], fallback.z));
}

// A player's character as the frame found it, for the environment effect to spawn around: its
// centre, its facing and its centre again as the height the effect rises from.
class CCharacterViewer final : public CViewer {
public:
    // The values are copied, so a viewer keeps the frame's starting position even when the
    // character moves during the scene's update.
    explicit CCharacterViewer(CCharacter& character)
        : id_(character.GetId()), position_(character.GetPosition()), facing_(character.GetDirection())
    {
    }
    std::uint32_t GetViewerId() const override { return id_; }
    void GetTransform(D3DXVECTOR3& position, D3DXVECTOR3& facing) const override
    {
        position = position_;
        facing = facing_;
    }
    D3DXVECTOR3 GetReferencePoint() const override { return position_; }

private:
    std::uint32_t id_;
    D3DXVECTOR3 position_;
    D3DXVECTOR3 facing_;
};

} // namespace

// For example, "3" selects begin point 3, while "1,0,2:0,0,1" gives six tokens: position (1, 0,
// 2), direction (0, 0, 1) and the default eye.
SpawnSpec ParseSpawnText(const std::string& text)
{
    std::vector<std::string> tokens;
    bren::TokenizeString(text, tokens, {":", ","}, {"'", "\""}, false);
    SpawnSpec spec;
    const std::size_t n = tokens.size();
    if (n == 1) {
        spec.byNumber = true;
        // A token that is no number names no begin point: the map gives one at the origin.
        std::int32_t number = -1;
        spec.number = bren::ParseInt(tokens[0].c_str(), number) ? number : -1;
        return spec;
    }
    if (n >= 3)
        spec.position = TokenVector(tokens, 0, spec.position);
    if (n >= 6)
        spec.direction = TokenVector(tokens, 3, spec.direction);
    // An eye counts only as a complete third triple; with 7, 8 or more than 9 tokens the surplus
    // is ignored and the eye keeps kNoEye.
    if (n == 9)
        spec.eye = TokenVector(tokens, 6, spec.eye);
    return spec;
}

bool CViewTester::IsVisible(const D3DXVECTOR3& centre, float radius) const
{
    // A tester without a view sees nothing.
    return view_ && view_->GetCamera().GetFrustum().TestSphere(centre, radius);
}

// One view that sees the sphere is enough. With no testers registered the answer is false, so
// effects that have a node are refused until a view is added.
bool CViewSet::IsVisible(const D3DXVECTOR3& centre, float radius) const
{
    for (const bren::ref_object<CViewTester>& tester : testers_)
        if (tester->IsVisible(centre, radius))
            return true;
    return false;
}

bool CViewSet::Accepts(bren::CEffect& effect)
{
    // An effect without a node has no place to be seen at; it is not held back.
    if (!effect.node)
        return true;
    D3DXVECTOR3 centre;
    effect.node->GetWorldPosition(&centre);
    return IsVisible(centre, effect.viewRadius);
}

CFieldTask::CFieldTask() : bren::CTask(NewFrameClock()), viewSet_(new CViewSet())
{
    SetFlagsProvider(bren::ref_object<FlagsProvider>(bren::make_result_delegate(this, &CFieldTask::Step)));
    SetFrameHandler(bren::ref_object<bren::delegate>(bren::make_delegate(this, &CFieldTask::Frame)));
}

CFieldTask::~CFieldTask()
{
    // A field that inherited the scene has made itself the owner by now; clearing the owner
    // without this test would cut that field off from its running scene.
    if (scene_ && scene_->GetOwner() == this)
        scene_->SetOwner(nullptr);
}

// What draws or refers to the scene goes before the scene itself. The arena definition is left
// alone, so GetArenaDefinition still answers afterwards.
void CFieldTask::EndField()
{
    transition_.release();
    viewers_.clear();
    viewSet_->Clear();
    viewIndex_.clear();
    gauges_.clear();
    layers_.clear();
    views_.clear();
    if (scene_ && scene_->GetOwner() == this)
        scene_->SetOwner(nullptr);
    scene_.release();
    entered_.clear();
}

void CFieldTask::EnterMap(const std::string& name, const bren::ref_object<CScene>& inherit, std::int32_t kind)
{
    char text[1024];
    // The layers draw the scene they came with, and may hold on to parts of it.
    layers_.clear();
    if (inherit) {
        // An inherited scene keeps its object and only loads another map into it; kind plays no
        // part on this path.
        if (scene_.get() != inherit.get())
            scene_ = inherit;
        if (!scene_->LoadMap(name)) {
            std::snprintf(text, sizeof text, "Failed Inheritance(%s)", name.c_str());
            throw bren::Common::CException(text);
        }
    } else {
        MapRef map(new CMap(name));
        if (kind == kOrdinaryMap)
            scene_ = bren::ref_object<CScene>(new CScene());
        else if (kind == kArenaMap)
            scene_ = bren::ref_object<CScene>(new CArenaScene());
        if (!scene_ || !scene_->SetMap(map)) {
            std::snprintf(text, sizeof text, "Failed Initialize(%s)", name.c_str());
            throw bren::Common::CException(text);
        }
    }
    const CMap& map = *scene_->GetMap();
    std::string recordName;
    // The record hangs on the loaded map, so access can only be checked after loading. A refusal
    // throws before this task becomes the owner and before the music starts.
    if (!IsMapAccessible(map, recordName)) {
        std::snprintf(text, sizeof text, "Invalid Access.\n%s(%s)", map.GetName().c_str(), recordName.c_str());
        bren::WriteLog(text);
        throw bren::Common::CException(text);
    }
    // Taking ownership here is what makes the previous field's teardown leave an inherited scene
    // alone.
    scene_->SetOwner(this);
    scene_->PlayMapMusic();
    bren::CTextHandleRegistry::Instance().OnSceneBuilt();
}

// The map has to be entered first: the begin point is looked up in it, and the fallback views are
// built from its scene.
void CFieldTask::Begin(const std::string& name, const std::string& spawn, const std::string& transition,
                       bool localOnly, const bren::ref_object<CScene>& inherit)
{
    EnterMap(name, inherit, kOrdinaryMap);
    const SpawnSpec spec = ParseSpawnText(spawn);
    const BeginPointRef point = spec.byNumber
                                    ? scene_->GetMap()->GetBeginPoint(spec.number)
                                    : BeginPointRef(new CBeginPoint(-1, spec.position, spec.direction, spec.eye));
    const bren::ref_object<CPlayerList>& players = CGameState::GetInstance().currentPlayers;
    // One placement serves the whole loop, because its counter is what keeps the players from
    // standing on the same spot.
    CEntryPlacement placement(point);
    for (const bren::ref_object<CPlayerBase>& player :
         players ? players->ListPlaying() : std::vector<bren::ref_object<CPlayerBase>>()) {
        const std::int32_t number = player->GetSeatIndex();
        if (localOnly && number != 0)
            continue;
        // Held before the player enters, since the view and panel it registers refer back to it.
        entered_.push_back(player);
        // The player places its character and registers its view; a seat without a character
        // (the title's system seat) sees the map from the begin point.
        const std::size_t views = views_.size();
        // Whether the player registered a view is read from the list's growth, so EnterField must
        // add its view before it returns.
        player->EnterField(*this, placement);
        if (views_.size() == views)
            AddView(FieldViewRef(new CFieldView(*scene_, *point)), number);
    }
    transition_ = CreateScreenTransition(transition);
}

// Facing (0, 0, 1), right is (1, 0, 0), so successive characters stand at x offsets 0, +1.5, -1.5,
// +3 and -3 from the point, all at the point's height.
D3DXVECTOR3 CEntryPlacement::NextSpot()
{
    const D3DXVECTOR3 p = beginPoint->GetPosition();
    const D3DXVECTOR3 d = beginPoint->GetDirection();
    const std::int32_t n = placed++;
    if (n == 0)
        return p;
    // Right of the facing on the ground: the facing turned a quarter clockwise seen from above.
    D3DXVECTOR3 right(d.z, 0.0f, -d.x);
    const float length = std::sqrt(right.x * right.x + right.z * right.z);
    // A direction with no ground component leaves right at zero, and everyone then stands on the
    // point itself; the test avoids dividing by zero.
    if (length > 0.0f)
        right = right * (1.0f / length);
    const float steps = static_cast<float>((n + 1) / 2) * (n % 2 == 1 ? 1.0f : -1.0f);
    return p + right * (steps * kSpacing);
}

void CFieldTask::BeginArena(const std::vector<std::string>& arguments)
{
    // The inner handler reports what the entry throws; the outer one catches what the reporting
    // itself may throw, so nothing escapes to the caller.
    try {
        try {
            // Mended: a change without its definition is refused like the other arena errors.
            if (arguments.empty())
                throw bren::Common::CException("Failed BeginArena:no arena definition");
            // An "arml:" handle shares a definition that already exists; other text is passed on
            // to construct a new one.
            if (ArmlRef* found = bren::ParseTextHandle<CArml>(arguments[0], "arml:"))
                arena_ = *found;
            else
                arena_ = ArmlRef(new CArml(arguments[0]));
            // The rest name the task the finished arena changes to, and its arguments.
            if (arguments.size() >= 2)
                arena_->SetFollowUp(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
            EnterMap(arena_->GetMapName(), bren::ref_object<CScene>(), kArenaMap);
            // The cast holds because kArenaMap without an inherited scene makes a CArenaScene.
            static_cast<CArenaScene&>(*scene_).Begin(arena_);
        } catch (...) {
            bren::ReportCaughtException();
        }
    } catch (...) {
        bren::ReportError(bren::GetErrorText(GetLastError()), "unknown CatchHandler");
    }
}

void CFieldTask::AddView(const FieldViewRef& view, std::int32_t number)
{
    views_.emplace_back(number, view);
    // Views are drawn in list order, so sorting by number makes that order independent of who
    // entered first; equal numbers stay in the order added.
    std::stable_sort(views_.begin(), views_.end(),
                     [](const ViewEntry& a, const ViewEntry& b) { return a.first < b.first; });
    if (!view)
        throw bren::Common::CNullPointerException("null");
    bren::ref_object<CViewTester> tester(new CViewTester(view));
    // The key is a plain address, but the tester holds the view, so the address cannot be reused
    // while the entry stands.
    viewIndex_[view.get()] = tester;
    viewSet_->Add(tester);
}

void CFieldTask::AddLayer(const bren::ref_object<CViewLayer>& layer, std::int32_t order)
{
    if (!layer)
        throw bren::Common::CNullPointerException("null");
    layers_.emplace_back(order, layer);
    std::stable_sort(layers_.begin(), layers_.end(),
                     [](const LayerEntry& a, const LayerEntry& b) { return a.first < b.first; });
}

void CFieldTask::SetGaugePanel(std::int32_t seatIndex, const bren::ref_object<CHudGauge>& gauge)
{
    gauges_[seatIndex] = gauge;
}

bren::ref_object<CHudGauge> CFieldTask::GetGaugePanel(std::int32_t seatIndex) const
{
    const auto found = gauges_.find(seatIndex);
    return found == gauges_.end() ? bren::ref_object<CHudGauge>() : found->second;
}

DWORD CFieldTask::Step()
{
    const DWORD flags = passFlags;
    // A forced frame or a missing scene answers passFlags and advances neither the transition nor
    // the scene.
    if ((flags & bren::kTaskForceFrame) || !scene_)
        return flags;
    if (transition_) {
        transition_->Update();
        if (transition_->IsFinished())
            transition_.release();
    }
    // Gathered before the scene moves, so effects see the characters where the last step left
    // them.
    GatherViewers();
    // The previous value is put back rather than null, on the throwing path too, so a step nested
    // in another field's step returns control with the right task named.
    CFieldTask* outer = g_stepping;
    g_stepping = this;
    try {
        const DWORD result = scene_->Update(this);
        g_stepping = outer;
        return result;
    } catch (...) {
        g_stepping = outer;
        throw;
    }
}

void CFieldTask::GatherViewers()
{
    viewers_.clear();
    for (const bren::ref_object<CPlayerBase>& player : entered_) {
        CCharacter* character = player ? player->GetCharacter() : nullptr;
        // A character that has gone to another scene is passed over, though its player stays in
        // the entered list.
        if (character && character->GetScene() == scene_.get())
            viewers_.push_back(bren::ref_object<CViewer>(new CCharacterViewer(*character)));
    }
}

CFieldTask* CFieldTask::GetStepping() { return g_stepping; }

void CFieldTask::Frame()
{
    // Nothing is presented when the device is absent or cannot be recovered, because Update then
    // returns false without drawing.
    if (Update())
        Render();
}

bool CFieldTask::Update()
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    if (d3d.device.empty() || d3d.RecoverDevice() < 0)
        return false;
    if (scene_) {
        // With nobody placed and no layer no view covers the screen: start from the map's
        // background.
        if (views_.empty() && layers_.empty()) {
            CVirtualScreenScope scope(nullptr);
            if (scope.Succeeded())
                d3d.Clear(GetBackgroundColor(), D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr);
        }
        // Later draws cover earlier ones: views, layers, overlay, and the transition last so that
        // it hides all of them.
        for (const ViewEntry& entry : views_)
            entry.second->DrawScene(*scene_);
        for (const LayerEntry& entry : layers_)
            entry.second->Draw(*scene_);
        if (HasOverlay())
            DrawOverlay();
        if (transition_)
            transition_->Render();
        return true;
    }
    CVirtualScreenScope scope(nullptr);
    if (scope.Succeeded())
        d3d.Clear(0xff000000u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr);
    return true;
}

bool CFieldTask::Render() { return ComposeFrame(true) >= 0; }

bool CFieldTask::OnMessage(LRESULT&, HWND, UINT message, WPARAM, LPARAM)
{
    if (scene_ && message == kMusicMessage)
        if (bren::CSoundManager* sound = scene_->GetSoundManager())
            sound->StopBgm(scene_->GetMusic(), 0);
    return false;
}

bren::SoundHandle CFieldTask::GetMusicEntry() { return scene_ ? scene_->GetMusic() : bren::SoundHandle(); }

// Without a scene or map this gives 0, not the opaque black of the layer's default.
D3DCOLOR CFieldTask::GetBackgroundColor() { return scene_ && scene_->GetMap() ? scene_->GetMap()->GetBgColor() : 0; }

bool IsMapAccessible(const CMap& map, std::string& recordName)
{
    // The map table's record (the map's own, or "null.mpml" standing in) grants the entry.
    const CMapRecord* record = map.GetRecord();
    // EnterMap refuses only when there is no record, so its message then shows the map's own name
    // in both places.
    recordName = record ? record->name : map.GetName();
    return record != nullptr;
}

} // namespace thv
