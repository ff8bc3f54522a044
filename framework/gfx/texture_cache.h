#pragma once
// The process-wide texture cache: textures by name (the empty texture, ".tml" descriptions,
// pack entries, BMP files, solid colours), counted handles, collection passes, textures made
// blank or handed in under a name, and system-memory textures committed later.
#include <atomic>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/lock.h"
#include "framework/core/ref_object.h"
#include "framework/gfx/d3d_resource.h"
#include "platform/d3d8/d3d8.h"

namespace bren {

// Load flags (low byte kept).
inline constexpr DWORD TEXTURE_FLAG_PLAIN = 0x01;
inline constexpr DWORD TEXTURE_FLAG_REDUCED = 0x02;
inline constexpr DWORD TEXTURE_FLAG_SYSTEMMEM = 0x40;
inline constexpr DWORD TEXTURE_FLAG_COMPRESSED = 0x80;

inline constexpr D3DPOOL kDefaultTexturePool = 0x7FFFFFFF;

struct CTextureRecord {
    // Counted without the cache lock: a handle is copied and dropped for every sprite drawn. A
    // handle only ever copies a use it holds, so no count rises from 0 but under the lock.
    std::atomic<std::int32_t> useCount{0};
    std::string name;
    ref_object<CTexture> texture;
    std::int32_t width = 0;
    std::int32_t height = 0;
    BYTE flags = 0;
    std::int32_t pool = std::int32_t(kDefaultTexturePool);
};

using TextureRecordRef = ref_object<CTextureRecord>;

class CTextureHandle {
public:
    // Null means the empty texture.
    CTextureHandle(CTextureRecord* record = nullptr);
    CTextureHandle(const CTextureHandle& other);
    CTextureHandle& operator=(const CTextureHandle& other);
    ~CTextureHandle();

    CTextureRecord* GetRecord() const { return record_; }
    IDirect3DTexture8* GetTexture() const;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) const;
    HRESULT UnlockRect(UINT level) const;

private:
    CTextureRecord* record_;
};

class CTextureHook {
public:
    virtual ~CTextureHook() = default;
    virtual void Adjust(DWORD& flags, D3DPOOL& pool, UINT& mipLevels, DWORD& usage) = 0;
};

CTextureHandle LoadTexture(const std::string& name, DWORD flags, D3DPOOL pool, UINT mipLevels, DWORD usage);
// Mode 1 flushes every texture, mode 2 drops those no handle refers to.
void CollectTextures(int mode);
bool ReleaseTexture(const CTextureHandle& handle);
// Removes the entries the handles point to that no handle uses; the list loses the elements
// it matched (and those without a record). Returns the entries removed.
int ReleaseTextures(std::list<CTextureHandle*>& handles);
// Lets go of the handle's texture (the handle becomes the empty texture) and frees the texture
// at once when no other handle uses it; the empty texture always stays. True when freed.
bool DropTexture(CTextureHandle& handle);
CTextureHandle CreateNamedTexture(const std::string& name, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                  UINT mipLevels, DWORD usage);
CTextureHandle RegisterTexture(const std::string& name, const ref_object<CTexture>& texture);
bool CommitTexture(const CTextureHandle& handle);

void PushTextureHook(const ref_object<CTextureHook>& hook);
ref_object<CTextureHook> PopTextureHook();

// Cache primitives; each holds the cache lock for its own duration. A record's counts change
// only under that lock once the cache shares it, so loaders use the two "in use" forms, which
// look up or insert and take the handle's use in one locked step; a collection between the two
// would free the record. FindTexture hands out a counted copy (one thread: tests, diagnostics).
TextureRecordRef FindTexture(const std::string& name);
std::optional<CTextureHandle> UseCachedTexture(const std::string& name);
// A replaced record still in use waits on the pending list until a collection.
void InsertTexture(const std::string& name, const TextureRecordRef& record);
// Inserts and returns a handle to the record; the caller's reference is dropped in that step.
CTextureHandle InsertTextureInUse(const std::string& name, TextureRecordRef& record);
CCriticalSection& TextureCacheLock();
// Entries in the map and records waiting on the pending list (tests, diagnostics).
std::size_t CachedTextureCount();
std::size_t PendingTextureCount();

// Alpha lookup tables by alpha byte, filled by BuildAlphaTables.
extern std::uint32_t g_alphaTableA8R8G8B8[256];
extern std::uint16_t g_alphaTableA1R5G5B5[256];
extern std::uint16_t g_alphaTableA4R4G4B4[256];
extern std::uint16_t g_alphaTableA8R3G3B2[256];
void BuildAlphaTables();
// Hooks the cache into the device's start-up (alpha tables) and termination (flush, mode 1).
void InstallTextureCacheSteps();

// The uncompressed TGA file image of planes: 8-bit indices (kind 0) keep the palette as colour
// map, otherwise 24-bit (kind 0) or 32-bit pixels with the alpha plane. Empty for an alpha kind
// other than 0, 1 or 2, a size outside 1..65535, or planes shorter than the size needs.
std::vector<BYTE> BuildTgaImage(const std::vector<BYTE>& header, const BYTE* color, std::size_t colorSize,
                                bool eightBit, const BYTE* alpha, std::size_t alphaSize, BYTE alphaKind);

// The record of a texture made from planes, not yet in the cache; empty (logged) on failure.
TextureRecordRef MakeTextureRecord(const std::string& name, const std::vector<BYTE>& header, const BYTE* color,
                                   std::size_t colorSize, bool eightBit, const BYTE* alpha, std::size_t alphaSize,
                                   BYTE alphaKind, DWORD flags, D3DPOOL pool, UINT mipLevels, DWORD usage);
// The same, inserted into the cache.
TextureRecordRef CreateTextureFromPlanes(const std::string& name, const std::vector<BYTE>& header, const BYTE* color,
                                         std::size_t colorSize, bool eightBit, const BYTE* alpha,
                                         std::size_t alphaSize, BYTE alphaKind, DWORD flags, D3DPOOL pool,
                                         UINT mipLevels, DWORD usage);

} // namespace bren
