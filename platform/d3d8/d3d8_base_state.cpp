// Device state: transforms, viewport, material, lights, render states and state blocks.
#include "platform/d3d8/d3d8_base.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cstring>

#include "platform/d3d8/d3d8_base_internal.h"

namespace platform::d3d {

namespace {

// Calls f with each set bit's index, lowest first, a 64-bit word at a time: a block applied per
// sprite run sets a handful of its 256 render states.
template <std::size_t N, class F>
void ForEachSetBit(const std::bitset<N>& bits, F&& f)
{
    // Most stages of a small block have an empty mask, so this skips the shifts below.
    if (bits.none())
        return;
    // Only the low 64 bits of this mask are set. to_ullong throws if a higher bit is set, so each
    // shifted copy is cut to one word first.
    const std::bitset<N> word(~0ull);
    for (std::size_t base = 0; base < N; base += 64) {
        // w &= w - 1 clears the lowest set bit. With bits 2 and 3 set in the word at base 64, f
        // gets 66, then 67, and w reaches 0.
        for (unsigned long long w = ((bits >> base) & word).to_ullong(); w != 0; w &= w - 1)
            f(DWORD(base + std::size_t(std::countr_zero(w))));
    }
}

} // namespace

// While a block is being recorded the matrix goes to that block alone and the device keeps its
// current one; the other setters here split the same way.
HRESULT BaseDevice::SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    if (auto* b = Recording()) {
        // The mask and the value are written together: ApplyStateBlock walks the mask and then
        // looks the value up.
        b->mask.transforms.insert(t);
        b->values.transforms[t] = *m;
        return D3D_OK;
    }
    state_.transforms[t] = *m;
    return D3D_OK;
}

// Reads the device's own state even during a recording, so a transform just recorded does not show
// here. One that was never set reads as identity.
HRESULT BaseDevice::GetTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX* m)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    auto it = state_.transforms.find(t);
    *m = it == state_.transforms.end() ? Identity() : it->second;
    return D3D_OK;
}

HRESULT BaseDevice::SetViewport(const D3DVIEWPORT8* v)
{
    // The viewport has to fit the current target, and without a target it is refused. On a 640
    // wide target, X 320 with Width 320 passes and Width 321 fails. The check also holds for
    // recorded viewports.
    if (!v || !target_ || v->X + v->Width > target_->width || v->Y + v->Height > target_->height)
        return D3DERR_INVALIDCALL;
    if (auto* b = Recording()) {
        b->mask.viewport = true;
        b->values.viewport = *v;
        return D3D_OK;
    }
    state_.viewport = *v;
    return D3D_OK;
}

HRESULT BaseDevice::GetViewport(D3DVIEWPORT8* v)
{
    if (!v)
        return D3DERR_INVALIDCALL;
    *v = state_.viewport;
    return D3D_OK;
}

HRESULT BaseDevice::SetMaterial(const D3DMATERIAL8* m)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    if (auto* b = Recording()) {
        b->mask.material = true;
        b->values.material = *m;
        return D3D_OK;
    }
    state_.material = *m;
    return D3D_OK;
}

HRESULT BaseDevice::GetMaterial(D3DMATERIAL8* m)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    *m = state_.material;
    return D3D_OK;
}

HRESULT BaseDevice::SetLight(DWORD i, const D3DLIGHT8* l)
{
    // Point, spot and directional are 1 to 3, so a zero-filled light is refused.
    if (!l || l->Type < D3DLIGHT_POINT || l->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    if (auto* b = Recording()) {
        b->mask.lights.insert(i);
        b->values.lights[i] = *l;
        return D3D_OK;
    }
    state_.lights[i] = *l;
    return D3D_OK;
}

// A light exists once SetLight or LightEnable has stored it; before that its index is an error,
// not a default light.
HRESULT BaseDevice::GetLight(DWORD i, D3DLIGHT8* l)
{
    auto it = state_.lights.find(i);
    if (!l || it == state_.lights.end())
        return D3DERR_INVALIDCALL;
    *l = it->second;
    return D3D_OK;
}

HRESULT BaseDevice::LightEnable(DWORD i, BOOL enable)
{
    if (auto* b = Recording()) {
        // Lights and their switches share one mask, so recording just the switch also marks the
        // light itself.
        b->mask.lights.insert(i);
        b->values.lightEnabled[i] = enable ? TRUE : FALSE;
        // The block needs a light to go with the switch. One already recorded in this block is
        // kept; otherwise the device's present light is copied, or the default one if the index is
        // unset. A later SetLight in the same recording replaces it.
        if (!b->values.lights.count(i))
            b->values.lights[i] = state_.lights.count(i) ? state_.lights[i] : D3DLIGHT8{D3DLIGHT_DIRECTIONAL, {1, 1, 1, 0}, {}, {}, {}, {0, 0, 1}, 0, 0, 0, 0, 0, 0, 0};
        return D3D_OK;
    }
    if (!state_.lights.count(i)) // enabling an unset light gives the default light
        state_.lights[i] = D3DLIGHT8{D3DLIGHT_DIRECTIONAL, {1, 1, 1, 0}, {}, {}, {}, {0, 0, 1}, 0, 0, 0, 0, 0, 0, 0};
    // Any nonzero value is stored as TRUE, so enabling with 5 reads back as 1 from GetLightEnable.
    state_.lightEnabled[i] = enable ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT BaseDevice::GetLightEnable(DWORD i, BOOL* enable)
{
    // The iterator is read only after the test against end: a light that was set but never
    // switched reads as FALSE, while an unset light is an error.
    auto it = state_.lightEnabled.find(i);
    if (!enable || !state_.lights.count(i))
        return D3DERR_INVALIDCALL;
    *enable = it == state_.lightEnabled.end() ? FALSE : it->second;
    return D3D_OK;
}

HRESULT BaseDevice::SetRenderState(D3DRENDERSTATETYPE s, DWORD v)
{
    // The name and argument strings are built only when the script asks for state calls, as this
    // setter runs very often. A failure from Enter returns before anything is changed.
    if (script_->stateCalls)
        if (HRESULT hr = Enter("SetRenderState", Dec(s) + "," + Hex(v)); FAILED(hr))
            return hr;
    // This guards both the bitset and the value array, which s indexes directly below.
    if (s >= kRenderStateCount)
        return D3DERR_INVALIDCALL;
    if (auto* b = Recording()) {
        b->mask.renderStates.set(s);
        b->values.renderStates[s] = v;
        return D3D_OK;
    }
    // The value is stored before OnRenderState runs, so the hook sees the new state. Recording
    // skips the hook; it runs when ApplyStateBlock replays the value through this method.
    state_.renderStates[s] = v;
    OnRenderState(s, v);
    return D3D_OK;
}

HRESULT BaseDevice::GetRenderState(D3DRENDERSTATETYPE s, DWORD* v)
{
    if (s >= kRenderStateCount || !v)
        return D3DERR_INVALIDCALL;
    *v = state_.renderStates[s];
    return D3D_OK;
}

// ---------------------------------------------------------------- state blocks

static const DWORD kPixelRenderStates[] = {
    D3DRS_ZENABLE, D3DRS_FILLMODE, D3DRS_SHADEMODE, D3DRS_LINEPATTERN, D3DRS_ZWRITEENABLE, D3DRS_ALPHATESTENABLE,
    D3DRS_LASTPIXEL, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ZFUNC, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC,
    D3DRS_DITHERENABLE, D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_ALPHABLENDENABLE,
    D3DRS_EDGEANTIALIAS, D3DRS_ZBIAS, D3DRS_STENCILENABLE, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL,
    D3DRS_STENCILPASS, D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK, D3DRS_STENCILWRITEMASK,
    D3DRS_TEXTUREFACTOR, 128, 129, 130, 131, 132, 133, 134, 135, D3DRS_COLORWRITEENABLE, D3DRS_BLENDOP};
// The shade mode and the fog start, end and density stand in both tables, so pixel and vertex
// blocks each carry them.
static const DWORD kVertexRenderStates[] = {
    D3DRS_SHADEMODE, D3DRS_SPECULARENABLE, D3DRS_CULLMODE, D3DRS_FOGENABLE, D3DRS_FOGCOLOR, D3DRS_FOGTABLEMODE,
    D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_RANGEFOGENABLE, D3DRS_AMBIENT, D3DRS_COLORVERTEX,
    D3DRS_FOGVERTEXMODE, D3DRS_CLIPPING, D3DRS_LIGHTING, D3DRS_NORMALIZENORMALS, D3DRS_LOCALVIEWER,
    D3DRS_EMISSIVEMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE, D3DRS_DIFFUSEMATERIALSOURCE,
    D3DRS_SPECULARMATERIALSOURCE, D3DRS_VERTEXBLEND, D3DRS_CLIPPLANEENABLE, D3DRS_SOFTWAREVERTEXPROCESSING,
    D3DRS_POINTSIZE, D3DRS_POINTSIZE_MIN, D3DRS_POINTSPRITEENABLE, D3DRS_POINTSCALEENABLE, D3DRS_POINTSCALE_A,
    D3DRS_POINTSCALE_B, D3DRS_POINTSCALE_C, D3DRS_MULTISAMPLEANTIALIAS, D3DRS_MULTISAMPLEMASK,
    D3DRS_PATCHEDGESTYLE, D3DRS_PATCHSEGMENTS, D3DRS_POINTSIZE_MAX, D3DRS_INDEXEDVERTEXBLENDENABLE,
    D3DRS_TWEENFACTOR};

void BaseDevice::HoldState(const DeviceState& s)
{
    (void)s;
}

// Copies from the device just what the block's mask names, leaving the mask as it is.
// CreateStateBlock uses it for the first capture and CaptureStateBlock to refresh the values.
void BaseDevice::CaptureInto(StateBlock& b)
{
    // Drops the references taken by the previous capture. The list is then cleared so that no
    // later capture or delete releases them a second time.
    for (auto* o : b.held)
        o->Release();
    b.held.clear();
    const StateMask& m = b.mask;
    for (DWORD i = 0; i < kRenderStateCount; ++i)
        if (m.renderStates.test(i))
            b.values.renderStates[i] = state_.renderStates[i];
    for (DWORD s = 0; s < kTextureStageCount; ++s)
        for (DWORD i = 0; i < kStageStateCount; ++i)
            if (m.stageStates[s].test(i))
                b.values.stageStates[s][i] = state_.stageStates[s][i];
    // The count test keeps operator[] from adding a zero matrix to the device state, which
    // GetTransform would then return in place of identity.
    for (DWORD t : m.transforms)
        b.values.transforms[t] = state_.transforms.count(t) ? state_.transforms[t] : Identity();
    // A light the device does not have leaves the block's earlier value alone, but its switch is
    // captured as FALSE.
    for (DWORD l : m.lights) {
        if (state_.lights.count(l))
            b.values.lights[l] = state_.lights[l];
        b.values.lightEnabled[l] = state_.lightEnabled.count(l) ? state_.lightEnabled[l] : FALSE;
    }
    if (m.viewport)
        b.values.viewport = state_.viewport;
    if (m.material)
        b.values.material = state_.material;
    if (m.vertexShader)
        b.values.vertexShader = state_.vertexShader;
    for (DWORD s = 0; s < kTextureStageCount; ++s)
        if (m.textures.test(s)) {
            b.values.textures[s] = state_.textures[s];
            // The block takes its own reference, so the texture outlives its release by others
            // until the next capture or the delete. A null texture is captured too, and applying
            // the block then passes null to SetTexture.
            if (state_.textures[s]) {
                state_.textures[s]->AddRef();
                b.held.push_back(state_.textures[s]);
            }
        }
    for (DWORD s = 0; s < 16; ++s)
        if (m.streams.test(s)) {
            b.values.streams[s] = state_.streams[s];
            if (state_.streams[s].buffer) {
                state_.streams[s].buffer->AddRef();
                b.held.push_back(state_.streams[s].buffer);
            }
        }
    // The buffer and its base vertex travel together because SetIndices takes both.
    if (m.indices) {
        b.values.indices = state_.indices;
        b.values.baseVertex = state_.baseVertex;
        if (state_.indices) {
            state_.indices->AddRef();
            b.held.push_back(state_.indices);
        }
    }
}

// Builds a mask for the requested type and then captures the current values under a new token. It
// is refused during a recording.
HRESULT BaseDevice::CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token)
{
    HRESULT hr = ENTER("CreateStateBlock", Dec(type));
    if (FAILED(hr))
        return hr;
    if (!token || recording_ || type < D3DSBT_ALL || type > D3DSBT_VERTEXSTATE)
        return D3DERR_INVALIDCALL;
    StateBlock b;
    StateMask& m = b.mask;
    if (type == D3DSBT_ALL) {
        m.renderStates.set();
        for (auto& s : m.stageStates)
            s.set();
        // Only transforms set so far are included. One first set after this call is not in the
        // block, so applying the block leaves it as it is.
        for (auto& [t, mat] : state_.transforms)
            m.transforms.insert(t);
        m.viewport = m.material = m.vertexShader = m.indices = true;
        m.textures.set();
        m.streams.set();
        for (auto& [l, light] : state_.lights)
            m.lights.insert(l);
    } else if (type == D3DSBT_PIXELSTATE) {
        for (DWORD s : kPixelRenderStates)
            m.renderStates.set(s);
        for (auto& s : m.stageStates) {
            s.set();
            // These two stage states belong to the vertex block, which sets them in the branch
            // below.
            s.reset(D3DTSS_TEXCOORDINDEX);
            s.reset(D3DTSS_TEXTURETRANSFORMFLAGS);
            // Stage state numbers start at 1, so bit 0 names no state.
            s.reset(0);
        }
    } else {
        for (DWORD s : kVertexRenderStates)
            m.renderStates.set(s);
        for (auto& s : m.stageStates) {
            s.set(D3DTSS_TEXCOORDINDEX);
            s.set(D3DTSS_TEXTURETRANSFORMFLAGS);
        }
        m.vertexShader = true;
        for (auto& [l, light] : state_.lights)
            m.lights.insert(l);
    }
    CaptureInto(b);
    *token = nextBlock_++;
    // The move carries the list of held references along, so their counts stay as CaptureInto left
    // them.
    blocks_[*token] = std::move(b);
    return D3D_OK;
}

HRESULT BaseDevice::BeginStateBlock()
{
    HRESULT hr = ENTER("BeginStateBlock");
    if (FAILED(hr))
        return hr;
    if (recording_)
        return D3DERR_INVALIDCALL;
    recording_ = true;
    // The recording starts with an empty mask, so the finished block holds only what is set from
    // here on.
    recordingBlock_ = StateBlock{};
    return D3D_OK;
}

HRESULT BaseDevice::EndStateBlock(DWORD* token)
{
    HRESULT hr = ENTER("EndStateBlock");
    if (FAILED(hr))
        return hr;
    // A null token fails before recording_ is cleared, so the recording goes on and can still be
    // ended.
    if (!recording_ || !token)
        return D3DERR_INVALIDCALL;
    recording_ = false;
    *token = nextBlock_++;
    blocks_[*token] = std::move(recordingBlock_);
    // A moved-from block has unspecified contents; this puts it back to a known empty one.
    recordingBlock_ = StateBlock{};
    return D3D_OK;
}

// Replays the block through the public setters, so their checks and hooks run as for direct calls.
// Their results are not looked at: a viewport too large for the current target is skipped and the
// rest still applies.
HRESULT BaseDevice::ApplyStateBlock(DWORD token)
{
    HRESULT hr = ENTER("ApplyStateBlock", Dec(token));
    if (FAILED(hr))
        return hr;
    auto it = blocks_.find(token);
    // During a recording the setters would write into the block being recorded instead of the
    // device, so applying is refused.
    if (it == blocks_.end() || recording_)
        return D3DERR_INVALIDCALL;
    const StateBlock& b = it->second;
    const StateMask& m = b.mask;
    ForEachSetBit(m.renderStates, [&](DWORD i) { SetRenderState(i, b.values.renderStates[i]); });
    for (DWORD s = 0; s < kTextureStageCount; ++s)
        ForEachSetBit(m.stageStates[s], [&](DWORD i) { SetTextureStageState(s, i, b.values.stageStates[s][i]); });
    for (DWORD t : m.transforms) {
        // The block is const here, so values are looked up with find; operator[] could insert and
        // is not available.
        auto tv = b.values.transforms.find(t);
        if (tv != b.values.transforms.end())
            SetTransform(t, &tv->second);
    }
    // The light goes first, so LightEnable finds it and adds no default. A block that recorded
    // only SetLight has no switch value, and the device's switch stays as it was.
    for (DWORD l : m.lights) {
        auto lv = b.values.lights.find(l);
        if (lv != b.values.lights.end())
            SetLight(l, &lv->second);
        auto ev = b.values.lightEnabled.find(l);
        if (ev != b.values.lightEnabled.end())
            LightEnable(l, ev->second);
    }
    if (m.viewport)
        SetViewport(&b.values.viewport);
    if (m.material)
        SetMaterial(&b.values.material);
    if (m.vertexShader)
        SetVertexShader(b.values.vertexShader);
    for (DWORD s = 0; s < kTextureStageCount; ++s)
        if (m.textures.test(s))
            SetTexture(s, b.values.textures[s]);
    for (DWORD s = 0; s < 16; ++s)
        if (m.streams.test(s))
            SetStreamSource(s, b.values.streams[s].buffer, b.values.streams[s].stride);
    if (m.indices)
        SetIndices(b.values.indices, b.values.baseVertex);
    return D3D_OK;
}

// Refreshes the values of the states the block already covers, including a recorded block; states
// outside its mask are not added.
HRESULT BaseDevice::CaptureStateBlock(DWORD token)
{
    HRESULT hr = ENTER("CaptureStateBlock", Dec(token));
    if (FAILED(hr))
        return hr;
    auto it = blocks_.find(token);
    if (it == blocks_.end() || recording_)
        return D3DERR_INVALIDCALL;
    CaptureInto(it->second);
    return D3D_OK;
}

HRESULT BaseDevice::DeleteStateBlock(DWORD token)
{
    HRESULT hr = ENTER("DeleteStateBlock", Dec(token));
    if (FAILED(hr))
        return hr;
    auto it = blocks_.find(token);
    if (it == blocks_.end())
        return D3DERR_INVALIDCALL;
    // The held pointers are released by hand before the erase, since the erase discards the only
    // list of them.
    for (auto* o : it->second.held)
        o->Release();
    blocks_.erase(it);
    return D3D_OK;
}

} // namespace platform::d3d
