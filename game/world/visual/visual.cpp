/*
 * Gives a visual that has no definition, parts or materials of its own a harmless answer to the
 * optional half of the interface: setters and attach hooks do nothing, lookups return null, empty
 * or -1. A derived visual overrides just the calls it can honour, so callers need not ask for its
 * kind first, but they must test the pointers they get.
 */
#include "game/world/visual/visual.h"

#include "game/world/characters/input_interface.h"
#include "game/world/visual/name_replace_table.h"

namespace thv {

void CVisual::OnAttach(CWorldObject&) {}
void CVisual::OnDetach(CWorldObject&) {}

// Asks the virtual GetMainAnimationName, so a derived visual that supplies another name gets the
// replacement without overriding this as well.
std::string CVisual::GetResolvedAnimationName() const { return ResolveReplacedName(GetMainAnimationName()); }

CDefinitionBlock* CVisual::GetDefinitionBlock() { return nullptr; }
bren::CModel* CVisual::FindMainModel() { return nullptr; }
const bren::CModel* CVisual::FindMainModelConst() const { return nullptr; }
bren::CModel* CVisual::GetMainModel() { return nullptr; }
const bren::CModel* CVisual::GetMainModelConst() const { return nullptr; }
void CVisual::ApplyDefaultScale() {}
bren::ref_object<CInputInterface> CVisual::CreateEmotionSource() { return {}; }
void CVisual::ArmAnimationToggle() {}
void CVisual::SetAlpha(float) {}
void CVisual::SetColor(float, float, float, float) {}
void CVisual::RestoreMaterialCodes() {}
std::int16_t CVisual::GetMaterialCodeOverride() const { return -1; }
void CVisual::SetMaterialCode(WORD) {}
void CVisual::ApplyDefaultLighting() {}
void CVisual::SetLightingKind(std::int32_t) {}
void CVisual::MakeTranslucent() {}

bool CVisual::ReservedQuery(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                            std::int32_t)
{
    return false;
}

} // namespace thv
