#pragma once
// Stand-in: the map scene (issue 51) and the world objects (issue 32) replace these. The scene
// here only keeps the effects spawned into it; a viewer gives an id, its transform and its
// reference point, as the scene's viewing objects will.
#include <cstdint>
#include <vector>

#include "framework/core/ref_object.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CViewer {
public:
    virtual ~CViewer() = default;
    // Unique while the object lives.
    virtual std::uint32_t GetViewerId() const = 0;
    virtual void GetTransform(D3DXVECTOR3& position, D3DXVECTOR3& facing) const = 0;
    virtual D3DXVECTOR3 GetReferencePoint() const = 0;
};

using CViewerList = std::vector<bren::ref_object<CViewer>>;

class CRenderer;

class CScene {
public:
    struct SpawnedEffect {
        std::uint32_t number;
        D3DXVECTOR3 position;
        D3DXVECTOR3 direction;
        float scale;
    };

    // An effect with no node and no owner.
    void AddEffect(std::uint32_t number, const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float scale)
    {
        spawned_.push_back({number, position, direction, scale});
    }
    const std::vector<SpawnedEffect>& GetSpawnedEffects() const { return spawned_; }

private:
    std::vector<SpawnedEffect> spawned_;
};

} // namespace thv
