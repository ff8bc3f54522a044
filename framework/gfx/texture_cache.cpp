/*
 * Keeps textures shared by name: a request finds a cached record, or decodes the picture, builds a
 * Direct3D texture and files a record under the name. Handles hold a raw record pointer plus a use
 * count, while the map and the pending list own the records, so dropping the last handle frees
 * nothing until a collection or release runs. One lock guards the map, the pending list and the
 * hooks; decoding and texture creation take place outside it. Records replaced or evicted while in
 * use wait on the pending list.
 */
#include "framework/gfx/texture_cache.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_names.h"
#include "framework/gfx/image_plane.h"
#include "framework/gfx/tml.h"
#include "platform/d3dx/d3dx_tex.h"

namespace bren {

// Indexed by an 8-bit alpha, these give that alpha already moved to its place in a texel of the
// named format. They hold zeros until BuildAlphaTables has run.
std::uint32_t g_alphaTableA8R8G8B8[256];
std::uint16_t g_alphaTableA1R5G5B5[256];
std::uint16_t g_alphaTableA4R4G4B4[256];
std::uint16_t g_alphaTableA8R3G3B2[256];

namespace {

// The cache state in the order it is built (and the reverse of teardown).
struct TextureCache {
    CCriticalSection lock;
    // The owner of the cached records: a handle's use count does not keep a record alive by
    // itself, but it stops the collection from freeing it.
    std::map<std::string, TextureRecordRef> map;
    // Records no longer found by name that handles still point to. CollectTextures frees them once
    // their use count is zero.
    std::list<TextureRecordRef> pending;
    std::list<ref_object<CTextureHook>> hooks;
};

// The local static is built on first use, so code that runs before this file's globals are
// initialised can already use the cache.
TextureCache& Cache()
{
    static TextureCache* cache = new TextureCache(); // outlives handles destroyed at exit
    return *cache;
}

// Scoped ownership of the cache lock, released on exceptions too. InsertTextureInUse holds it
// while InsertTexture takes it again, so the lock must allow re-entry by the same thread.
class CacheLock {
public:
    CacheLock() { Cache().lock.Enter(); }
    ~CacheLock() { Cache().lock.Leave(); }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;
};

// Direct3D holds a reference to a texture bound to a stage, so without this a texture dropped from
// the cache would stay alive in the device. With no device there is nothing to unbind.
void UnbindStages()
{
    CD3D8& d3d = CD3D8::GetInstance();
    if (d3d.device.empty())
        return;
    for (DWORD stage = 0; stage < 8; ++stage)
        d3d.device->SetTexture(stage, nullptr);
}

// The kind's list entry for the flags, never past the end of a short list.
D3DFORMAT ChooseFormat(CD3D8& d3d, DWORD kind, DWORD flags)
{
    const std::vector<D3DFORMAT>* list = kind == 0 ? &d3d.opaqueFormats
                                         : kind == 1 ? &d3d.alphaFormats
                                         : kind == 2 ? &d3d.colorKeyFormats
                                                     : nullptr;
    if (!list || list->empty())
        return D3DFMT_UNKNOWN;
    if (list->size() >= 3)
        return d3d.GetTextureFormat(kind, flags);
    // Applies to lists of one or two entries. With two entries, compression allowed and flags
    // 0x82, the index is 2 and the clamp below brings it to 1; with compression not allowed, the
    // same flags give 1 directly, and flags 0x80 give 0.
    std::size_t index = (d3d.compressedFormatsAllowed && (flags & 0x80)) ? 2 : (flags & 0x02) ? 1 : 0;
    return (*list)[std::min(index, list->size() - 1)];
}

// Relaxed order is enough for an increment, but the caller must hold the cache lock or another use
// of the record; otherwise a collection could free it just before the count goes up.
void AddUse(CTextureRecord* record) { record->useCount.fetch_add(1, std::memory_order_relaxed); }

// Release order: the dropping thread's use of the texture comes before a collection frees it.
void DropUse(CTextureRecord* record) { record->useCount.fetch_sub(1, std::memory_order_acq_rel); }

} // namespace

// ---------------------------------------------------------------- handles

CTextureHandle::CTextureHandle(CTextureRecord* record) : record_(record)
{
    if (record_) {
        AddUse(record_);
        return;
    }
    // This handle's use is taken while the loader's handle still holds one: the record never
    // stands unused in between, where a collection would free it.
    const CTextureHandle empty = LoadTexture("", TEXTURE_FLAG_PLAIN, D3DPOOL_MANAGED, 1, 0);
    record_ = empty.record_;
    AddUse(record_);
}

CTextureHandle::CTextureHandle(const CTextureHandle& other) : record_(other.record_) { AddUse(record_); }

CTextureHandle& CTextureHandle::operator=(const CTextureHandle& other)
{
    // Handles on the same record, including self-assignment, need no count change. Otherwise the
    // new use is taken before the old one is dropped.
    if (record_ != other.record_) {
        AddUse(other.record_);
        DropUse(record_);
        record_ = other.record_;
    }
    return *this;
}

// Gives up the use and nothing more: the record stays cached with a count of zero, so a later
// request for the name can reuse it until a collection runs.
CTextureHandle::~CTextureHandle() { DropUse(record_); }

IDirect3DTexture8* CTextureHandle::GetTexture() const
{
    // A handle has a record but not necessarily a texture, as with the record made for an empty
    // name. Callers must expect null here, and D3DERR_INVALIDCALL from the three methods below.
    return record_->texture.empty() ? nullptr : record_->texture->Get();
}

HRESULT CTextureHandle::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const
{
    return record_->texture.empty() ? D3DERR_INVALIDCALL : record_->texture->GetLevelDesc(level, desc);
}

HRESULT CTextureHandle::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) const
{
    return record_->texture.empty() ? D3DERR_INVALIDCALL : record_->texture->LockRect(level, locked, rect, flags);
}

HRESULT CTextureHandle::UnlockRect(UINT level) const
{
    return record_->texture.empty() ? D3DERR_INVALIDCALL : record_->texture->UnlockRect(level);
}

// ---------------------------------------------------------------- cache primitives

CCriticalSection& TextureCacheLock() { return Cache().lock; }

// Returns an owning reference without counting a use, so a collection may still take the record
// out of the cache while the caller holds it.
TextureRecordRef FindTexture(const std::string& name)
{
    CacheLock lock;
    auto it = Cache().map.find(name);
    return it == Cache().map.end() ? TextureRecordRef() : it->second;
}

void InsertTexture(const std::string& name, const TextureRecordRef& record)
{
    CacheLock lock;
    TextureRecordRef& slot = Cache().map[name];
    // A record replaced while handles use it stays alive until they are gone.
    if (!slot.empty() && slot.get() != record.get() && slot->useCount > 0)
        Cache().pending.push_back(slot);
    slot = record;
}

// The handle is built inside the lock, so no collection can run between finding the record and
// counting the use.
std::optional<CTextureHandle> UseCachedTexture(const std::string& name)
{
    CacheLock lock;
    auto it = Cache().map.find(name);
    if (it == Cache().map.end())
        return std::nullopt;
    return std::optional<CTextureHandle>(std::in_place, it->second.get());
}

// Inserting and counting the first use form one step under the lock; with a gap between them, a
// collection on another thread would see a count of zero and erase the new record. The caller's
// reference is given up here, so `record` must not be used afterwards.
CTextureHandle InsertTextureInUse(const std::string& name, TextureRecordRef& record)
{
    CacheLock lock;
    InsertTexture(name, record);
    CTextureHandle handle(record.get());
    record.release(); // counts change only under the lock while the cache shares the record
    return handle;
}

std::size_t CachedTextureCount()
{
    CacheLock lock;
    return Cache().map.size();
}

std::size_t PendingTextureCount()
{
    CacheLock lock;
    return Cache().pending.size();
}

// ---------------------------------------------------------------- loading

CTextureHandle LoadTexture(const std::string& name, DWORD flags, D3DPOOL pool, UINT mipLevels, DWORD usage)
{
    std::string failure = "unknown:";
    try {
        // The name alone is the key: on a hit, the flags, pool, mip count and usage of this
        // request are ignored. The lock is not held between this lookup and the insertion, so two
        // threads that both miss each build a texture; the later insertion replaces the earlier
        // record, which InsertTexture parks on the pending list if it is in use.
        if (std::optional<CTextureHandle> found = UseCachedTexture(name))
            return *found;
        if (name.empty()) {
            // An empty name gets a cached record without a texture. The handle constructor falls
            // back on this when given a null record.
            TextureRecordRef record(new CTextureRecord());
            return InsertTextureInUse(name, record);
        }
        if (HasSuffixNoCase(name, ".tml")) {
            CTml tml;
            if (tml.Load(name))
                return BuildTmlTexture(tml, flags, pool, mipLevels, usage);
            failure = "Failed CTml::Load:";
        } else {
            ImagePlanesRef image = LoadImagePlanes(name, true, std::string(), true);
            CImagePlanes& planes = *image; // a missing image throws here
            TextureRecordRef record = MakeTextureRecord(
                name, planes.header, planes.GetColorPlane(), planes.colorPlane.size(), planes.GetBitCount() == 8,
                planes.GetAlphaPlane(), planes.alphaPlane.size(), planes.alphaKind, flags, pool, mipLevels, usage);
            if (!record.empty())
                return InsertTextureInUse(name, record);
            // MakeTextureRecord has already logged the failure, so this returns directly instead
            // of reaching the log line at the end. Exceptions and a failed CTml::Load do reach it.
            return CTextureHandle(nullptr);
        }
    } catch (...) {
        ReportCaughtException();
    }
    WriteLog(failure + name);
    return CTextureHandle(nullptr);
}

// Writes the planes as a complete TGA file in memory, or returns an empty vector when the input
// does not fit. A 2x2 picture at 24 bits without alpha takes 18 header bytes, 12 pixel bytes and
// 26 footer bytes, 56 in total.
std::vector<BYTE> BuildTgaImage(const std::vector<BYTE>& header, const BYTE* color, std::size_t colorSize,
                                bool eightBit, const BYTE* alpha, std::size_t alphaSize, BYTE alphaKind)
{
    std::vector<BYTE> out;
    if (alphaKind > ALPHA_KIND_COLOR_KEY || header.size() < kImageHeaderSize)
        return out;
    // TGA stores its dimensions in 16 bits, so the upper half is cut off: 70000 becomes 4464, and
    // 65536 becomes 0, which the pixel check below rejects.
    const std::uint32_t width = std::uint32_t(BitmapHeader::Get(header, BitmapHeader::biWidth)) & 0xFFFF;
    const std::uint32_t height = std::uint32_t(BitmapHeader::Get(header, BitmapHeader::biHeight)) & 0xFFFF;
    const std::size_t pixels = std::size_t(width) * height;
    const bool withAlpha = alphaKind != ALPHA_KIND_OPAQUE;
    // The planes must really hold the pixels the header promises.
    if (pixels == 0 || !color || colorSize < pixels * (eightBit ? 1 : 3) ||
        (withAlpha && (!alpha || alphaSize < pixels)))
        return out;
    // A palette image is kept as such only when opaque. With an alpha plane, the palette colours
    // are expanded to 32 bits per pixel so that each pixel can carry its own alpha.
    const bool mapped = eightBit && !withAlpha;
    const std::uint32_t depth = withAlpha ? 32 : (eightBit ? 8 : 24);
    out.assign(18, 0);
    out[1] = mapped ? 1 : 0;
    out[2] = mapped ? 1 : 2;
    if (mapped) {
        out[5] = 0x00;
        out[6] = 0x01; // 256 entries
        out[7] = 24;
    }
    out[12] = BYTE(width);
    out[13] = BYTE(width >> 8);
    out[14] = BYTE(height);
    out[15] = BYTE(height >> 8);
    out[16] = BYTE(depth);
    // The 0x20 bit says that the top row comes first, so the planes are copied in their own row
    // order without flipping; the low bits give 8 attribute bits.
    out[17] = 0x28;
    const BYTE* palette = header.data() + kBitmapInfoHeaderSize;
    if (mapped)
        for (int i = 0; i < 256; ++i)
            out.insert(out.end(), {palette[i * 4], palette[i * 4 + 1], palette[i * 4 + 2]});
    // Sized once and written in place: a start-up texture is tens of thousands of pixels.
    const std::size_t start = out.size();
    out.resize(start + pixels * (depth / 8));
    BYTE* to = out.data() + start;
    if (mapped) {
        std::memcpy(to, color, pixels);
    } else if (eightBit) {
        for (std::size_t i = 0; i < pixels; ++i, to += 4) {
            const BYTE* e = palette + std::size_t(color[i]) * 4;
            to[0] = e[0];
            to[1] = e[1];
            to[2] = e[2];
            to[3] = alpha[i];
        }
    } else {
        const std::size_t step = withAlpha ? 4 : 3;
        for (std::size_t i = 0; i < pixels; ++i, to += step) {
            const BYTE* p = color + i * 3;
            // The colour plane is ordered R, G, B and TGA wants B, G, R, so bytes 10 20 30 are
            // written as 30 20 10.
            to[0] = p[2];
            to[1] = p[1];
            to[2] = p[0];
            if (withAlpha)
                to[3] = alpha[i];
        }
    }
    out.reserve(out.size() + 26);
    // The TGA 2.0 footer: two 4-byte offsets of zero, for no extension or developer area, then the
    // 16-character signature, a full stop and a zero byte, 26 bytes together.
    out.insert(out.end(), 8, 0);
    const char footer[] = "TRUEVISION-XFILE.";
    out.insert(out.end(), footer, footer + 17);
    out.push_back(0);
    return out;
}

namespace {

// The planes' texels as ARGB rows, the same as BuildTgaImage's image decoded; false where it
// would be empty. The rows read the planes in place, so they must outlive `rows`.
bool PlaneRows(const std::vector<BYTE>& header, const BYTE* color, std::size_t colorSize, bool eightBit,
               const BYTE* alpha, std::size_t alphaSize, BYTE alphaKind, UINT& width, UINT& height,
               platform::d3dx::ArgbRowSource& rows)
{
    // These tests and the ones below mirror those in BuildTgaImage and must change together with
    // them, or the two would accept different pictures.
    if (alphaKind > ALPHA_KIND_COLOR_KEY || header.size() < kImageHeaderSize)
        return false;
    width = UINT(BitmapHeader::Get(header, BitmapHeader::biWidth)) & 0xFFFF;
    height = UINT(BitmapHeader::Get(header, BitmapHeader::biHeight)) & 0xFFFF;
    const std::size_t pixels = std::size_t(width) * height;
    const bool withAlpha = alphaKind != ALPHA_KIND_OPAQUE;
    if (pixels == 0 || !color || colorSize < pixels * (eightBit ? 1 : 3) || (withAlpha && (!alpha || alphaSize < pixels)))
        return false;
    const UINT w = width;
    if (eightBit) {
        // The palette's B, G, R entries as opaque ARGB, once.
        auto table = std::make_shared<std::array<std::uint32_t, 256>>();
        const BYTE* palette = header.data() + kBitmapInfoHeaderSize;
        for (std::size_t i = 0; i < 256; ++i)
            (*table)[i] = 0xFF000000u | std::uint32_t(palette[i * 4 + 2]) << 16 | std::uint32_t(palette[i * 4 + 1]) << 8 |
                          palette[i * 4];
        // The table is captured as a shared pointer, so it outlives this call and copies of the
        // row source share one table instead of 256 entries each.
        rows = [table, color, alpha, w, withAlpha](UINT y, std::uint32_t* out) {
            const BYTE* c = color + std::size_t(y) * w;
            if (!withAlpha) {
                for (UINT x = 0; x < w; ++x)
                    out[x] = (*table)[c[x]];
                return;
            }
            // The table entries are opaque, so their top byte is cleared before the plane's alpha
            // goes in: 0xFF102030 with alpha 0x80 becomes 0x80102030.
            const BYTE* a = alpha + std::size_t(y) * w;
            for (UINT x = 0; x < w; ++x)
                out[x] = ((*table)[c[x]] & 0x00FFFFFFu) | std::uint32_t(a[x]) << 24;
        };
        return true;
    }
    // R, G, B and the next texel's first byte in one load (never past the row's end).
    const auto fill = [w](const BYTE* p, std::uint32_t* out, auto alphaOf) {
        UINT x = 0;
        if constexpr (std::endian::native == std::endian::little)
            for (; x + 1 < w; ++x, p += 3) {
                std::uint32_t v;
                std::memcpy(&v, p, 4);
                out[x] = (__builtin_bswap32(v) >> 8) | alphaOf(x);
            }
        for (; x < w; ++x, p += 3)
            out[x] = alphaOf(x) | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    };
    if (!withAlpha) {
        rows = [color, w, fill](UINT y, std::uint32_t* out) {
            fill(color + std::size_t(y) * w * 3, out, [](UINT) { return 0xFF000000u; });
        };
        return true;
    }
    rows = [color, alpha, w, fill](UINT y, std::uint32_t* out) {
        const BYTE* a = alpha + std::size_t(y) * w;
        fill(color + std::size_t(y) * w * 3, out, [a](UINT x) { return std::uint32_t(a[x]) << 24; });
    };
    return true;
}

} // namespace

// The record is cached without a use, so a collection may drop it from the map; the returned
// reference still keeps the object itself alive.
TextureRecordRef CreateTextureFromPlanes(const std::string& name, const std::vector<BYTE>& header, const BYTE* color,
                                         std::size_t colorSize, bool eightBit, const BYTE* alpha,
                                         std::size_t alphaSize, BYTE alphaKind, DWORD flags, D3DPOOL pool,
                                         UINT mipLevels, DWORD usage)
{
    TextureRecordRef record = MakeTextureRecord(name, header, color, colorSize, eightBit, alpha, alphaSize,
                                                alphaKind, flags, pool, mipLevels, usage);
    if (!record.empty())
        InsertTexture(name, record);
    return record;
}

// Builds a record without caching it. A failed creation is logged and gives an empty reference,
// while an alpha kind above ALPHA_KIND_COLOR_KEY throws.
TextureRecordRef MakeTextureRecord(const std::string& name, const std::vector<BYTE>& header, const BYTE* color,
                                   std::size_t colorSize, bool eightBit, const BYTE* alpha, std::size_t alphaSize,
                                   BYTE alphaKind, DWORD flags, D3DPOOL pool, UINT mipLevels, DWORD usage)
{
    // The hooks are copied under the lock and run outside it, oldest first. A hook may therefore
    // push or pop hooks without disturbing this loop, and the copied references keep the popped
    // ones alive until it ends.
    std::list<ref_object<CTextureHook>> hooks;
    {
        CacheLock lock;
        hooks = Cache().hooks;
    }
    for (auto& hook : hooks)
        hook->Adjust(flags, pool, mipLevels, usage);
    CD3D8& d3d = CD3D8::GetInstance();
    const D3DFORMAT format = ChooseFormat(d3d, alphaKind, flags);
    if (alphaKind > ALPHA_KIND_COLOR_KEY)
        throw Common::CNullPointerException("null");
    const std::int32_t width = BitmapHeader::Get(header, BitmapHeader::biWidth);
    const std::int32_t height = BitmapHeader::Get(header, BitmapHeader::biHeight);
    platform::d3dx::ArgbRowSource rows;
    UINT planeWidth = 0, planeHeight = 0;
    const bool readable =
        PlaneRows(header, color, colorSize, eightBit, alpha, alphaSize, alphaKind, planeWidth, planeHeight, rows);
    IDirect3DTexture8* texture = nullptr;
    // The system-memory flag overrides the requested pool for creation only. The record keeps the
    // requested pool, which CommitTexture uses later to create the final texture.
    D3DPOOL creationPool = (flags & TEXTURE_FLAG_SYSTEMMEM) ? D3DPOOL_SYSTEMMEM : pool;
    if (creationPool == kDefaultTexturePool)
        creationPool = d3d.geometryPool;
    if (readable && !d3d.device.empty()) {
        const UINT w = d3d.ClampTextureWidth(UINT(width) & 0xFFFF);
        const UINT h = d3d.ClampTextureHeight(UINT(height) & 0xFFFF);
        if (FAILED(platform::d3dx::CreateTextureFromRows(d3d.GetDevice(), planeWidth, planeHeight, rows, w, h,
                                                         mipLevels, usage, format, creationPool,
                                                         D3DX_FILTER_TRIANGLE, &texture)))
            texture = nullptr;
    }
    if (!texture) {
        WriteLog(FormatString("Failed CreateTexture:%s %dx%d %s", name.c_str(), width, height, FormatName(format)));
        return TextureRecordRef();
    }
    TextureRecordRef record(new CTextureRecord());
    record->name = name;
    record->texture = WrapTexture(texture, creationPool);
    // The size recorded is the picture's own from the header, not the w and h clamped for the
    // device, so it may differ from the size of the texture.
    record->width = width;
    record->height = height;
    // Only the low eight bits are kept. CommitTexture tests TEXTURE_FLAG_SYSTEMMEM in this byte,
    // so that flag must fit in it.
    record->flags = BYTE(flags);
    record->pool = std::int32_t(pool);
    return record;
}

// ---------------------------------------------------------------- collection and release

void CollectTextures(int mode)
{
    CacheLock lock;
    TextureCache& c = Cache();
    c.pending.remove_if([](const TextureRecordRef& r) { return r->useCount == 0; });
    UnbindStages();
    for (auto it = c.map.begin(); it != c.map.end();) {
        if (it->second->useCount == 0) {
            it = c.map.erase(it);
        } else if (mode == 1) {
            // The record must outlive its texture here because handles still point to it, so it
            // moves to the pending list before its map entry is erased. A later collection frees
            // it once those handles are gone.
            it->second->texture.release();
            c.pending.push_back(it->second);
            it = c.map.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {

// Frees the cached record when no handle uses it; false when it is in use or not cached.
bool FreeIfUnused(const CTextureRecord* record)
{
    CacheLock lock;
    TextureCache& c = Cache();
    // Searches by record and not by name, because another record may since have been stored under
    // the same name. The argument is compared as an address and not dereferenced, which
    // DropTexture relies on.
    for (auto it = c.map.begin(); it != c.map.end(); ++it) {
        if (it->second.get() != record)
            continue;
        if (it->second->useCount > 0)
            return false;
        UnbindStages();
        c.map.erase(it);
        return true;
    }
    return false;
}

} // namespace

bool ReleaseTexture(const CTextureHandle& handle) { return FreeIfUnused(handle.GetRecord()); }

bool DropTexture(CTextureHandle& handle)
{
    const CTextureRecord* record = handle.GetRecord();
    if (!record || record->name.empty())
        return false;
    // The handle's own use has to go first, since FreeIfUnused refuses a record in use. The name
    // was read above while that use still protected the record.
    handle = CTextureHandle();
    return FreeIfUnused(record);
}

int ReleaseTextures(std::list<CTextureHandle*>& handles)
{
    if (handles.empty())
        return 0;
    CacheLock lock;
    TextureCache& c = Cache();
    UnbindStages();
    int count = 0;
    for (auto it = c.map.begin(); it != c.map.end();) {
        bool erased = false;
        for (auto h = handles.begin(); h != handles.end(); ++h) {
            CTextureRecord* record = *h ? (*h)->GetRecord() : nullptr;
            if (!record) {
                handles.erase(h);
                break;
            }
            if (record == it->second.get()) {
                handles.erase(h);
                if (record->useCount <= 0) {
                    it = c.map.erase(it);
                    erased = true;
                    ++count;
                }
                break;
            }
        }
        if (!erased)
            ++it;
    }
    return count;
}

// ---------------------------------------------------------------- named, registered, committed

CTextureHandle RegisterTexture(const std::string& name, const ref_object<CTexture>& texture)
{
    // The size comes from the top level. A missing texture, or a failed query, still gets
    // registered, with a size of 0 by 0.
    D3DSURFACE_DESC desc{};
    std::int32_t width = 0, height = 0;
    if (!texture.empty() && texture->Get() && SUCCEEDED(texture->GetLevelDesc(0, &desc))) {
        width = std::int32_t(desc.Width);
        height = std::int32_t(desc.Height);
    }
    TextureRecordRef record(new CTextureRecord());
    record->name = name;
    record->texture = texture;
    record->width = width;
    record->height = height;
    return InsertTextureInUse(name, record);
}

CTextureHandle CreateNamedTexture(const std::string& name, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                  UINT mipLevels, DWORD usage)
{
    // A texture already cached under this name is returned as it is, even if its size or format
    // differs from the request.
    if (std::optional<CTextureHandle> found = UseCachedTexture(name))
        return *found;
    return RegisterTexture(name, CreateTextureResource(width, height, format, pool, mipLevels, usage));
}

bool CommitTexture(const CTextureHandle& handle)
{
    CTextureRecord* record = handle.GetRecord();
    if (!(record->flags & TEXTURE_FLAG_SYSTEMMEM) || record->texture.empty() || !record->texture->Get())
        return false;
    // Keeps the system-memory texture alive as the source of the copy after the record has
    // switched to the new one.
    ref_object<CTexture> old = record->texture;
    D3DSURFACE_DESC desc{};
    if (FAILED(old->GetLevelDesc(0, &desc)))
        return false;
    bool resized = false;
    ref_object<CTexture> made =
        CreateTextureResource(desc.Width, desc.Height, desc.Format, D3DPOOL(record->pool), old->GetLevelCount(),
                              desc.Usage);
    if (made.empty() || !made->Get()) {
        // The exact size is tried first; this second attempt lets the size change to one the
        // device accepts, and `resized` notes whether it did.
        UINT w = desc.Width, h = desc.Height;
        made = CreateFittedTextureResource(&w, &h, desc.Format, D3DPOOL(record->pool), old->GetLevelCount(),
                                           desc.Usage);
        if (!made.empty() && made->Get()) {
            D3DSURFACE_DESC fitted{};
            if (SUCCEEDED(made->GetLevelDesc(0, &fitted)))
                resized = fitted.Width != desc.Width || fitted.Height != desc.Height;
        }
    }
    // Both creations failed: the system-memory texture stays usable.
    if (made.empty() || !made->Get())
        return false;
    {
        CacheLock lock;
        record->texture = made;
        // With the flag cleared, a second call for the same record returns false at the first test
        // instead of copying again.
        record->flags = BYTE(record->flags & ~TEXTURE_FLAG_SYSTEMMEM);
    }
    ref_object<IDirect3DSurface8> to, from;
    if (FAILED(made->GetSurfaceLevel(0, to)) || FAILED(old->GetSurfaceLevel(0, from)))
        return false;
    CD3D8& d3d = CD3D8::GetInstance();
    // CopyRects cannot scale, so it is tried only for equal sizes. If it fails, or the size
    // changed, D3DX copies the surface with a triangle filter.
    if (!resized && SUCCEEDED(d3d.GetDevice()->CopyRects(from.get(), nullptr, 0, to.get(), nullptr)))
        return true;
    return SUCCEEDED(D3DXLoadSurfaceFromSurface(to.get(), nullptr, nullptr, from.get(), nullptr, nullptr,
                                                D3DX_FILTER_TRIANGLE, 0));
}

// ---------------------------------------------------------------- hooks and alpha tables

void PushTextureHook(const ref_object<CTextureHook>& hook)
{
    CacheLock lock;
    Cache().hooks.push_back(hook);
}

// Takes off the hook pushed last, so nested users must pop in reverse order of pushing. With no
// hooks it returns an empty reference.
ref_object<CTextureHook> PopTextureHook()
{
    CacheLock lock;
    if (Cache().hooks.empty())
        return ref_object<CTextureHook>();
    ref_object<CTextureHook> last = Cache().hooks.back();
    Cache().hooks.pop_back();
    return last;
}

void BuildAlphaTables()
{
    // The multiplications are shifts by 24 or 8 bits, and the masks keep the bits that the format
    // has room for. Alpha 0x7F gives 0x7F000000, 0x0000, 0x7000 and 0x7F00; alpha 0x80 gives
    // 0x80000000 and then 0x8000 three times.
    for (std::uint32_t a = 0; a < 256; ++a) {
        g_alphaTableA8R8G8B8[a] = a * 0x1000000u;
        g_alphaTableA1R5G5B5[a] = std::uint16_t((a & 0x80) * 0x100);
        g_alphaTableA4R4G4B4[a] = std::uint16_t((a & 0xF0) * 0x100);
        g_alphaTableA8R3G3B2[a] = std::uint16_t(a * 0x100);
    }
}

} // namespace bren

namespace bren {

// Hands the device class its two texture steps as callbacks, so it must run before the device
// needs them. Collection is installed with mode 1, which strips textures from records in use as
// well.
void InstallTextureCacheSteps()
{
    CD3D8::Extensions().buildAlphaTables = &BuildAlphaTables;
    CD3D8::Extensions().collectTextures = [] { CollectTextures(1); };
}

} // namespace bren
