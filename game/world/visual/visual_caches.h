#pragma once
// The three process-wide caches of visuals: "Mesh" (models by model and animation file name,
// held by value and handed out as copies that share mesh and animation data), "Animation"
// (animation lists by file name, filled only by the Mesh loader) and "ExtensionFrame"
// (extension frame sets by file name). Set up at start-up by InitVisualCaches, which also opens
// "rrpl.tbl"; emptied at shut-down by ClearVisualCaches.
#include <string>

#include "framework/scene/animation_list.h"
#include "framework/scene/extension_frame.h"
#include "framework/scene/model.h"
#include "game/world/visual/resource_cache.h"

namespace thv {

struct MeshCacheKey {
    std::string model;
    std::string animation;
    bool operator==(const MeshCacheKey&) const = default;
};

struct MeshCacheKeyHash {
    std::size_t operator()(const MeshCacheKey& key) const
    {
        const std::hash<std::string> h;
        return h(key.model) * 31u ^ h(key.animation);
    }
};

class CMeshCache : public CResourceCache<MeshCacheKey, bren::CModel, MeshCacheKeyHash> {};
class CAnimationCache : public CResourceCache<std::string, bren::ref_object<bren::CAnimationList>> {};
class CExtensionFrameCache : public CResourceCache<std::string, bren::ref_object<bren::CExtensionFrames>> {};

CMeshCache& GetMeshCache();
CAnimationCache& GetAnimationCache();
CExtensionFrameCache& GetExtensionFrameCache();

// The Mesh loader: the model with the animation list already in the Animation cache, or loaded
// with its own list, which then goes into the Animation cache when it has an animation.
bren::CModel LoadMeshEntry(const MeshCacheKey& key);
// The ExtensionFrame loader ("NotFound:" and the name thrown for a missing file).
bren::ref_object<bren::CExtensionFrames> LoadExtensionFrameEntry(const std::string& fileName);

// Names the caches, sets their capacities and loaders, and opens "rrpl.tbl" (a missing or
// damaged table throws "NotFound:" / "Failed Load:" with the name).
void InitVisualCaches();
void ClearVisualCaches();
void ClearMeshCache();

// A copy of the cached model (loaded on a miss); it stays usable after the cache drops it.
bren::CModel GetCachedModel(const std::string& modelFileName, const std::string& animationFileName);
// A new instance (nodes of its own) of the cached extension frame set.
bren::ref_object<bren::CExtensionFrames> GetCachedExtensionFrames(const std::string& fileName);

} // namespace thv
