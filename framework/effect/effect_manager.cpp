#include "framework/effect/effect_manager.h"

#include "framework/core/exception.h"
#include "framework/effect/effect.h"
#include "framework/effect/effect_random.h"

namespace bren {

CEffectManager::CEffectManager() : registry(new CEffectCommandRegistry()) {}

CEffectManager::~CEffectManager()
{
    FinishAll();
}

CEffectDefinition& CEffectManager::FindDefinition(std::uint32_t id) const
{
    auto it = definitions.find(id);
    if (it == definitions.end() || !it->second)
        throw Common::CNullPointerException("null", "na", 0);
    return *it->second;
}

void CEffectManager::Add(const EffectRef& effect)
{
    if (!effect)
        throw Common::CNullPointerException("null", "na", 0);
    if (!effect->manager)
        effect->Attach(this);
    effects.Append(effect);
}

void CEffectManager::FinishAll()
{
    effects.FinishAll();
    Reset();
}

void CEffectManager::Reset()
{
    effects.Clear();
    GetEffectPool().Clear();
    ReseedEffectRandom();
}

} // namespace bren
