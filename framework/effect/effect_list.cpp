#include "framework/effect/effect_list.h"

#include <iterator>

#include "framework/effect/effect.h"

namespace bren {

namespace {

// The entry's effect through the handle's pointer alone (null still throws): the walk has no
// use for the count block, which would be one more cache line an entry each frame.
CEffect& ListedEffect(const EffectRef& entry) { return *entry.operator->(); }

// A hint only: the walk goes from list node to effect to list node, each a load the next one
// waits on, so asking for the coming ones early overlaps those waits with the stepping.
inline void PrefetchListed(const void* p)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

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
        const auto next = std::next(it);
        if (next != entries_.end()) {
            PrefetchListed(next->pointer());
            const auto after = std::next(next);
            if (after != entries_.end())
                PrefetchListed(&*after);
        }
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
