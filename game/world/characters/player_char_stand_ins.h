#pragma once
// Least bodies of what the player character holds or meets but later issues build.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/item/item.h"
#include "game/world/characters/actor.h"
#include "platform/d3dx/d3dx_math.h"

namespace bren {
class CInputDevice;
}

namespace thv {

class CCharacter;
class CHero;
class CScene;

// Stand-in: the weapon's edge trail (issue 73) draws the segments; this one keeps its colour,
// its scene and the segments it was given.
class CEdgeTrail {
public:
    struct Segment {
        D3DXVECTOR3 a;
        D3DXVECTOR3 b;
        bool enabled;
    };
    explicit CEdgeTrail(CScene* scene) : scene_(scene) {}
    void AddSegment(const D3DXVECTOR3& a, const D3DXVECTOR3& b, bool enabled) { segments.push_back({a, b, enabled}); }
    void SetColour(std::uint32_t argb) { colour = argb; }
    void Detach() { scene_ = nullptr; }
    CScene* GetScene() const { return scene_; }
    std::uint32_t colour = 0;
    std::vector<Segment> segments;

private:
    CScene* scene_;
};

// Stand-in: the registered-combo save window (issue 100) asks for a name and saves the record;
// this one keeps the record and is open until closed.
class CComboSaveWindow {
public:
    explicit CComboSaveWindow(const ItemRef& record = ItemRef()) : record(record) {}
    ItemRef record;
    bool IsOpen() const { return open; }
    void Close() { open = false; }
    bool open = true;
};

// Stand-in: the registered-combo playback (issue 100) writes a recorded combo into the
// device; this one plays nothing and is exhausted at once.
class CComboPlayback {
public:
    // False when the record is exhausted.
    bool Step(bren::CInputDevice&) { return false; }
    void Rewind() {}
};

} // namespace thv
