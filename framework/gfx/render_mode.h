#pragma once
// The six blending modes of screen-space drawing, each a recorded state block chosen by index:
// 0 opaque, 1 alpha, 2 multiply, 3 add, 4 inverse multiply, 5 invert.
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/state_block.h"

namespace bren {

constexpr int kRenderModeCount = 6;
// Sprites with this mode are hidden; selecting it changes nothing.
constexpr int kHiddenRenderMode = -2;

class COpaqueModeBlock final : public CStateBlockKind<COpaqueModeBlock, CRecordedStateBlock> {
public:
    HRESULT Record() override;
};
class CAlphaModeBlock final : public CStateBlockKind<CAlphaModeBlock, CRecordedStateBlock> {
public:
    HRESULT Record() override;
};
class CMultiplyModeBlock final : public CStateBlockKind<CMultiplyModeBlock, CRecordedStateBlock> {
public:
    HRESULT Record() override;
};
class CAddModeBlock final : public CStateBlockKind<CAddModeBlock, CRecordedStateBlock> {
public:
    HRESULT Record() override;
};
class CInvMultiplyModeBlock final : public CStateBlockKind<CInvMultiplyModeBlock, CRecordedStateBlock> {
public:
    HRESULT Record() override;
};
class CInvertModeBlock final : public CStateBlockKind<CInvertModeBlock, CRecordedStateBlock> {
public:
    HRESULT Record() override;
};

// The mode table (position = index); empty until InitRenderModes.
std::vector<ref_object<CStateBlock>>& RenderModeTable();

// Applies the mode's block and returns the device's result. The hidden mode returns S_OK;
// any other index outside 0..5 is logged ("Unknown RenderMode:" and the index) and gives
// D3DERR_INVALIDCALL.
HRESULT SetRenderMode(int index);

// The first half of the sprite system's start-up: builds the six mode blocks and registers each
// with CD3D8::RegisterManagedObject (which records it at once).
void InitRenderModes();

} // namespace bren
