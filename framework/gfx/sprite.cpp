/*
 * Collects textured screen rectangles and draws them together. A sprite's draw methods work out
 * its four vertices and call Submit, which stores a copy in the sprite's batch, or in layers
 * sorted by mode and texture while a queue is open. FlushSprites goes through the batches by
 * ascending key, fills a shared dynamic vertex buffer chunk by chunk and draws neighbours of equal
 * mode and texture in one call. All of this shares one process-wide state without a lock.
 * InitSpriteSystem must run first, since a flush without the vertex buffer discards the sprites.
 */
#include "framework/gfx/sprite.h"

#include <cstring>
#include <utility>
#include <vector>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_copy.h"
#include "framework/gfx/dynamic_buffer.h"
#include "framework/gfx/glyph_cache.h"
#include "framework/gfx/render_mode.h"
#include "framework/gfx/state_block.h"
#include "platform/d3dx/d3dx_math.h"

namespace bren {

namespace {

// The sprites of one render mode by texture, the textures in the order of their first sprite
// (not by address, so that overlapping sprites draw the same from run to run).
using SpriteLayer = std::vector<std::pair<IDirect3DTexture8*, std::vector<CSprite2D>>>;

std::vector<CSprite2D>& SpritesOf(SpriteLayer& layer, IDirect3DTexture8* texture)
{
    for (auto& [tex, sprites] : layer)
        if (tex == texture)
            return sprites;
    return layer.emplace_back(texture, std::vector<CSprite2D>()).second;
}

struct SpriteState {
    // Sprites keep pointers to these batches, so the container must be one whose elements stay
    // put; a map does that, a vector would not.
    std::map<int, SpriteBatch> batches;
    // Null while sprites go to their own batches; otherwise the batch that EndSpriteQueue fills.
    SpriteBatch* queueTarget = nullptr;
    std::vector<SpriteLayer> layers;
    ScreenScale scale;
    CDynamicVertexBuffer buffer{ref_object<CVertexBuffer>(), kSpriteFvf, 0, 0};
};

SpriteState& State()
{
    // One per process as the device is, and never destroyed: the device's managed objects (this
    // file's resource among them) are destroyed at exit after any function-local static.
    static SpriteState* state = new SpriteState;
    return *state;
}

} // namespace

SpriteBatch* GetSpriteBatch(int key)
{
    auto [it, inserted] = State().batches.try_emplace(key);
    if (inserted)
        it->second.key = key;
    return &it->second;
}

ScreenScale& GetScreenScale() { return State().scale; }

CDynamicVertexBuffer& GetSpriteVertexBuffer() { return State().buffer; }

// ---------------------------------------------------------------------------------------------

CSprite2D::CSprite2D(int m, int batchKey) { Init(m, batchKey); }

CSprite2D::CSprite2D(const CTextureHandle& t, int m, int batchKey) : texture(t) { Init(m, batchKey); }

CSprite2D CSprite2D::Load(const std::string& name, DWORD option1, int m, int batchKey, D3DPOOL option2, UINT option3)
{
    CTextureHandle handle = LoadTexture(name, option1, option2, option3, 0);
    return CSprite2D(handle, m, batchKey);
}

void CSprite2D::LoadNamed(const std::string& name)
{
    *this = Load(name, TEXTURE_FLAG_REDUCED, 1, 0, static_cast<D3DPOOL>(1), 1);
}

void CSprite2D::Init(int m, int batchKey)
{
    std::memset(vertices, 0, sizeof(vertices));
    // Corner order is top-left, top-right, bottom-left, bottom-right; the UV, flip and triangle
    // code below relies on it.
    static const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        vertices[i].z = 1.0f;
        vertices[i].rhw = 1.0f;
        vertices[i].diffuse = 0xFFFFFFFFu;
        vertices[i].u = uv[i][0];
        vertices[i].v = uv[i][1];
    }
    mode = m;
    batch = GetSpriteBatch(batchKey);
}

void CSprite2D::SetBatch(int key) { batch = GetSpriteBatch(key); }

int CSprite2D::GetBatchKey() const
{
    if (!batch)
        throw Common::CNullPointerException("null");
    return batch->key;
}

void CSprite2D::SetColor(D3DCOLOR colour, int corner)
{
    // A corner outside 0..3, such as -1, selects all four.
    for (int i = 0; i < 4; ++i)
        if (corner < 0 || corner > 3 || corner == i)
            vertices[i].diffuse = colour;
}

void CSprite2D::SetAlpha(BYTE alpha, int corner)
{
    // Only the top byte changes: alpha 0x80 turns 0xFF102030 into 0x80102030.
    for (int i = 0; i < 4; ++i)
        if (corner < 0 || corner > 3 || corner == i)
            vertices[i].diffuse = (vertices[i].diffuse & 0x00FFFFFFu) | (DWORD(alpha) << 24);
}

void CSprite2D::SetRgb(DWORD rgb, int corner)
{
    for (int i = 0; i < 4; ++i)
        if (corner < 0 || corner > 3 || corner == i)
            vertices[i].diffuse = (vertices[i].diffuse & 0xFF000000u) | (rgb & 0x00FFFFFFu);
}

void CSprite2D::SetScreenRect(float x, float y, float w, float h)
{
    const float x0 = x - 0.5f, y0 = y - 0.5f;
    const float x1 = x0 + w, y1 = y0 + h;
    vertices[0].x = x0, vertices[0].y = y0;
    vertices[1].x = x1, vertices[1].y = y0;
    vertices[2].x = x0, vertices[2].y = y1;
    vertices[3].x = x1, vertices[3].y = y1;
}

void CSprite2D::SetUV(float uLeft, float vTop, float uRight, float vBottom)
{
    vertices[0].u = uLeft, vertices[0].v = vTop;
    vertices[1].u = uRight, vertices[1].v = vTop;
    vertices[2].u = uLeft, vertices[2].v = vBottom;
    vertices[3].u = uRight, vertices[3].v = vBottom;
}

// Converts texels to texture coordinates: on a texture 128 wide, sx 32 and sw 64 give U 0.25 to
// 0.75. Without a record, or with a width of 0, the coordinates stay as they were.
void CSprite2D::SetSourceRect(float sx, float sy, float sw, float sh)
{
    const CTextureRecord* record = texture.GetRecord();
    const float W = record ? float(record->width) : 0.0f;
    const float H = record ? float(record->height) : 0.0f;
    if (W == 0.0f)
        return;
    SetUV(sx / W, sy / H, (sx + sw) / W, (sy + sh) / H);
}

// Swaps the coordinates now in the vertices, so it must follow SetUV or SetSourceRect, which would
// overwrite its effect.
void CSprite2D::Flip(bool flipH, bool flipV)
{
    if (flipH) {
        std::swap(vertices[0].u, vertices[1].u);
        std::swap(vertices[2].u, vertices[3].u);
    }
    if (flipV) {
        std::swap(vertices[0].v, vertices[2].v);
        std::swap(vertices[1].v, vertices[3].v);
    }
}

void CSprite2D::SaveUV(float (&uv)[8]) const
{
    for (int i = 0; i < 4; ++i) {
        uv[2 * i] = vertices[i].u;
        uv[2 * i + 1] = vertices[i].v;
    }
}

void CSprite2D::RestoreUV(const float (&uv)[8])
{
    for (int i = 0; i < 4; ++i) {
        vertices[i].u = uv[2 * i];
        vertices[i].v = uv[2 * i + 1];
    }
}

namespace {

// Multiplies a virtual-screen rectangle by the current screen factors.
void ScaleToScreen(float& x, float& y, float& w, float& h)
{
    const ScreenScale& s = State().scale;
    x *= s.scaleX, w *= s.scaleX, y *= s.scaleY, h *= s.scaleY;
}

// Cuts a span [pos, pos + size) to [low, high); the cut at the low side goes to `front`, the one
// at the high side to `back`. False when nothing is left.
bool ClipSpan(float& pos, float& size, float low, float high, float& front, float& back)
{
    // Span -10 with size 50 cut to [0, 30) gives front 10, back 10, pos 0 and size 30.
    front = back = 0.0f;
    if (pos < low) {
        front = low - pos;
        pos = low;
        size -= front;
    }
    if (pos + size > high) {
        back = pos + size - high;
        size -= back;
    }
    return size > 0.0f;
}

} // namespace

void CSprite2D::Draw(float x, float y, float w, float h, const RECT* clip, bool scale)
{
    if (mode == kHiddenRenderMode)
        return;
    // The clip rectangle is in the caller's units, so cutting comes before scaling. Without a
    // clip, sizes are not checked.
    if (clip) {
        if (w <= 0.0f || h <= 0.0f)
            return;
        float f, b;
        if (!ClipSpan(x, w, float(clip->left), float(clip->right), f, b))
            return;
        if (!ClipSpan(y, h, float(clip->top), float(clip->bottom), f, b))
            return;
    }
    if (scale)
        ScaleToScreen(x, y, w, h);
    SetScreenRect(x, y, w, h);
    Submit();
}

// Shows the texture at one texel per unit, before any screen scaling: the width and height serve
// as the source size too.
void CSprite2D::DrawPart(float x, float y, float w, float h, float srcX, float srcY, const RECT* clip, bool scale)
{
    if (mode == kHiddenRenderMode)
        return;
    if (clip) {
        if (w <= 0.0f || h <= 0.0f)
            return;
        float f, b;
        if (!ClipSpan(x, w, float(clip->left), float(clip->right), f, b))
            return;
        // A cut on the left moves the source start by the same amount: against a clip at 0, x -8
        // with srcX 16 becomes x 0 with srcX 24. A cut on the right needs no step here, as the
        // smaller w also narrows the source.
        srcX += f;
        if (!ClipSpan(y, h, float(clip->top), float(clip->bottom), f, b))
            return;
        srcY += f;
    }
    // The sprite's own coordinates are set aside and put back after Submit, whose stored copy
    // keeps the temporary ones.
    float uv[8];
    SaveUV(uv);
    SetSourceRect(srcX, srcY, w, h);
    if (scale)
        ScaleToScreen(x, y, w, h);
    SetScreenRect(x, y, w, h);
    Submit();
    RestoreUV(uv);
}

void CSprite2D::DrawStretched(float x, float y, float w, float h, float srcX, float srcY, float srcW, float srcH,
                              const RECT* clip, bool flipH, bool flipV, bool scale)
{
    if (mode == kHiddenRenderMode)
        return;
    if (clip) {
        if (w <= 0.0f || h <= 0.0f)
            return;
        // Texels per unit, taken before ClipSpan shrinks w and h; the size check above keeps the
        // divisors from being zero. With w 100 and srcW 50 the ratio is 0.5, so cutting 20 on the
        // left moves srcX by 10 and leaves srcW 40.
        const float rx = srcW / w, ry = srcH / h;
        float f, b;
        if (!ClipSpan(x, w, float(clip->left), float(clip->right), f, b))
            return;
        srcX += f * rx;
        srcW -= f * rx + b * rx;
        if (!ClipSpan(y, h, float(clip->top), float(clip->bottom), f, b))
            return;
        srcY += f * ry;
        srcH -= f * ry + b * ry;
        if (srcW <= 0.0f || srcH <= 0.0f)
            return;
    }
    float uv[8];
    SaveUV(uv);
    SetSourceRect(srcX, srcY, srcW, srcH);
    Flip(flipH, flipV);
    if (scale)
        ScaleToScreen(x, y, w, h);
    SetScreenRect(x, y, w, h);
    Submit();
    RestoreUV(uv);
}

void CSprite2D::DrawUV(float x, float y, float w, float h, float uLeft, float vTop, float uRight, float vBottom,
                       bool checkSize, bool flipH, bool flipV, bool scale)
{
    if (mode == kHiddenRenderMode)
        return;
    if (checkSize && (w <= 0.0f || h <= 0.0f))
        return;
    float uv[8];
    SaveUV(uv);
    SetUV(uLeft, vTop, uRight, vBottom);
    Flip(flipH, flipV);
    if (scale)
        ScaleToScreen(x, y, w, h);
    SetScreenRect(x, y, w, h);
    Submit();
    RestoreUV(uv);
}

void CSprite2D::Transform(float x, float y, float w, float h, const D3DMATRIX& matrix, bool scale)
{
    const ScreenScale& s = State().scale;
    if (scale)
        ScaleToScreen(x, y, w, h);
    D3DXMATRIX m;
    static_cast<D3DMATRIX&>(m) = matrix;
    m._41 *= s.scaleX;
    m._42 *= s.scaleY;
    // The corners lie around the origin, -32 to 32 for a w of 64, so the matrix works about the
    // sprite's centre, and x and y are added afterwards as that centre's position.
    const float corners[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}};
    for (int i = 0; i < 4; ++i) {
        D3DXVECTOR3 in(corners[i][0], corners[i][1], 0.0f);
        D3DXVECTOR4 out;
        D3DXVec3Transform(&out, &in, &m);
        vertices[i].x = out.x + x;
        vertices[i].y = out.y + y;
    }
}

void CSprite2D::DrawTransformed(float x, float y, float w, float h, float srcX, float srcY, float srcW, float srcH,
                                const D3DMATRIX& matrix, bool scale)
{
    if (mode == kHiddenRenderMode)
        return;
    float uv[8];
    SaveUV(uv);
    SetSourceRect(srcX, srcY, srcW, srcH);
    Transform(x, y, w, h, matrix, scale);
    Submit();
    RestoreUV(uv);
}

void CSprite2D::DrawTransformedUV(float x, float y, float w, float h, float uLeft, float vTop, float uRight,
                                  float vBottom, const D3DMATRIX& matrix, bool scale)
{
    if (mode == kHiddenRenderMode)
        return;
    float uv[8];
    SaveUV(uv);
    SetUV(uLeft, vTop, uRight, vBottom);
    Transform(x, y, w, h, matrix, scale);
    Submit();
    RestoreUV(uv);
}

void CSprite2D::Submit()
{
    SpriteState& st = State();
    // The offset is added in place, so positions must be computed anew before each Submit; a
    // second call on the same values would shift the sprite twice.
    for (auto& v : vertices) {
        v.x += st.scale.offsetX;
        v.y += st.scale.offsetY;
    }
    if (!st.queueTarget) {
        if (!batch)
            throw Common::CNullPointerException("null");
        // A copy is stored, so the caller may change or reuse the sprite before the flush.
        batch->sprites.push_back(*this);
        return;
    }
    // Modes outside the six layers cannot be sorted; they go straight to the target batch.
    if (mode < 0 || std::size_t(mode) >= st.layers.size()) {
        st.queueTarget->sprites.push_back(*this);
        return;
    }
    SpritesOf(st.layers[std::size_t(mode)], texture.GetTexture()).push_back(*this);
}

// ---------------------------------------------------------------------------------------------

int BeginSpriteQueue(int key)
{
    SpriteState& st = State();
    // Calling this while a queue is open only changes the target: sprites already in the layers
    // end up in the new batch.
    st.queueTarget = GetSpriteBatch(key);
    if (st.layers.size() < kRenderModeCount)
        st.layers.resize(kRenderModeCount);
    return 0;
}

int EndSpriteQueue()
{
    SpriteState& st = State();
    if (st.queueTarget) {
        // Moves sprites out by ascending mode, then by texture in order of first use, then in
        // order of submission. Sprites that Submit sent straight to the target are already there
        // and come before these.
        for (SpriteLayer& layer : st.layers)
            for (auto& [tex, sprites] : layer)
                for (CSprite2D& s : sprites)
                    st.queueTarget->sprites.push_back(std::move(s));
    }
    st.layers.clear();
    st.queueTarget = nullptr;
    return 0;
}

// Batches and layers themselves stay, so the pointers held by sprites and by an open queue remain
// valid.
void ClearQueuedSprites()
{
    SpriteState& st = State();
    for (auto& [key, b] : st.batches)
        b.sprites.clear();
    for (SpriteLayer& layer : st.layers)
        layer.clear();
}

std::size_t QueuedSpriteCount(int key)
{
    // Sprites waiting in the layers of an open queue are not counted, and asking for an unknown
    // key creates no batch.
    auto it = State().batches.find(key);
    return it == State().batches.end() ? 0 : it->second.sprites.size();
}

namespace {

// Neighbouring sprites of one mode and texture, drawn by one call; primitives counts triangles,
// two per sprite.
struct SpriteRun {
    UINT primitives;
    int mode;
    IDirect3DTexture8* texture;
};

// Draws one chunk; false when the rest of the batch is to be dropped.
bool DrawChunk(IDirect3DDevice8* device, const CSprite2D* sprites, std::size_t n, bool& modeApplied, int& lastMode,
               bool& textureBound, IDirect3DTexture8*& lastTexture)
{
    CDynamicVertexBuffer& buffer = State().buffer;
    const DWORD need = DWORD(6 * n);
    // A chunk that does not fit or cannot be locked is skipped, and the true result lets later
    // chunks go on.
    if (buffer.capacity < need) {
        WriteLog(FormatString("Lock capacity over %lu/%lu", static_cast<unsigned long>(need),
                              static_cast<unsigned long>(buffer.capacity)));
        return true;
    }
    void* data = nullptr;
    DWORD start = 0;
    HRESULT hr = buffer.Lock(need, &data, &start);
    if (FAILED(hr)) {
        ReportDxError(hr);
        return true;
    }
    auto* out = static_cast<SpriteVertex*>(data);
    std::vector<SpriteRun> runs;
    // Splits the corners into triangles 0-1-2 and 1-3-2, which wind the same way; a list, unlike a
    // plain strip, lets separate sprites share one draw call.
    static const int order[6] = {0, 1, 2, 1, 3, 2};
    for (std::size_t i = 0; i < n; ++i) {
        const CSprite2D& s = sprites[i];
        for (int k : order)
            *out++ = s.vertices[k];
        IDirect3DTexture8* tex = s.texture.GetTexture();
        // Only neighbours merge, which keeps the drawing order: with one mode, textures A A B A
        // give runs of 4, 2 and 2 triangles.
        if (!runs.empty() && runs.back().mode == s.mode && runs.back().texture == tex)
            runs.back().primitives += 2;
        else
            runs.push_back({2, s.mode, tex});
    }
    hr = buffer.Unlock();
    if (FAILED(hr)) {
        ReportDxError(hr);
        return false;
    }
    UINT vertex = start;
    for (const SpriteRun& run : runs) {
        bool ok = true;
        // The last mode and texture carry over between chunks and batches, so unchanged state is
        // not set again; the flags tell whether the remembered values mean anything yet.
        if (!modeApplied || run.mode != lastMode) {
            hr = SetRenderMode(run.mode);
            if (FAILED(hr)) {
                ReportDxError(hr);
                ok = false;
            } else {
                modeApplied = true;
                lastMode = run.mode;
            }
        }
        if (ok && (!textureBound || run.texture != lastTexture)) {
            hr = device->SetTexture(0, run.texture);
            if (SUCCEEDED(hr)) {
                // With no texture there is nothing to multiply by, so the stage passes on its
                // second argument alone.
                const DWORD op = run.texture ? D3DTOP_MODULATE : D3DTOP_SELECTARG2;
                hr = device->SetTextureStageState(0, D3DTSS_COLOROP, op);
                if (SUCCEEDED(hr))
                    hr = device->SetTextureStageState(0, D3DTSS_ALPHAOP, op);
            }
            if (FAILED(hr)) {
                ReportDxError(hr);
                ok = false;
            } else {
                textureBound = true;
                lastTexture = run.texture;
            }
        }
        if (ok) {
            hr = device->DrawPrimitive(D3DPT_TRIANGLELIST, vertex, run.primitives);
            if (FAILED(hr))
                ReportDxError(hr);
        }
        // Advances even when the run was not drawn, since its vertices still take up buffer space:
        // from vertex 600, a run of 4 triangles puts the next at 612.
        vertex += 3 * run.primitives;
    }
    return true;
}

} // namespace

void FlushSprites()
{
    SpriteState& st = State();
    {
        CVertexStateBlock vertexBlock;
        CPixelStateBlock pixelBlock;
        CRenderStateBlock renderBlock;
        HRESULT hr = vertexBlock.Apply();
        if (SUCCEEDED(hr))
            hr = pixelBlock.Apply();
        if (SUCCEEDED(hr))
            hr = renderBlock.Apply();
        if (SUCCEEDED(hr))
            hr = st.buffer.buffer.empty() ? D3DERR_INVALIDCALL : st.buffer.SetStreamSource(0);
        if (FAILED(hr)) {
            ReportDxError(hr);
            // Sprites that cannot be drawn are discarded, so they do not pile up for the next
            // flush.
            for (auto& [key, b] : st.batches)
                b.sprites.clear();
        } else {
            IDirect3DDevice8* device = CD3D8::GetInstance().GetDevice();
            // Both start false so that the first run sets its mode and texture whatever the device
            // held before.
            bool modeApplied = false, textureBound = false;
            int lastMode = 0;
            IDirect3DTexture8* lastTexture = nullptr;
            for (auto& [key, b] : st.batches) {
                for (std::size_t first = 0; first < b.sprites.size(); first += kSpritesPerChunk) {
                    const std::size_t n = std::min<std::size_t>(kSpritesPerChunk, b.sprites.size() - first);
                    // A false result, from a failed Unlock, drops the remaining chunks of this
                    // batch; the next batch is still tried.
                    if (!DrawChunk(device, b.sprites.data() + first, n, modeApplied, lastMode, textureBound,
                                   lastTexture))
                        break;
                }
                b.sprites.clear();
            }
        }
    }
    ResetGlyphFrameUse();
}

// ---------------------------------------------------------------------------------------------

CScreenScaleScope::CScreenScaleScope(float scaleX, float scaleY, float offsetX, float offsetY)
    : saved_(State().scale)
{
    // Replaces the current scale rather than multiplying into it. saved_ was taken first, so
    // nested scopes must end in reverse order for the outer values to return.
    State().scale = ScreenScale{scaleX, scaleY, offsetX, offsetY};
}

CScreenScaleScope::CScreenScaleScope(const ScreenScale& scale) : saved_(State().scale) { State().scale = scale; }

CScreenScaleScope::~CScreenScaleScope() { State().scale = saved_; }

// ---------------------------------------------------------------------------------------------

CSpriteSystemResource::~CSpriteSystemResource()
{
    ClearQueuedSprites();
    State().buffer.Release();
}

void CSpriteSystemResource::OnDestroy()
{
    ClearQueuedSprites();
    State().buffer.Release();
}

void CSpriteSystemResource::OnInvalidate()
{
    ClearQueuedSprites();
    State().buffer.Reset();
}

void CSpriteSystemResource::OnRestore()
{
    // The buffer is created once, on the first call; later calls return at once.
    if (restored_)
        return;
    restored_ = true;
    State().buffer.Create(kSpriteFvf, kSpriteBufferVertices);
}

// The resource ties the shared vertex buffer to the device: OnRestore creates it, OnInvalidate
// resets it, OnDestroy releases it.
void InitSpriteSystem()
{
    InitRenderModes();
    CD3D8::GetInstance().RegisterManagedObject(ref_object<CD3DResource>(new CSpriteSystemResource));
}

} // namespace bren
