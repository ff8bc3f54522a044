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

// The entries are linked through the effects themselves (an effect is in one list at a time),
// so the walk goes from effect to effect without a list node of its own between them: a crowd
// of effects keeps one cache line less each from frame to frame.
class CEffectList {
public:
    // An entry's place, for inserting before it; an entry no longer in the list appends.
    class Position {
    public:
        Position() = default;

    private:
        friend class CEffectList;
        explicit Position(const EffectRef& entry) : entry_(entry) {}
        EffectRef entry_;
    };

    CEffectList() = default;
    CEffectList(const CEffectList&) = delete;
    CEffectList& operator=(const CEffectList&) = delete;
    ~CEffectList() { Clear(); }

    // An empty reference throws the null-reference error ("null"); an effect already in a list
    // is logged and left where it is (an empty position).
    Position Append(const EffectRef& effect);
    void InsertBefore(const Position& at, const EffectRef& effect);
    // Drops the entries that finished since the last update (Release first), then steps every
    // unfinished entry, those appended during this pass included.
    void Update(CEffectView& view);
    // Finishes every running entry and records it for removal.
    void FinishAll();
    // Drops every entry without Release.
    void Clear();

    // Counted entry by entry: lists are short but for a manager's, whose count only tests ask.
    std::size_t GetCount() const;
    // The entries in order, as references of their own.
    std::vector<EffectRef> GetEntries() const;

private:
    bool Link(const EffectRef& effect, CEffect* before);
    // Takes the entry out; the list's reference comes back to the caller.
    EffectRef Unlink(CEffect& entry);
    void RecordRemoval(CEffect& entry);

    // Two words, kept among an effect's per-frame fields: an empty list's walk reads the first
    // alone. The first entry's back link is the last entry.
    CEffect* first_ = nullptr;
    // Entries recorded for removal by the next update, newest first.
    CEffect* removals_ = nullptr;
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
