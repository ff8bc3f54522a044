#pragma once
// Lists of running effects (a manager's top-level effects, an effect's children) with removal
// deferred to the list's next update, the view test that lets owners skip effects out of
// sight, and the process-wide pool of finished effects kept for reuse.
#include <cstdint>
#include <list>
#include <vector>

#include "framework/core/ref_object.h"

namespace bren {

class CEffect;
using EffectRef = ref_object<CEffect>;

// Asked only for effects that take part in the view test.
class CEffectView {
public:
    virtual ~CEffectView() = default;
    // True when the effect is to be stepped this frame.
    virtual bool Accepts(CEffect& effect) = 0;
};

class CNullEffectView final : public CEffectView {
public:
    bool Accepts(CEffect&) override { return true; }
};

class CEffectList {
public:
    using Position = std::list<EffectRef>::iterator;

    // Positions stay valid until the entry is dropped.
    Position Append(const EffectRef& effect) { return entries_.insert(entries_.end(), effect); }
    void InsertBefore(Position at, const EffectRef& effect) { entries_.insert(at, effect); }
    // Drops the entries that finished since the last update (Release first), then steps every
    // unfinished entry, those appended during this pass included.
    void Update(CEffectView& view);
    // Finishes every running entry and records it for removal.
    void FinishAll();
    // Drops every entry without Release.
    void Clear();

    std::size_t GetCount() const { return entries_.size(); }
    const std::list<EffectRef>& GetEntries() const { return entries_; }

private:
    std::list<EffectRef> entries_;
    std::vector<std::list<EffectRef>::iterator> removals_;
};

// Finished effects by id, oldest first, at most `capacity`.
class CEffectPool {
public:
    explicit CEffectPool(std::uint32_t capacity = 50) : capacity_(capacity) {}
    void Put(const EffectRef& effect);
    // The oldest pooled effect of that id, taken out; empty when none.
    EffectRef Take(std::uint32_t id);
    void Clear() { entries_.clear(); }
    std::size_t GetCount() const { return entries_.size(); }

private:
    std::uint32_t capacity_;
    std::list<EffectRef> entries_;
};

CEffectPool& GetEffectPool();

} // namespace bren
