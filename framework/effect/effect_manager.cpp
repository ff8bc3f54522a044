/*
 * Turns an effect table into definitions by id and drives the effects running over them. LoadTable
 * fills the map that FindDefinition and Knows read. In each frame Update steps the running
 * effects, and Render then goes through the draw list as it stands. Clones share definitions but
 * run their own effects, while the effect pool that Reset empties is common to the whole process.
 */
#include "framework/effect/effect_manager.h"

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/effect/effect.h"
#include "framework/effect/effect_random.h"
#include "framework/scene/mta_table.h"

namespace bren {

CEffectManager::CEffectManager() : registry(new CEffectCommandRegistry()) {}

CEffectManager::~CEffectManager()
{
    FinishAll();
}

CEffectManager* CEffectManager::Clone() const
{
    // Copying the map copies references, not definitions. The sets of reported ids start empty, so
    // a clone logs a missing id or loop again.
    auto* copy = new CEffectManager();
    copy->registry = registry;
    copy->definitions = definitions;
    return copy;
}

bool CEffectManager::LoadTable(CStream& stream, std::int64_t* failedId)
{
    // Running effects go before the definitions, because polygons hold plain pointers to theirs.
    FinishAll();
    definitions.clear();
    if (failedId)
        *failedId = kNoFailedRecord;
    CMtaTable table(stream);
    if (!table.IsLoaded())
        return false;
    CEffectModelFiles modelFiles;
    for (DWORD i = 0; i < table.GetRowCount(); ++i) {
        const CMtaRow* record = table.GetRowAt(i);
        if (!record)
            return false;
        ref_object<CEffectDefinition> definition(new CEffectDefinition());
        // Stored before loading, so a failed definition stays in the map: if 20 fails among
        // records 10, 20, 30, the map holds 10 and 20.
        definitions[record->id] = definition;
        // Named before the load, so a read error leaving by exception still names it.
        if (failedId)
            *failedId = record->id;
        // Cleared again however the load leaves, the files going with this call.
        struct Reading {
            CEffectDefinition& d;
            ~Reading() { d.modelFiles = nullptr; }
        } reading{*definition};
        definition->modelFiles = &modelFiles;
        if (!definition->Load(*record, stream, *registry))
            return false;
    }
    if (failedId)
        *failedId = kNoFailedRecord;
    return true;
}

CEffectDefinition& CEffectManager::FindDefinition(std::uint32_t id) const
{
    auto it = definitions.find(id);
    // An empty reference counts as absent, as it does in Knows, so an id that Knows accepts does
    // not throw here.
    if (it == definitions.end() || !it->second)
        throw Common::CNullPointerException("null");
    return *it->second;
}

void CEffectManager::ReportLoop(std::uint32_t maker, std::uint32_t id)
{
    // The pair is ordered: 5 starting 7 and 7 starting 5 are reported separately.
    if (reportedLoops_.emplace(maker, id).second)
        WriteLog("Loop:effect " + std::to_string(id) + " in " + std::to_string(maker), "");
}

bool CEffectManager::Knows(std::uint32_t id)
{
    const auto it = definitions.find(id);
    if (it != definitions.end() && it->second)
        return true;
    if (reportedMissing_.insert(id).second)
        WriteLog("NotFound:effect " + std::to_string(id), "");
    return false;
}

void CEffectManager::Add(const EffectRef& effect)
{
    if (!effect)
        throw Common::CNullPointerException("null");
    if (!effect->manager)
        effect->Attach(this);
    effects.Append(effect);
}

void CEffectManager::Update(CEffectView& view)
{
    // The list holds plain pointers and the step below can drop effects, so last frame's entries
    // must go first.
    drawList.clear();
    effects.Update(view);
}

void CEffectManager::Render(CEffectRenderContext& context)
{
    for (auto& [effect, renderer] : drawList)
        if (effect && renderer && !effect->IsFinished())
            renderer->Render(*effect, context);
}

void CEffectManager::FinishAll()
{
    // Effects get their Finish call here; Reset alone drops them without it.
    effects.FinishAll();
    Reset();
}

void CEffectManager::Reset()
{
    effects.Clear();
    drawList.clear();
    GetEffectPool().Clear();
    ReseedEffectRandom();
}

} // namespace bren
