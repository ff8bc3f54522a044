#include "framework/effect/effect_list.h"

#include "framework/effect/effect.h"

namespace bren {

namespace {

// The entry's effect through the handle's pointer alone (null still throws): the walk has no
// use for the count block, which would be one more cache line an entry each frame.
CEffect& ListedEffect(const EffectRef& entry) { return *entry.operator->(); }

} // namespace

void CEffectList::Update(CEffectView& view)
{
    // Entries leave only through removals_ or Clear, so an empty list has no removals either;
    // most effects have no children, and this keeps their walk to the list's first word.
    if (entries_.empty())
        return;
    for (auto at : removals_) {
        (*at)->Release(*at);
        entries_.erase(at);
    }
    removals_.clear();
    // Entries appended while the pass runs are reached too (list positions stay valid).
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        CEffect& effect = ListedEffect(*it);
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
