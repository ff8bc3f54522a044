#pragma once
// 2D sprites: pre-transformed textured quads copied into batches during the frame and drawn
// once per frame by FlushSprites through one dynamic vertex buffer, neighbours with equal render
// mode and texture merged into one draw call. A sprite queue sorts a scene's sprites by mode
// and texture before they reach their batch.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/gfx/d3d_resource.h"
#include "framework/gfx/texture_cache.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d_math_types.h"

namespace bren {

struct SpriteVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};
static_assert(sizeof(SpriteVertex) == 28);

inline constexpr DWORD kSpriteFvf = 0x144;
inline constexpr DWORD kSpriteBufferVertices = 6144;
inline constexpr DWORD kSpritesPerChunk = 1024;

struct SpriteBatch;

class CSprite2D {
public:
    CSprite2D(int mode, int batchKey);
    CSprite2D(const CTextureHandle& texture, int mode, int batchKey);
    CSprite2D(const CSprite2D& other) = default;
    CSprite2D& operator=(const CSprite2D& other) = default;
    virtual ~CSprite2D() = default;

    static CSprite2D Load(const std::string& name, DWORD option1, int mode, int batchKey, D3DPOOL option2,
                          UINT option3);

    // Takes over the corners, texture and render settings of the sprite loaded from the texture
    // name as the head-up display loads its images (reduced format, mode 1).
    void LoadNamed(const std::string& name);

    void Init(int mode, int batchKey);
    void SetBatch(int key);
    int GetBatchKey() const;

    // Corner 0..3 is one vertex; any other value all four.
    void SetColor(D3DCOLOR colour, int corner);
    void SetAlpha(BYTE alpha, int corner);
    void SetRgb(DWORD rgb, int corner);

    void Draw(float x, float y, float w, float h, const RECT* clip, bool scale);
    void DrawPart(float x, float y, float w, float h, float srcX, float srcY, const RECT* clip, bool scale);
    void DrawStretched(float x, float y, float w, float h, float srcX, float srcY, float srcW, float srcH,
                       const RECT* clip, bool flipH, bool flipV, bool scale);
    void DrawUV(float x, float y, float w, float h, float uLeft, float vTop, float uRight, float vBottom,
                bool checkSize, bool flipH, bool flipV, bool scale);
    void DrawTransformed(float x, float y, float w, float h, float srcX, float srcY, float srcW, float srcH,
                         const D3DMATRIX& matrix, bool scale);
    void DrawTransformedUV(float x, float y, float w, float h, float uLeft, float vTop, float uRight, float vBottom,
                           const D3DMATRIX& matrix, bool scale);

    SpriteVertex vertices[4];
    CTextureHandle texture;
    int mode = 0;
    SpriteBatch* batch = nullptr;

private:
    void SetScreenRect(float x, float y, float w, float h);
    void SetSourceRect(float sx, float sy, float sw, float sh);
    void SetUV(float uLeft, float vTop, float uRight, float vBottom);
    void Flip(bool flipH, bool flipV);
    void Transform(float x, float y, float w, float h, const D3DMATRIX& matrix, bool scale);
    void Submit();
    void SaveUV(float (&uv)[8]) const;
    void RestoreUV(const float (&uv)[8]);
};

struct SpriteBatch {
    int key = 0;
    std::vector<CSprite2D> sprites;
};

SpriteBatch* GetSpriteBatch(int key);
int BeginSpriteQueue(int key);
int EndSpriteQueue();
void FlushSprites();
// Drops every queued sprite (batches and queue layers).
void ClearQueuedSprites();
// Sprites waiting in the batch of that key (tests, diagnostics); 0 for a batch not made.
std::size_t QueuedSpriteCount(int key);

struct ScreenScale {
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};
static_assert(sizeof(ScreenScale) == 16);

ScreenScale& GetScreenScale();

class CScreenScaleScope {
public:
    CScreenScaleScope(float scaleX, float scaleY, float offsetX, float offsetY);
    explicit CScreenScaleScope(const ScreenScale& scale);
    ~CScreenScaleScope();
    CScreenScaleScope(const CScreenScaleScope&) = delete;
    CScreenScaleScope& operator=(const CScreenScaleScope&) = delete;

private:
    ScreenScale saved_;
};

class CDynamicVertexBuffer;
// The process-wide sprite vertex buffer (without a device buffer until the first restore).
CDynamicVertexBuffer& GetSpriteVertexBuffer();

class CSpriteSystemResource final : public CD3DResource {
public:
    CSpriteSystemResource() : CD3DResource(kRestorableResourceKey) {}
    ~CSpriteSystemResource() override;
    void OnDestroy() override;
    void OnInvalidate() override;
    void OnRestore() override;

private:
    bool restored_ = false;
};

// The render modes, then the sprite-system resource, both registered with CD3D8.
void InitSpriteSystem();

} // namespace bren
