#include "framework/effect/effect_list.h"

#include "framework/effect/effect.h"

namespace bren {

void CEffectList::Update(CEffectView& view)
{
    for (auto at : removals_) {
        (*at)->Release(*at);
        entries_.erase(at);
    }
    removals_.clear();
    // Entries appended while the pass runs are reached too (list positions stay valid).
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        CEffect& effect = **it;
        if (effect.IsFinished()) {
            removals_.push_back(it);
            continue;
        }
        if (effect.IsViewCulled() && !view.Accepts(effect))
            continue;
        effect.Update(view);
        if (effect.IsFinished())
            removals_.push_back(it);
    }
}

void CEffectList::FinishAll()
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if ((*it)->IsFinished())
            continue;
        (*it)->Finish();
        removals_.push_back(it);
    }
}

void CEffectList::Clear()
{
    removals_.clear();
    entries_.clear();
}

void CEffectPool::Put(const EffectRef& effect)
{
    if (entries_.size() >= capacity_ && !entries_.empty())
        entries_.pop_front();
    entries_.push_back(effect);
}

EffectRef CEffectPool::Take(std::uint32_t id)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if ((*it)->id == id) {
            EffectRef found = *it;
            entries_.erase(it);
            return found;
        }
    }
    return EffectRef();
}

CEffectPool& GetEffectPool()
{
    static CEffectPool pool(50);
    return pool;
}

} // namespace bren
