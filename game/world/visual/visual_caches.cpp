/*
 * Keeps models, animation lists and extension frame sets in shared caches, so that visuals using
 * the same files share their data. InitVisualCaches has to run before the first lookup, because it
 * installs the loaders that fill the caches on a miss. The animation cache gets no loader:
 * LoadMeshEntry looks lists up there and adds new ones as a side effect of loading models.
 */
#include "game/world/visual/visual_caches.h"

#include "game/resource/media.h"
#include "game/world/visual/name_replace_table.h"

namespace thv {

namespace {

constexpr std::uint32_t kVisualCacheCapacity = 100;
// How far the caches may grow for a scene that uses more than they hold at first.
constexpr std::uint32_t kVisualCacheGrowthLimit = 1000;

} // namespace

// The caches are never destroyed: models and frame sets still held at exit would otherwise be
// released after the device and texture objects they refer to.
CMeshCache& GetMeshCache()
{
    static CMeshCache* cache = new CMeshCache();
    return *cache;
}

CAnimationCache& GetAnimationCache()
{
    static CAnimationCache* cache = new CAnimationCache();
    return *cache;
}

CExtensionFrameCache& GetExtensionFrameCache()
{
    static CExtensionFrameCache* cache = new CExtensionFrameCache();
    return *cache;
}

// Lets models that differ only in mesh share one animation list: the first one loads the list and
// stores it, the next one finds it and is created around it.
bren::CModel LoadMeshEntry(const MeshCacheKey& key)
{
    bren::ref_object<bren::CAnimationList> list;
    // Uses Find rather than Get because this cache has no loader; a miss is normal here and leads
    // to the full load below.
    if (!key.animation.empty())
        if (CAnimationCache::EntryRef hit = GetAnimationCache().Find(key.animation))
            list = hit->value;
    bren::CModel model;
    if (list) {
        model.CreateWithAnimationList(key.model, list, true, D3DPOOL_MANAGED);
        return model;
    }
    model.Create(key.model, key.animation, true, D3DPOOL_MANAGED);
    // A list without entries is not stored, so the next model that names the same animation file
    // loads it again.
    if (model.animationList && !model.animationList->entries.empty())
        GetAnimationCache().Insert(key.animation, model.animationList);
    return model;
}

bren::ref_object<bren::CExtensionFrames> LoadExtensionFrameEntry(const std::string& fileName)
{
    return bren::LoadExtensionFrames(fileName, nullptr, "exmdef");
}

void InitVisualCaches()
{
    CMeshCache& mesh = GetMeshCache();
    mesh.SetCapacity(kVisualCacheCapacity);
    mesh.SetGrowthLimit(kVisualCacheGrowthLimit);
    mesh.SetLoader(&LoadMeshEntry);
    mesh.SetName("Mesh");
    CAnimationCache& animation = GetAnimationCache();
    animation.SetCapacity(kVisualCacheCapacity);
    animation.SetGrowthLimit(kVisualCacheGrowthLimit);
    animation.SetName("Animation");
    CExtensionFrameCache& frames = GetExtensionFrameCache();
    frames.SetCapacity(kVisualCacheCapacity);
    frames.SetGrowthLimit(kVisualCacheGrowthLimit);
    frames.SetLoader(&LoadExtensionFrameEntry);
    frames.SetName("ExtensionFrame");
    // Comes last, so the caches are already configured if opening the table throws.
    LoadTableResource("rrpl.tbl", GetNameReplaceTable());
}

void ClearVisualCaches()
{
    GetMeshCache().Clear();
    GetAnimationCache().Clear();
    GetExtensionFrameCache().Clear();
}

void ClearMeshCache() { GetMeshCache().Clear(); }

bren::CModel GetCachedModel(const std::string& modelFileName, const std::string& animationFileName)
{
    return GetMeshCache().Get(MeshCacheKey{modelFileName, animationFileName});
}

bren::ref_object<bren::CExtensionFrames> GetCachedExtensionFrames(const std::string& fileName)
{
    // The cached set serves as a template. Handing it out directly would let two visuals move the
    // same nodes.
    bren::ref_object<bren::CExtensionFrames> set = GetExtensionFrameCache().Get(fileName);
    return set->CreateInstance();
}

} // namespace thv
