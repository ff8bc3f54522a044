#include "framework/effect/effect_list.h"

#include <string>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/effect/effect.h"

namespace bren {

namespace {

// A hint only: the walk goes from effect to effect, each a load the next one waits on, so
// asking for the next one before stepping this one overlaps that wait with the step.
inline void PrefetchListed(const void* p)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

} // namespace

bool CEffectList::Link(const EffectRef& effect, CEffect* before)
{
    if (!effect)
        throw Common::CNullPointerException("null");
    CEffect& entry = *effect;
    if (entry.list_) {
        WriteLog("Effect " + std::to_string(entry.id) + " is already running in a list", "");
        return false;
    }
    entry.list_ = this;
    entry.listed_ = effect;
    if (!first_) {
        entry.listNext_ = nullptr;
        entry.listPrev_ = &entry;
        first_ = &entry;
        return true;
    }
    // The back links run round: the first entry's is the last.
    CEffect* after = before ? before->listPrev_ : first_->listPrev_;
    entry.listNext_ = before;
    entry.listPrev_ = after;
    if (before == first_)
        first_ = &entry;
    else
        after->listNext_ = &entry;
    if (before)
        before->listPrev_ = &entry;
    else
        first_->listPrev_ = &entry;
    return true;
}

CEffectList::Position CEffectList::Append(const EffectRef& effect)
{
    return Link(effect, nullptr) ? Position(effect) : Position();
}

void CEffectList::InsertBefore(const Position& at, const EffectRef& effect)
{
    CEffect* before = at.entry_ && at.entry_->list_ == this ? at.entry_.get() : nullptr;
    Link(effect, before);
}

EffectRef CEffectList::Unlink(CEffect& entry)
{
    if (&entry == first_) {
        first_ = entry.listNext_;
        if (first_)
            first_->listPrev_ = entry.listPrev_;
    } else {
        entry.listPrev_->listNext_ = entry.listNext_;
        (entry.listNext_ ? entry.listNext_ : first_)->listPrev_ = entry.listPrev_;
    }
    entry.listNext_ = entry.listPrev_ = nullptr;
    entry.list_ = nullptr;
    EffectRef self = entry.listed_;
    entry.listed_.release();
    return self;
}

void CEffectList::RecordRemoval(CEffect& entry)
{
    if (entry.removalPending_)
        return;
    entry.removalPending_ = true;
    entry.removalNext_ = removals_;
    removals_ = &entry;
}

void CEffectList::Update(CEffectView& view)
{
    // Entries leave only through the removals or Clear, so an empty list has no removals
    // either; most effects have no children, and this keeps their walk to the list's first word.
    if (!first_)
        return;
    if (removals_) {
        // Oldest first, as they were recorded.
        CEffect* oldest = nullptr;
        for (CEffect* at = removals_; at;) {
            CEffect* next = at->removalNext_;
            at->removalNext_ = oldest;
            oldest = at;
            at = next;
        }
        removals_ = nullptr;
        while (oldest) {
            CEffect& entry = *oldest;
            oldest = entry.removalNext_;
            entry.removalNext_ = nullptr;
            entry.removalPending_ = false;
            entry.Release(entry.listed_);
            const EffectRef dropped = Unlink(entry);
        }
    }
    // The next entry is read after the step: entries appended while the pass runs are reached.
    for (CEffect* at = first_; at; at = at->listNext_) {
        if (at->listNext_)
            PrefetchListed(at->listNext_);
        CEffect& effect = *at;
        if (effect.IsFinished()) {
            RecordRemoval(effect);
            continue;
        }
        if (effect.IsViewCulled() && !view.Accepts(effect))
            continue;
        effect.Update(view);
        if (effect.IsFinished())
            RecordRemoval(effect);
    }
}

void CEffectList::FinishAll()
{
    for (CEffect* at = first_; at; at = at->listNext_) {
        if (at->IsFinished())
            continue;
        at->Finish();
        RecordRemoval(*at);
    }
}

void CEffectList::Clear()
{
    for (CEffect* at = removals_; at;) {
        CEffect* next = at->removalNext_;
        at->removalNext_ = nullptr;
        at->removalPending_ = false;
        at = next;
    }
    removals_ = nullptr;
    // The entries are taken out first and their references dropped after: a dropped effect's
    // own end must not find this list half unlinked.
    std::vector<EffectRef> dropped;
    dropped.reserve(GetCount());
    while (first_)
        dropped.push_back(Unlink(*first_));
}

std::size_t CEffectList::GetCount() const
{
    std::size_t count = 0;
    for (const CEffect* at = first_; at; at = at->listNext_)
        ++count;
    return count;
}

std::vector<EffectRef> CEffectList::GetEntries() const
{
    std::vector<EffectRef> entries;
    entries.reserve(GetCount());
    for (CEffect* at = first_; at; at = at->listNext_)
        entries.push_back(at->listed_);
    return entries;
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
